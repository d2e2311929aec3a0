// Reading a whole file back.
#ifndef ORVANE_TEST_SLURP_H
#define ORVANE_TEST_SLURP_H

#include <fstream>
#include <iterator>
#include <string>

namespace orvane::test {

/// The bytes of path; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace orvane::test

#endif
