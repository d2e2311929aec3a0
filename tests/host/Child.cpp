/*
 * Starts a program with fork and execv, its output streams sent where the caller asks, then
 * collects what it wrote and how it ended. The constructor opens the descriptors before the fork,
 * so that a failure to open is thrown in the parent. The parent keeps the reading ends for
 * waitForOutput and finish. After finish has reaped the child, pid is -1, which makes a second
 * finish and the destructor do nothing.
 */
#include "Child.h"

#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace orvane::test {

Child::Child(const std::string& program, const std::vector<std::string>& args, Stdout mode,
             const std::string& stdoutPath, const std::string& stderrDevice) {
  // argv points into these strings, so storage is filled completely first: growing it later could
  // move them.
  std::vector<std::string> storage{program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : storage)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  int outPipe[2] = {-1, -1}, errPipe[2];
  const bool stderrClosed = stderrDevice == CLOSED_STDERR;
  if (stderrClosed) {
    errPipe[0] = errPipe[1] = -1;
  } else if (!stderrDevice.empty()) {
    errPipe[0] = -1;
    errPipe[1] = ::open(stderrDevice.c_str(), O_WRONLY | O_CLOEXEC);
  } else if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if ((errPipe[1] < 0 && !stderrClosed) ||
      ((mode == Stdout::PIPE || mode == Stdout::CLOSED_PIPE) && ::pipe2(outPipe, O_CLOEXEC) != 0))
    throw std::runtime_error("pipe failed");
  int outFd = outPipe[1];
  if (mode == Stdout::FILE)
    outFd = ::open(stdoutPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  else if (mode == Stdout::DEVICE)
    outFd = ::open(stdoutPath.c_str(), O_WRONLY | O_CLOEXEC);
  if (outFd < 0 && mode != Stdout::CLOSED)
    throw std::runtime_error("cannot open " + stdoutPath);
  if (mode == Stdout::CLOSED_PIPE) {
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }
  pid = ::fork();
  if (pid < 0)
    throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    if (mode == Stdout::CLOSED)
      ::close(1);
    else
      ::dup2(outFd, 1);
    if (stderrClosed)
      ::close(2);
    else
      ::dup2(errPipe[1], 2);
    // The child starts with the default reaction to a closed pipe, as from a shell.
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent's writing ends must go, or the pipes would never reach their end and finish would
  // wait forever.
  if (outFd >= 0)
    ::close(outFd);
  if (errPipe[1] >= 0)
    ::close(errPipe[1]);
  outRead = outPipe[0];
  errRead = errPipe[0];
}

Child::~Child() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    finish();
  }
}

bool Child::waitForOutput(int milliseconds) {
  if (outRead < 0)
    return false;
  pollfd fd{outRead, POLLIN, 0};
  return ::poll(&fd, 1, milliseconds) == 1 && (fd.revents & POLLIN) != 0;
}

void Child::signal(int number) {
  ::kill(pid, number);
}

void Child::finish() {
  if (pid <= 0)
    return;
  // Draining comes before waitpid: a child blocked on a full pipe would never exit.
  drainOutputs(outRead, errRead, out, err);
  outRead = errRead = -1;
  int wait = 0;
  while (::waitpid(pid, &wait, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
  status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  killedBy = WIFSIGNALED(wait) ? WTERMSIG(wait) : 0;
}

} // namespace orvane::test
