#include "OutputCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "Console.h"

namespace orvane::host {

namespace {

const char WARNING_PREFIX[] = "[Warning] ";
const char UNKNOWN_FIELD_PREFIX[] = "[Warning] unknown field ";

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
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

StdoutCapture::StdoutCapture(Destination destination, std::function<void()> beforeWrite,
                             Forwarding forwarding)
    : destination(destination), beforeWrite(std::move(beforeWrite)), forwarding(forwarding) {}

StdoutCapture::~StdoutCapture() {
  stop();
}

bool StdoutCapture::start(std::string& error) {
  std::cout.flush();
  std::fflush(stdout);
  const auto fail = [&error](const char* what) {
    error = std::string("cannot capture standard output: ") + what + ": " + std::strerror(errno);
    return false;
  };
  savedStdout = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (savedStdout < 0)
    return fail("dup");
  target = destination == Destination::StandardOutput ? savedStdout : 2;
  escape = ::isatty(target) == 1;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ::close(savedStdout);
    savedStdout = -1;
    return fail("pipe");
  }
  readEnd = ends[0];
  int writeEnd = ends[1];
  try {
    if (forwarding == Forwarding::Spool)
      throw std::runtime_error("asked to spool");
    forwarder = std::thread(&StdoutCapture::forward, this);
  } catch (const std::exception&) {
    // No thread to drain a pipe: keep the output in a file until the end.
    ::close(ends[0]);
    ::close(ends[1]);
    char pattern[] = "/tmp/orvane-import-output-XXXXXX";
    readEnd = ::mkostemp(pattern, O_CLOEXEC);
    if (readEnd < 0) {
      ::close(savedStdout);
      savedStdout = -1;
      return fail("temporary file");
    }
    ::unlink(pattern);
    writeEnd = ::fcntl(readEnd, F_DUPFD_CLOEXEC, 3);
    spooled = true;
  }
  if (writeEnd < 0 || ::dup2(writeEnd, 1) < 0) {
    const int saved = errno;
    if (writeEnd >= 0)
      ::close(writeEnd);
    if (!spooled && forwarder.joinable())
      forwarder.join(); // the pipe's last write end is gone: the thread sees its end
    ::close(readEnd);
    readEnd = -1;
    ::close(savedStdout);
    savedStdout = -1;
    errno = saved;
    return fail("dup2");
  }
  // Descriptor 1 is now the only write end: restoring it ends the forwarding.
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
  if (spooled) {
    ::lseek(readEnd, 0, SEEK_SET);
    forward();
  } else {
    forwarder.join();
  }
  ::close(readEnd);
  readEnd = -1;
  ::close(savedStdout);
  savedStdout = -1;
  counter.finish();
}

void StdoutCapture::forwardChunk(const char* data, std::size_t length) {
  if (destinationError != 0)
    return; // a closed reader downstream must not stall the import: keep draining
  if (!escape) {
    destinationError = writeAll(target, data, length);
    return;
  }
  const std::string text = escapeForTerminal(std::string(data, length));
  destinationError = writeAll(target, text.data(), text.size());
}

void StdoutCapture::forward() {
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
    forwardChunk(chunk, static_cast<std::size_t>(n));
  }
}

} // namespace orvane::host
