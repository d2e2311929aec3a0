#ifndef ORVANE_TESTS_SUPPORT_RUNPROGRAM_H
#define ORVANE_TESTS_SUPPORT_RUNPROGRAM_H

#include <string>
#include <vector>

namespace orvane::test {

/// What a finished child process left.
struct ProgramResult {
  int status = -1; ///< exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

/// Reads the two descriptors (a negative one is skipped) until both reach
/// their end, appending what comes to out and err, and closes them.
void drainOutputs(int outFd, int errFd, std::string& out, std::string& err);

/// Runs program with args (standard input /dev/null), collecting its standard
/// output and standard error apart; extraEnvironment holds "NAME=value" entries
/// added to this process's environment.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnvironment = {});

} // namespace orvane::test

#endif
