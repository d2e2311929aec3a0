#include "OutputCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace orvane::host {

namespace {

const char WARNING_PREFIX[] = "[Warning] ";
const char UNKNOWN_FIELD_PREFIX[] = "[Warning] unknown field ";

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Writes all of data to fd; false on an error other than an interruption.
bool writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace

void WarningCounter::feed(const char* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (data[i] == '\n') {
      endLine();
      continue;
    }
    lineOpen = true;
    if (head.size() < PREFIX_KEPT)
      head += data[i];
  }
}

void WarningCounter::finish() {
  if (lineOpen)
    endLine();
}

void WarningCounter::endLine() {
  if (echoNext) {
    echoNext = false;
  } else if (startsWith(head, WARNING_PREFIX)) {
    ++warnings;
    echoNext = startsWith(head, UNKNOWN_FIELD_PREFIX);
  }
  head.clear();
  lineOpen = false;
}

StdoutCapture::StdoutCapture(Destination destination, std::function<void()> beforeWrite)
    : destination(destination), beforeWrite(std::move(beforeWrite)) {}

StdoutCapture::~StdoutCapture() {
  stop();
}

bool StdoutCapture::start(std::string& error) {
  std::cout.flush();
  std::fflush(stdout);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    error = std::string("cannot capture standard output: ") + std::strerror(errno);
    return false;
  }
  savedStdout = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (savedStdout < 0 || ::dup2(ends[1], 1) < 0) {
    error = std::string("cannot capture standard output: ") + std::strerror(errno);
    if (savedStdout >= 0)
      ::close(savedStdout);
    ::close(ends[0]);
    ::close(ends[1]);
    savedStdout = -1;
    return false;
  }
  // Descriptor 1 is now the only write end: restoring it ends the forwarding.
  ::close(ends[1]);
  readEnd = ends[0];
  active = true;
  forwarder = std::thread(&StdoutCapture::forward, this);
  return true;
}

void StdoutCapture::stop() {
  if (!active)
    return;
  active = false;
  std::cout.flush();
  std::fflush(stdout);
  ::dup2(savedStdout, 1);
  forwarder.join();
  ::close(readEnd);
  readEnd = -1;
  ::close(savedStdout);
  savedStdout = -1;
  counter.finish();
}

void StdoutCapture::forward() {
  const int target = destination == Destination::StandardOutput ? savedStdout : 2;
  bool writable = true;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(readEnd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    counter.feed(chunk, static_cast<std::size_t>(n));
    if (beforeWrite)
      beforeWrite();
    // A closed reader downstream must not stall the import: keep draining.
    if (writable)
      writable = writeAll(target, chunk, static_cast<std::size_t>(n));
  }
}

} // namespace orvane::host
