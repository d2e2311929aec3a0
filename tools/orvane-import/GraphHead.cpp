#include "GraphHead.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>
#include <vector>

#include <dimacs/ByteSource.h>
#include <dimacs/Compression.h>
#include <dimacs/ProblemGrammar.h>

namespace orvane::host {

namespace {

// Bytes asked of a file or a stream at a time while peeking.
constexpr std::size_t PEEK_BLOCK = std::size_t(1) << 16;

std::string kindOfWord(std::string_view word) {
  return dimacs::problemKindName(dimacs::problemKindOf(word));
}

// The kind of the first problem line of a text that only grows, each whole
// line looked at once (the reader's scan).
class LineScan {
public:
  // True once a problem line is found or the text ended without one.
  bool look(std::string_view text, bool atEnd) {
    const bool decided = scan.look(text, atEnd);
    if (decided && scan.sniff().found)
      kind = dimacs::problemKindName(scan.sniff().kind);
    return decided;
  }

  std::string kind;

private:
  dimacs::ProblemLineScan scan;
};

// Reads more raw bytes onto raw: the count added, 0 at the end or on failure.
using RawRead = std::function<std::size_t(std::string& raw)>;

// The kind of the head of a raw input, read by more until a problem line is
// found or HEAD_RAW_BYTES are read; raw keeps what was read. A plain input is
// looked at as each piece comes (a line typed on a terminal is seen at once);
// a compressed one is decompressed again from its start as its raw head
// doubles, which stays within twice the work of one pass.
std::string kindOfRaw(const RawRead& more, std::string& raw, unsigned threads) {
  LineScan scan;
  bool known = false, compressed = false;
  std::size_t decodedAt = 0;
  std::string text;
  for (;;) {
    const bool atEnd = more(raw) == 0;
    const bool ended = atEnd || raw.size() >= HEAD_RAW_BYTES;
    if (!known && (raw.size() >= 6 || ended)) {
      dimacs::ByteSource probe;
      probe.openMemory(raw.data(), std::min<std::size_t>(raw.size(), 6), threads);
      compressed = probe.compression() != dimacs::Compression::NONE;
      known = true;
    }
    if (!known)
      continue;
    if (!compressed) {
      if (scan.look(raw, atEnd) || ended)
        return scan.kind;
      continue;
    }
    if (!ended && raw.size() < 2 * decodedAt + PEEK_BLOCK)
      continue;
    decodedAt = raw.size();
    dimacs::ByteSource source;
    source.openMemory(raw.data(), raw.size(), threads);
    text.resize(HEAD_TEXT_BYTES);
    std::size_t got = 0;
    for (std::size_t k; got < text.size() && (k = source.read(&text[got], text.size() - got)) > 0;)
      got += k;
    text.resize(got);
    // A cut compressed head fails where it is cut: only what precedes counts.
    const bool textEnded = atEnd && got < HEAD_TEXT_BYTES && !source.failed();
    if (scan.look(text, textEnded) || ended || got >= HEAD_TEXT_BYTES)
      return scan.kind;
  }
}

// Reads from a descriptor at offset + raw.size() (pread) or where it stands.
std::size_t readInto(int fd, std::string& raw, const off_t* offset) {
  const std::size_t before = raw.size();
  raw.resize(before + PEEK_BLOCK);
  ssize_t got;
  do
    got = offset != nullptr
              ? ::pread(fd, &raw[before], PEEK_BLOCK, *offset + static_cast<off_t>(before))
              : ::read(fd, &raw[before], PEEK_BLOCK);
  while (got < 0 && errno == EINTR);
  raw.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  return raw.size() - before;
}

} // namespace

std::string problemKindOfText(std::string_view text, bool atEnd) {
  LineScan scan;
  scan.look(text, atEnd);
  return scan.kind;
}

std::string problemKindOfName(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  for (const dimacs::CompressionFormat& c : dimacs::COMPRESSIONS) {
    const std::string compressed = std::string(".") + c.suffix;
    const std::size_t n = compressed.size();
    if (c.suffix[0] != '\0' && name.size() > n &&
        name.compare(name.size() - n, n, compressed) == 0) {
      name.resize(name.size() - n);
      break;
    }
  }
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : kindOfWord(std::string_view(name).substr(dot + 1));
}

GraphHead peekGraphHead(const std::string& path, unsigned threads) {
  GraphHead head;
  struct stat st;
  std::string raw;
  if (path == "-") {
    if (::fstat(0, &st) != 0)
      return head;
    head.peeked = true;
    if (S_ISREG(st.st_mode)) {
      // Where the import will start: the shell or a caller may have read some.
      const off_t at = ::lseek(0, 0, SEEK_CUR);
      const off_t offset = at > 0 ? at : 0;
      head.kind = kindOfRaw([&](std::string& r) { return readInto(0, r, &offset); }, raw, threads);
    } else {
      head.kind = kindOfRaw([](std::string& r) { return readInto(0, r, nullptr); }, raw, threads);
      head.streamHead = std::move(raw);
    }
    return head;
  }
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return head;
  if (!S_ISREG(st.st_mode)) {
    head.kind = problemKindOfName(path);
    return head;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return head;
  const off_t start = 0;
  head.peeked = true;
  head.kind = kindOfRaw([&](std::string& r) { return readInto(fd, r, &start); }, raw, threads);
  ::close(fd);
  return head;
}

bool InputRelay::start(std::string bytes, std::string& error) {
  head = std::move(bytes);
  buffer.resize(std::size_t(1) << 20); // out of memory here, not on the copy's thread
  int data[2], wake[2];
  original = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  if (original < 0 || ::pipe2(data, O_CLOEXEC) != 0) {
    error = std::string("cannot relay standard input: ") + std::strerror(errno);
    return false;
  }
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    error = std::string("cannot relay standard input: ") + std::strerror(errno);
    ::close(data[0]);
    ::close(data[1]);
    return false;
  }
  // A larger pipe lets the copy run ahead of the import (best effort).
  ::fcntl(data[1], F_SETPIPE_SZ, 1 << 20);
  ::dup2(data[0], 0);
  ::close(data[0]);
  writeEnd = data[1];
  stopRead = wake[0];
  stopWrite = wake[1];
  try {
    thread = std::thread(&InputRelay::copy, this);
  } catch (const std::system_error& e) {
    error = std::string("cannot relay standard input: ") + e.what();
    stop();
    return false;
  }
  return true;
}

// Descriptor 0 is the only reader of the pipe: once stop() puts the original
// back, a write the import no longer reads fails (EPIPE; SIGPIPE is ignored
// by this program) instead of waiting for ever.
void InputRelay::copy() {
  const auto writeAll = [this](const char* bytes, std::size_t n) {
    while (n > 0) {
      const ssize_t put = ::write(writeEnd, bytes, n);
      if (put < 0 && errno == EINTR)
        continue;
      if (put <= 0)
        return false;
      bytes += put;
      n -= static_cast<std::size_t>(put);
    }
    return true;
  };
  bool going = writeAll(head.data(), head.size());
  std::string().swap(head);
  while (going) {
    pollfd wait[2] = {{original, POLLIN, 0}, {stopRead, POLLIN, 0}};
    if (::poll(wait, 2, -1) < 0) {
      going = errno == EINTR;
      continue;
    }
    if (wait[1].revents != 0)
      break;
    const ssize_t got = ::read(original, buffer.data(), buffer.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    going = got > 0 && writeAll(buffer.data(), static_cast<std::size_t>(got));
  }
  // The import's end of input.
  ::close(writeEnd);
}

void InputRelay::stop() {
  if (thread.joinable()) {
    const char wake = 1;
    while (::write(stopWrite, &wake, 1) < 0 && errno == EINTR) {
    }
    ::dup2(original, 0);
    thread.join();
  } else if (writeEnd >= 0) {
    ::dup2(original, 0);
    ::close(writeEnd);
  }
  writeEnd = -1;
  for (int* fd : {&original, &stopRead, &stopWrite})
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
}

} // namespace orvane::host
