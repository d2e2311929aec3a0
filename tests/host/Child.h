#ifndef ORVANE_TESTS_HOST_CHILD_H
#define ORVANE_TESTS_HOST_CHILD_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvane::test {

/// Where a child's standard output goes.
enum class Stdout {
  PIPE,        ///< a pipe this side reads (or leaves unread, to hold the child up)
  CLOSED_PIPE, ///< a pipe whose reading end is closed before the child starts
  FILE,        ///< a file opened for appending (so that it is not emptied)
  DEVICE,      ///< a device given by path, such as /dev/full
  CLOSED       ///< no standard output: descriptor 1 is closed
};

/// As stderrDevice: the child starts with standard error closed.
inline const std::string CLOSED_STDERR = "(closed)";

/// A running program, standard input /dev/null, standard error a pipe.
class Child {
public:
  /// stderrDevice, when given, takes standard error instead of a pipe.
  Child(const std::string& program, const std::vector<std::string>& args,
        Stdout mode = Stdout::PIPE, const std::string& stdoutPath = "",
        const std::string& stderrDevice = "");
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  /// Waits up to milliseconds for the child's standard output to hold data.
  bool waitForOutput(int milliseconds);
  void signal(int number);
  /// Reads both pipes to their end and waits for the child.
  void finish();

  int status = -1;  ///< exit status, -1 when it did not exit
  int killedBy = 0; ///< the signal that ended it, 0 when it exited
  std::string out, err;

private:
  pid_t pid = -1;
  int outRead = -1, errRead = -1;
};

} // namespace orvane::test

#endif
