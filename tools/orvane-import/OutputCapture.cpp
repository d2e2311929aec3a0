#include "OutputCapture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <system_error>

#include "Console.h"

namespace orvane::host {

StdoutCapture::StdoutCapture(Keeping how, std::size_t memoryBytes)
    : keeping(how), memoryLimit(memoryBytes) {}

StdoutCapture::~StdoutCapture() {
  stop();
  if (file >= 0)
    ::close(file);
}

bool StdoutCapture::openFile() {
  const char* folder = std::getenv("TMPDIR");
  const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  std::string pattern = dir + "/orvane-import-output-XXXXXX";
  file = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (file < 0) {
    lossText = "cannot make a temporary file in " + dir + ": " + std::strerror(errno);
    return false;
  }
  // Nobody else needs its name; it goes when it is closed.
  ::unlink(pattern.c_str());
  return true;
}

bool StdoutCapture::start(std::string& error) {
  std::cout.flush();
  std::fflush(stdout);
  const auto fail = [&error, this](const std::string& what) {
    error = "cannot capture standard output: " + what;
    if (savedStdout >= 0)
      ::close(savedStdout);
    savedStdout = -1;
    return false;
  };
  savedStdout = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (savedStdout < 0)
    return fail(std::string("dup: ") + std::strerror(errno));
  int writeEnd = -1;
  if (keeping == Keeping::THREAD) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      readEnd = ends[0];
      writeEnd = ends[1];
      try {
        drainer = std::thread(&StdoutCapture::drain, this);
      } catch (const std::system_error&) {
        ::close(readEnd);
        ::close(writeEnd);
        readEnd = writeEnd = -1;
      }
    }
  }
  if (writeEnd < 0) {
    // No pipe or no thread to drain it: the file takes the output directly.
    if (!openFile())
      return fail(lossText);
    direct = true;
    writeEnd = ::fcntl(file, F_DUPFD_CLOEXEC, 3);
  }
  if (writeEnd < 0 || ::dup2(writeEnd, 1) < 0) {
    const int saved = errno;
    if (writeEnd >= 0)
      ::close(writeEnd);
    if (drainer.joinable())
      drainer.join(); // the pipe's last write end is gone: the thread sees its end
    if (readEnd >= 0)
      ::close(readEnd);
    readEnd = -1;
    return fail(std::string("dup2: ") + std::strerror(saved));
  }
  // Descriptor 1 is now the only write end: restoring it ends the draining.
  ::close(writeEnd);
  active = true;
  return true;
}

void StdoutCapture::stop() {
  if (!active)
    return;
  active = false;
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(savedStdout, 1);
  ::close(savedStdout);
  savedStdout = -1;
  if (direct) {
    struct stat st;
    if (::fstat(file, &st) == 0)
      written = static_cast<std::uint64_t>(st.st_size);
    return;
  }
  drainer.join();
  ::close(readEnd);
  readEnd = -1;
}

void StdoutCapture::keep(const char* data, std::size_t length) {
  if (!lossText.empty()) {
    lost += length; // once a part is lost, what follows it is too: no gaps
    return;
  }
  try {
    if (file < 0 && held.size() + length <= memoryLimit) {
      held.append(data, length);
      return;
    }
  } catch (const std::bad_alloc&) {
    lossText = "out of memory";
    lost += length;
    return;
  }
  if (file < 0 && !openFile()) {
    lost += length;
    return;
  }
  const int number = writeAll(file, data, length);
  if (number != 0) {
    lossText = std::string("cannot write its temporary file: ") + std::strerror(number);
    lost += length;
  }
}

void StdoutCapture::drain() {
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(readEnd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    written += static_cast<std::uint64_t>(n);
    keep(chunk, static_cast<std::size_t>(n));
  }
}

bool StdoutCapture::forwardTo(ConsoleStream& out) const {
  if (!held.empty() && !out.write(held))
    return false;
  if (file < 0)
    return !out.failed();
  char chunk[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(file, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    if (!out.write(std::string(chunk, static_cast<std::size_t>(n))))
      return false;
    at += n;
  }
  return !out.failed();
}

} // namespace orvane::host
