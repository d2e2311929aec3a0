#ifndef ORVANE_FUZZ_FUZZCHECK_H
#define ORVANE_FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A violated expectation is a finding: say which, then stop like a crash.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

#define FUZZ_CHECK(cond, what)                                                                     \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      ::fuzz::fail(what);                                                                          \
  } while (0)

} // namespace fuzz

#endif
