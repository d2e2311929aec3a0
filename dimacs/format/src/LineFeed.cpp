#include "dimacs/LineFeed.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace dimacs {

std::string reasonLineTooLong() {
  return "a line longer than " + std::to_string(MAX_LINE_BYTES >> 20) + " MiB";
}

// TextBuffer

char* TextBuffer::extend(std::size_t n) {
  if (used + n > room) {
    const std::size_t grown = std::max(used + n, 2 * room);
    std::unique_ptr<char[]> more(new char[grown]);
    if (used != 0)
      std::memcpy(more.get(), bytes.get(), used);
    bytes.swap(more);
    room = grown;
  }
  used += n;
  return data() + used - n;
}

void TextBuffer::reserve(std::size_t n) {
  if (n > room) {
    const std::size_t keep = used;
    extend(n - used);
    used = keep;
  }
}

void TextBuffer::release() {
  bytes.reset();
  used = room = 0;
}

void TextBuffer::assign(const char* p, std::size_t n) {
  used = 0;
  if (n != 0)
    std::memmove(extend(n), p, n);
}

void TextBuffer::dropFront(std::size_t n) {
  if (n == 0)
    return;
  std::memmove(data(), data() + n, used - n);
  used -= n;
}

void TextBuffer::swap(TextBuffer& other) {
  bytes.swap(other.bytes);
  std::swap(used, other.used);
  std::swap(room, other.room);
}

void FeedChunk::reset() {
  index = offset = failedAt = 0;
  text.clear();
  lent = LentBytes();
  begin = end = 0;
  last = longLine = false;
  failure = FeedEnd::NONE;
  reason.clear();
}

namespace {

// What one more read of a source did to the lines of a buffer.
enum class Step { LINES, OPEN, END, FAILED, TOO_LONG };

// Appends one read block of source to buf, whose bytes from open on are an
// unfinished line. LINES: lineEnd is just past the last line feed now in buf;
// OPEN: the line is still unfinished; TOO_LONG: it has more than
// MAX_LINE_BYTES bytes. Only the new bytes are searched, so a long line costs
// linear time.
Step readMore(ByteSource& source, TextBuffer& buf, std::size_t open, std::size_t& lineEnd) {
  const std::size_t before = buf.size();
  const std::size_t got = source.read(buf.extend(READ_BLOCK), READ_BLOCK);
  buf.shrinkTo(before + got);
  if (got == 0)
    return source.failed() ? Step::FAILED : Step::END;
  const char* const fresh = buf.data() + before;
  if (before > open) {
    // The open line ends at the first line feed of the new bytes.
    const void* lf = std::memchr(fresh, '\n', got);
    const std::size_t end =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - buf.data())
                      : buf.size();
    if (end - open > MAX_LINE_BYTES)
      return Step::TOO_LONG;
    if (lf == nullptr)
      return Step::OPEN;
  }
  const void* lf = ::memrchr(fresh, '\n', got);
  if (lf == nullptr)
    return buf.size() - open > MAX_LINE_BYTES ? Step::TOO_LONG : Step::OPEN;
  lineEnd = static_cast<std::size_t>(static_cast<const char*>(lf) - buf.data()) + 1;
  return Step::LINES;
}

// Bytes of the input taken when a line is found too long: its start and the
// MAX_LINE_BYTES + 1 bytes that make it so, on every road.
std::uint64_t tooLongAt(std::uint64_t lineStart) {
  return lineStart + MAX_LINE_BYTES + 1;
}

void failTooLong(FeedChunk& c, std::uint64_t lineStart) {
  c.failure = FeedEnd::LINE_TOO_LONG;
  c.reason = reasonLineTooLong();
  c.failedAt = tooLongAt(lineStart);
}

// Bytes first read past a chunk for the end of its last line; the reads
// double from there up to the chunk size, beyond which the line is long.
constexpr std::size_t TAIL_READ = 4096;
// Reads of a long line grow up to this.
constexpr std::size_t LONG_READ = std::size_t(16) << 20;

} // namespace

// The chunks of a source that is read front to back, handed out by turns.
class LineFeed::Stream {
public:
  std::mutex mutex;
  TextBuffer carry;              // the lines not yet in a chunk, from a line start
  std::size_t front = 0;         // bytes of carry already given out (a long line's)
  std::uint64_t carryOffset = 0; // input position of carry[front]
  std::size_t open = 0;          // where the unfinished line of carry starts
  std::uint64_t index = 0;
  bool held = false; // a long line waits for finishChunk
  bool done = false;
  bool lending = false; // the source lends its output: chunks point into it
};

LineFeed::LineFeed(ByteSource& source) : input(source), plain(source.isPlainRegularFile()) {}

LineFeed::~LineFeed() = default;

bool LineFeed::next(LineBlock& out) {
  if (ended != FeedEnd::NONE)
    return false;
  if (sawEnd) {
    ended = FeedEnd::END_OF_INPUT;
    endAt = blockOffset + block.size();
    return false;
  }
  // The unfinished line of the last block comes first.
  block.dropFront(given);
  blockOffset += given;
  given = 0;
  for (;;) {
    std::size_t lineEnd = 0;
    switch (readMore(input, block, 0, lineEnd)) {
    case Step::LINES:
      out = LineBlock{block.data(), block.data() + lineEnd, false, blockOffset};
      given = lineEnd;
      return true;
    case Step::OPEN:
      continue;
    case Step::END:
      sawEnd = true;
      out = LineBlock{block.data(), block.data() + block.size(), true, blockOffset};
      given = block.size();
      return true;
    case Step::FAILED:
      ended = FeedEnd::READ_FAILED;
      failureText = input.error();
      endAt = blockOffset + block.size();
      return false;
    case Step::TOO_LONG:
      ended = FeedEnd::LINE_TOO_LONG;
      failureText = reasonLineTooLong();
      endAt = tooLongAt(blockOffset);
      return false;
    }
  }
}

void LineFeed::startChunks(const char* rest, std::size_t bytes) {
  chunkBytes = std::max<std::size_t>(bytes, 1);
  const std::size_t at = rest == nullptr ? 0 : static_cast<std::size_t>(rest - block.data());
  positional = plain;
  if (positional) {
    chunkStart = blockOffset + at;
    fileEnd = input.size();
    chunkCount =
        fileEnd + 1 > chunkStart ? (fileEnd + 1 - chunkStart + chunkBytes - 1) / chunkBytes : 0;
    return;
  }
  stream.reset(new Stream());
  stream->carry.assign(block.data() + at, block.size() - at);
  stream->carryOffset = blockOffset + at;
  const void* lf = ::memrchr(stream->carry.data(), '\n', stream->carry.size());
  stream->open =
      lf != nullptr
          ? static_cast<std::size_t>(static_cast<const char*>(lf) - stream->carry.data()) + 1
          : 0;
  stream->lending = input.lends();
  block.release();
  given = 0;
}

std::size_t LineFeed::chunkRoom() const {
  // The chunk, the byte before it and the usual rest of its last line; a
  // stream's chunk ends past a read block at most.
  return chunkBytes + 1 + std::max(TAIL_READ, READ_BLOCK);
}

bool LineFeed::readAt(std::uint64_t position, std::size_t n, TextBuffer& out, std::string& error) {
  const std::size_t at = out.size();
  char* const to = out.extend(n);
  std::size_t got = 0;
  const std::uint64_t base = input.startOffset() + position;
  while (got < n) {
    const ssize_t k = ::pread(input.fd(), to + got, n - got, static_cast<off_t>(base + got));
    if (k < 0) {
      if (errno == EINTR)
        continue;
      error = std::strerror(errno);
      out.shrinkTo(at + got);
      return false;
    }
    if (k == 0)
      break;
    got += static_cast<std::size_t>(k);
  }
  out.shrinkTo(at + got);
  return true;
}

LineFeed::Take LineFeed::nextChunk(FeedChunk& c) {
  if (positional)
    return nextPositional(c) ? Take::CHUNK : Take::NONE_LEFT;
  Stream& s = *stream;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.done)
    return Take::NONE_LEFT;
  if (s.held)
    return Take::WAIT;
  c.reset();
  c.index = s.index++;
  c.offset = s.carryOffset;
  if (s.lending && s.open == 0 && lendChunk(s, c))
    return Take::CHUNK;
  // Copied, not swapped: the carry keeps the room a long line gave it.
  c.text.assign(s.carry.data() + s.front, s.carry.size() - s.front);
  s.carry.clear();
  s.front = 0;
  std::size_t open = s.open;
  const auto keepRest = [&](std::size_t from) {
    s.carry.assign(c.text.data() + from, c.text.size() - from);
    s.carryOffset = c.offset + from;
    s.open = 0;
    c.text.shrinkTo(from);
    c.end = from;
  };
  for (;;) {
    if (c.text.size() >= chunkBytes && open > 0) {
      keepRest(open);
      return Take::CHUNK;
    }
    std::size_t lineEnd = 0;
    switch (readMore(input, c.text, open, lineEnd)) {
    case Step::LINES:
      open = lineEnd;
      continue;
    case Step::OPEN:
      // A line as long as a chunk waits for the chunk's turn, so that one
      // long line at a time is held, not one a thread.
      if (c.text.size() - open > chunkBytes) {
        keepRest(open);
        c.longLine = true;
        s.held = true;
        return Take::CHUNK;
      }
      continue;
    case Step::END:
      s.done = true;
      c.end = c.text.size();
      c.last = true;
      s.carryOffset = c.offset + c.text.size();
      return Take::CHUNK;
    case Step::FAILED:
      s.done = true;
      c.end = open;
      c.failure = FeedEnd::READ_FAILED;
      c.reason = input.error();
      c.failedAt = c.offset + c.text.size();
      return Take::CHUNK;
    case Step::TOO_LONG:
      s.done = true;
      c.end = open;
      failTooLong(c, c.offset + open);
      return Take::CHUNK;
    }
  }
}

// Whole lines of the source's lent output, about a chunk of them, lent as
// they are; the line a piece leaves unfinished is carried and, once its end
// comes, copied with that end into a chunk of its own. False when the
// copying road must go on from the same bytes: at the input's end, a failure
// or a line longer than a chunk.
bool LineFeed::lendChunk(Stream& s, FeedChunk& c) {
  for (;;) {
    LentBytes lent;
    if (!input.peek(lent))
      return false;
    const char* const p = lent.data;
    const std::size_t held = s.carry.size() - s.front; // the unfinished line
    if (held == 0) {
      // The rest of a piece when it is short, so that no small chunk follows.
      const std::size_t window = lent.size <= chunkBytes + chunkBytes / 2 ? lent.size : chunkBytes;
      const void* lf = ::memrchr(p, '\n', window);
      if (lf == nullptr) {
        if (window < lent.size)
          return false;
        // The piece ends inside a line.
        s.carry.assign(p, lent.size);
        s.front = 0;
        input.skip(lent.size);
        continue;
      }
      const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1;
      c.lent = std::move(lent);
      c.lent.size = n;
      c.end = n;
      input.skip(n);
      s.carryOffset += n;
      return true;
    }
    const std::size_t room = chunkBytes > held ? chunkBytes - held : 0;
    const std::size_t look = std::min(lent.size, room);
    const void* lf = std::memchr(p, '\n', look);
    if (lf == nullptr) {
      if (look < lent.size || look == 0)
        return false;
      std::memcpy(s.carry.extend(lent.size), p, lent.size);
      input.skip(lent.size);
      continue;
    }
    const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - p) + 1;
    c.text.assign(s.carry.data() + s.front, held);
    std::memcpy(c.text.extend(n), p, n);
    input.skip(n);
    s.carry.clear();
    s.front = 0;
    c.end = c.text.size();
    s.carryOffset += c.end;
    return true;
  }
}

bool LineFeed::nextPositional(FeedChunk& c) {
  const std::uint64_t k = nextIndex.fetch_add(1);
  if (k >= chunkCount)
    return false;
  c.reset();
  c.index = k;
  const std::uint64_t lo = chunkStart + k * chunkBytes;
  const std::uint64_t hi = std::min<std::uint64_t>(lo + chunkBytes, fileEnd + 1);
  // Lines that begin in [lo, hi) belong here; one begins at p when p starts
  // the chunks or byte p - 1 is a line feed.
  c.offset = k == 0 ? lo : lo - 1;
  c.text.reserve(chunkRoom());
  const std::uint64_t readEnd = std::min(hi, fileEnd);
  // A short read before the size seen at open: the file was cut meanwhile,
  // and its end is here.
  bool cut = false;
  if (readEnd > c.offset) {
    const std::size_t want = static_cast<std::size_t>(readEnd - c.offset);
    if (!readAt(c.offset, want, c.text, c.reason)) {
      c.failure = FeedEnd::READ_FAILED;
      c.failedAt = c.offset;
      c.text.clear();
      return true;
    }
    cut = c.text.size() < want;
  }
  if (k != 0) {
    const std::size_t limit = std::min(static_cast<std::size_t>(hi - 1 - c.offset), c.text.size());
    const void* lf = std::memchr(c.text.data(), '\n', limit);
    if (lf == nullptr) {
      c.begin = c.end = c.text.size(); // no line begins here
      return true;
    }
    c.begin = static_cast<std::size_t>(static_cast<const char*>(lf) - c.text.data()) + 1;
  }
  // The last line is the one holding position hi - 1; it ends at the first
  // line feed from there.
  std::size_t from =
      std::min(std::max(c.begin, static_cast<std::size_t>(hi - 1 - c.offset)), c.text.size());
  std::size_t lastStart = c.begin;
  if (from > c.begin) {
    const void* lf = ::memrchr(c.text.data() + c.begin, '\n', from - c.begin);
    if (lf != nullptr)
      lastStart = static_cast<std::size_t>(static_cast<const char*>(lf) - c.text.data()) + 1;
  }
  std::size_t more = TAIL_READ;
  for (;;) {
    const std::size_t n = c.text.size();
    const void* lf = from < n ? std::memchr(c.text.data() + from, '\n', n - from) : nullptr;
    if (lf != nullptr) {
      c.end = static_cast<std::size_t>(static_cast<const char*>(lf) - c.text.data()) + 1;
      return true;
    }
    if (cut) {
      c.end = n;
      c.last = true;
      return true;
    }
    if (n - lastStart > chunkBytes) {
      // Read when the chunk's turn comes, one long line at a time.
      c.end = lastStart;
      c.longLine = true;
      return true;
    }
    from = n;
    if (!readAt(c.offset + n, more, c.text, c.reason)) {
      c.end = lastStart;
      c.failure = FeedEnd::READ_FAILED;
      c.failedAt = c.offset + c.text.size();
      return true;
    }
    cut = c.text.size() - n < more;
    more = std::min(2 * more, std::max(chunkBytes, READ_BLOCK));
  }
}

void LineFeed::finishChunk(FeedChunk& c, LineBlock& lines) {
  const std::uint64_t at = c.offset + c.end; // where the long line starts
  c.longLine = false;
  lines = LineBlock();
  if (positional) {
    finishPositional(c, at, lines);
    return;
  }
  Stream& s = *stream;
  std::lock_guard<std::mutex> lock(s.mutex);
  // The carry begins with the long line; read on until it ends.
  for (;;) {
    std::size_t lineEnd = 0;
    const Step step = readMore(input, s.carry, 0, lineEnd);
    if (step == Step::OPEN)
      continue;
    lines.begin = lines.end = s.carry.data();
    lines.offset = s.carryOffset;
    switch (step) {
    case Step::LINES:
      lines.end = s.carry.data() + lineEnd;
      s.front = lineEnd;
      s.carryOffset += lineEnd;
      s.open = 0;
      return;
    case Step::END:
      s.done = true;
      lines.end = s.carry.data() + s.carry.size();
      lines.last = true;
      return;
    case Step::FAILED:
      s.done = true;
      c.failure = FeedEnd::READ_FAILED;
      c.reason = input.error();
      c.failedAt = s.carryOffset + s.carry.size();
      return;
    case Step::TOO_LONG:
    default:
      s.done = true;
      failTooLong(c, s.carryOffset);
      return;
    }
  }
}

void LineFeed::releaseLongLine() {
  if (!stream)
    return;
  std::lock_guard<std::mutex> lock(stream->mutex);
  stream->held = false;
}

void LineFeed::finishPositional(FeedChunk& c, std::uint64_t at, LineBlock& lines) {
  TextBuffer& t = longText;
  t.clear();
  lines.begin = lines.end = t.data(); // no lines when it fails
  lines.offset = at;
  std::size_t from = 0, more = chunkBytes;
  bool cut = false;
  for (;;) {
    const std::size_t n = t.size();
    const void* lf = from < n ? std::memchr(t.data() + from, '\n', n - from) : nullptr;
    const std::size_t lineEnd =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - t.data()) : n;
    if (lineEnd > MAX_LINE_BYTES) {
      failTooLong(c, at);
      lines.begin = lines.end = t.data();
      return;
    }
    if (lf != nullptr || cut) {
      lines.begin = t.data();
      lines.end = t.data() + (lf != nullptr ? lineEnd + 1 : n);
      lines.last = lf == nullptr;
      lines.offset = at;
      return;
    }
    from = n;
    more = std::min(2 * more, LONG_READ);
    if (!readAt(at + n, more, t, c.reason)) {
      c.failure = FeedEnd::READ_FAILED;
      c.failedAt = at + t.size();
      lines.begin = lines.end = t.data();
      return;
    }
    cut = t.size() - n < more;
  }
}

} // namespace dimacs
