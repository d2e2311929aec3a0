#ifndef ORVANE_TESTS_HOST_HOSTFILES_H
#define ORVANE_TESTS_HOST_HOSTFILES_H

// What the host suites share: the built program, its fixtures, reading a file back.

#include <fstream>
#include <sstream>
#include <string>

namespace orvane::test {

inline const std::string IMPORT_PROGRAM = ORVANE_BIN_DIR "/orvane-import";

inline std::string fixture(const std::string& name) {
  return ORVANE_TEST_FIXTURES_DIR "/host/" + name;
}

/// The whole content of path; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace orvane::test

#endif
