#ifndef DIMACS_CHUNKEDPARSE_H
#define DIMACS_CHUNKEDPARSE_H

// Parsing one input on several threads with the outcome of parse(): the same
// records in the same order, the same first rejected line and reason.
//
// The input is cut into chunks of whole lines. A regular uncompressed file is
// cut by position (each thread reads its own chunk with pread, starting at the
// first line that begins in it); any other source is read block by block by
// whichever thread needs the next chunk, so that reading overlaps parsing.
// Each thread parses its chunk into a buffer of its own (a Buffer: a sink of
// the reader with a clear() member), starting from a copy of the state.
// Chunks are then handed over in input order: ordered(buffer, info, order) on
// one thread at a time, where the caller gives the chunk its place (edge ids,
// line numbers) and does what needs order, then parallel(buffer, info) on
// whichever thread is free, while the next chunks are handed over. ordered may
// call order.drain() to wait until every earlier parallel step has ended.
// There are twice as many chunk slots as threads, so the memory in flight is
// bounded by that many chunks (and their buffers' records): a thread slow to
// finish its chunk lets the others parse ahead, not without end.
//
// This needs lines whose outcome does not depend on the lines before them:
// true of every line once the graph holds nodes (a problem line is then an
// error), and of every line of a coordinate file. parseChunked therefore reads
// the head of a graph file with parseLine through headSink, on the calling
// thread, until the graph holds nodes; only the rest is cut into chunks.
//
// A line longer than MAX_LINE_BYTES is rejected where parse() rejects it, and
// after a rejected line the bytes the source had given a parse() run are told.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "dimacs/ByteSource.h"
#include "dimacs/Reader.h"

namespace dimacs {

/// The shape of a chunked parse.
struct ChunkOptions {
  unsigned threads = 1;                          ///< threads that parse, the caller's included
  std::size_t chunkBytes = std::size_t(1) << 19; ///< bytes of a chunk (at least one line is whole)
};

/// One chunk as handed to the ordered and parallel steps.
struct ChunkInfo {
  std::uint64_t index = 0;     ///< 0-based, in input order
  std::uint64_t firstLine = 0; ///< lines of the input before the chunk
  State state;                 ///< after the chunk; state.line counts the chunk's lines only
  Counts added;                ///< records of the chunk, by kind
  bool rejected = false;       ///< the chunk ends with a rejected line (or a read failure)
  Rejection rejection;         ///< its line, numbered in the whole input, and the reason
  bool sourceFailed = false;   ///< the rejection is the source's failure
  std::uint64_t bytesEnd = 0;  ///< input position just past the chunk's last line
};

/// How the chunked parse ended.
struct ChunkedResult {
  bool ok = true;            ///< every line accepted and the source read to its end
  Rejection rejection;       ///< the first rejected line (or the line being read at a failure)
  bool sourceFailed = false; ///< the source failed; rejection.reason is its error text
  /// Bytes a parse() run would have had from the source when it stopped: all
  /// of them after a success; after a rejection, up to the read block that held it.
  std::uint64_t bytesRead = 0;
  unsigned threadsUsed = 1; ///< threads that ran (fewer when some could not start)
};

namespace detail {

// Bytes of a chunk; growing keeps the content and writes nothing new, and
// clear keeps the room, so that a thread's buffer is allocated once.
class TextBuffer {
public:
  // Never null, so that an empty buffer is a valid range.
  char* data() { return bytes ? bytes.get() : none; }
  const char* data() const { return bytes ? bytes.get() : none; }
  std::size_t size() const { return used; }
  bool empty() const { return used == 0; }
  char& operator[](std::size_t k) { return bytes[k]; }
  char operator[](std::size_t k) const { return bytes[k]; }
  void clear() { used = 0; }
  // n more bytes, unwritten; returns where they start.
  char* extend(std::size_t n) {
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
  void shrinkTo(std::size_t n) { used = n; }
  // Room for n bytes in all, so that growing up to there moves nothing.
  void reserve(std::size_t n) {
    if (n > room) {
      const std::size_t keep = used;
      extend(n - used);
      used = keep;
    }
  }
  void assign(const char* p, std::size_t n) {
    used = 0;
    if (n != 0)
      std::memcpy(extend(n), p, n);
  }
  void swap(TextBuffer& other) {
    bytes.swap(other.bytes);
    std::swap(used, other.used);
    std::swap(room, other.room);
  }

private:
  std::unique_ptr<char[]> bytes;
  std::size_t used = 0, room = 0;
  char none[1] = {0};
};

// What parse() does with the blocks it reads, which decides two things a
// chunked parse must tell the same: a line is too long when, after a read
// block that holds none of its line feed and is not its first, its bytes
// exceed MAX_LINE_BYTES; and a rejection leaves the source at the end of the
// read block that held the line's end. A plain regular file is read in
// READ_BLOCK blocks from its start (ByteSource reads it on block boundaries);
// FIRST_READ is the length of a shorter first read, if it ever makes one.
constexpr std::uint64_t FIRST_READ = 0;

// The end of the last read block of a plain file of size bytes that ends at or
// before position p (0 when none does).
inline std::uint64_t blockEndAtOrBefore(std::uint64_t p, std::uint64_t size) {
  const std::uint64_t first = std::min(FIRST_READ, size);
  if (p >= size)
    return size;
  if (p < first)
    return 0;
  return first + (p - first) / READ_BLOCK * READ_BLOCK;
}

// The end of the read block of a plain file that holds the byte at p - 1: what
// the source had given when a line ending just before p was handled.
inline std::uint64_t blockEndAfter(std::uint64_t p, std::uint64_t size) {
  const std::uint64_t first = std::min(FIRST_READ, size);
  if (p >= size)
    return size;
  if (p <= first)
    return first;
  return std::min(size, first + (p - first + READ_BLOCK - 1) / READ_BLOCK * READ_BLOCK);
}

// A line of a plain file from start to its line feed at lf (or the end of the
// file at lf == size): too long for parse().
inline bool tooLongInFile(std::uint64_t start, std::uint64_t lf, std::uint64_t size) {
  const std::uint64_t end = blockEndAtOrBefore(lf, size);
  return end > start && end - start > MAX_LINE_BYTES;
}

// Reads [offset, offset + n) of fd into out (appended); fewer bytes at the end
// of the file. False with errno's reason on failure.
template <class Text>
bool preadAll(int fd, std::uint64_t offset, std::size_t n, Text& out, std::string& error) {
  const std::size_t at = out.size();
  char* const to = out.extend(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t k = ::pread(fd, to + got, n - got, static_cast<off_t>(offset + got));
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

// The same into a string (the head).
inline bool preadAll(int fd, std::uint64_t offset, std::size_t n, std::string& out,
                     std::string& error) {
  TextBuffer text;
  const bool ok = preadAll(fd, offset, n, text, error);
  out.append(text.data(), text.size());
  return ok;
}

inline Counts difference(const Counts& after, const Counts& before) {
  Counts d;
  d.problemLines = after.problemLines - before.problemLines;
  d.arcs = after.arcs - before.arcs;
  d.nodeLines = after.nodeLines - before.nodeLines;
  d.coordinateLines = after.coordinateLines - before.coordinateLines;
  d.comments = after.comments - before.comments;
  d.unknown = after.unknown - before.unknown;
  d.blank = after.blank - before.blank;
  return d;
}

// The input as chunks of whole lines, for the worker threads.
class ChunkFeed {
public:
  // rest: the bytes of a stream read past the head, and restBlocks where the
  // source's reads ended in them (position in rest, bytes given by then).
  ChunkFeed(ByteSource& input, std::uint64_t from, const std::string& rest,
            std::vector<std::pair<std::size_t, std::uint64_t>> restBlocks, std::size_t bytes)
      : source(input), plain(input.isPlainRegularFile()), size(input.size()), start(from),
        chunkBytes(std::max<std::size_t>(bytes, 1)), carryBlocks(std::move(restBlocks)),
        streamOffset(from) {
    carry.assign(rest.data(), rest.size());
    if (plain)
      chunks = (size + 1 - start + chunkBytes - 1) / chunkBytes;
  }

  // One chunk: its text, the offset of text[0] in the input, where its lines
  // begin and end in text, whether the input ends there; a line that cannot
  // be parsed ends it (tooLong: the line after the chunk's last is too long;
  // failed: the source failed after the chunk's lines).
  struct Chunk {
    std::uint64_t index = 0;
    TextBuffer text;
    std::uint64_t offset = 0;
    std::size_t begin = 0, end = 0;
    bool atEnd = false, tooLong = false, failed = false;
    std::string error;
    // Streams: source bytes given once text[..k) was read, by read block.
    std::vector<std::pair<std::size_t, std::uint64_t>> produced;

    // Empty again, keeping the buffers' room.
    void reset() {
      index = offset = 0;
      text.clear();
      begin = end = 0;
      atEnd = tooLong = failed = false;
      error.clear();
      produced.clear();
    }
  };

  // False when no chunk is left. Several threads may call it at once.
  bool next(Chunk& c) {
    if (plain)
      return nextPlain(c);
    std::lock_guard<std::mutex> lock(streamMutex);
    return nextStream(c);
  }

  // Bytes a parse() run had from the source when it handled the line ending at
  // text position p of chunk c (the end of the input when p is the text's end).
  std::uint64_t producedAt(const Chunk& c, std::size_t p) const {
    if (plain)
      return blockEndAfter(c.offset + p, size);
    for (const auto& block : c.produced)
      if (block.first >= p && block.first > 0)
        return block.second;
    // Every stream chunk records its reads; the source itself may be read
    // by another thread now.
    return c.produced.empty() ? 0 : c.produced.back().second;
  }
  bool isPlain() const { return plain; }
  // The text a plain chunk usually needs: itself, the byte before it and the
  // rest of its last line.
  static std::size_t textRoom(std::size_t chunkBytes) { return chunkBytes + 1 + TAIL_READ; }

private:
  bool nextPlain(Chunk& c) {
    const std::uint64_t k = nextIndex.fetch_add(1);
    if (k >= chunks)
      return false;
    c.reset();
    c.index = k;
    const std::uint64_t lo = start + k * chunkBytes;
    const std::uint64_t hi = std::min<std::uint64_t>(lo + chunkBytes, size + 1);
    // Lines that begin in [lo, hi) belong here; one begins at p when p is the
    // start or byte p - 1 is a line feed.
    c.offset = k == 0 ? lo : lo - 1;
    // The chunk and the usual rest of its last line, read below, in one buffer.
    c.text.reserve(textRoom(chunkBytes));
    const std::uint64_t readEnd = std::min(hi, size);
    if (readEnd > c.offset &&
        !preadAll(source.fd(), c.offset, static_cast<std::size_t>(readEnd - c.offset), c.text,
                  c.error))
      return failedRead(c);
    if (k == 0) {
      c.begin = 0;
    } else {
      // A line feed in [lo - 1, hi - 1) starts the first line.
      const std::size_t limit = static_cast<std::size_t>(hi - 1 - c.offset);
      const void* lf = std::memchr(c.text.data(), '\n', std::min(limit, c.text.size()));
      if (lf == nullptr) {
        c.begin = c.end = c.text.size(); // no line begins here
        return true;
      }
      c.begin = static_cast<std::size_t>(static_cast<const char*>(lf) - c.text.data()) + 1;
    }
    // The last line is the one holding position hi - 1: it ends at the first
    // line feed from there.
    std::size_t from = std::max(c.begin, static_cast<std::size_t>(hi - 1 - c.offset));
    std::size_t lastStart = c.begin;
    if (from > c.begin) {
      for (std::size_t p = from; p-- > c.begin;)
        if (c.text[p] == '\n') {
          lastStart = p + 1;
          break;
        }
    }
    // The last line rarely runs far past the chunk: read on a little first.
    std::size_t more = TAIL_READ;
    for (;;) {
      const std::size_t n = c.text.size();
      const void* lf = from < n ? std::memchr(c.text.data() + from, '\n', n - from) : nullptr;
      if (lf != nullptr) {
        const std::size_t at =
            static_cast<std::size_t>(static_cast<const char*>(lf) - c.text.data());
        if (tooLongInFile(c.offset + lastStart, c.offset + at, size))
          return cutTooLong(c, lastStart);
        c.end = at + 1;
        return true;
      }
      if (c.offset + n >= size) {
        if (tooLongInFile(c.offset + lastStart, size, size))
          return cutTooLong(c, lastStart);
        c.end = n;
        c.atEnd = true;
        return true;
      }
      if (n - lastStart > MAX_LINE_BYTES + 2 * READ_BLOCK + FIRST_READ)
        return cutTooLong(c, lastStart);
      from = n;
      if (!preadAll(source.fd(), c.offset + n, more, c.text, c.error))
        return failedRead(c);
      more = std::min(2 * more, std::max<std::size_t>(chunkBytes, READ_BLOCK));
    }
  }

  // Bytes first read past a chunk for the end of its last line.
  static constexpr std::size_t TAIL_READ = 4096;

  bool cutTooLong(Chunk& c, std::size_t lastStart) {
    c.end = lastStart;
    c.tooLong = true;
    return true;
  }
  bool failedRead(Chunk& c) {
    c.begin = c.end = 0;
    c.text.clear();
    c.failed = true;
    return true;
  }

  bool nextStream(Chunk& c) {
    if (streamDone)
      return false;
    c.reset();
    c.index = streamIndex++;
    c.offset = streamOffset;
    c.text.swap(carry);
    carry.clear();
    c.produced.swap(carryBlocks); // the head's reads, for the first chunk
    carryBlocks.clear();
    // The bytes after the last line feed, which the next chunk begins with.
    std::size_t lastStart = 0;
    for (std::size_t p = c.text.size(); p-- > 0;)
      if (c.text[p] == '\n') {
        lastStart = p + 1;
        break;
      }
    for (;;) {
      if (c.text.size() >= chunkBytes && lastStart > 0)
        break;
      const std::size_t at = c.text.size();
      const std::size_t got = source.read(c.text.extend(READ_BLOCK), READ_BLOCK);
      c.text.shrinkTo(at + got);
      if (got == 0) {
        streamDone = true;
        if (source.failed()) {
          c.failed = true;
          c.error = source.error();
          c.end = lastStart;
        } else {
          c.end = c.text.size();
          c.atEnd = true;
        }
        c.produced.emplace_back(c.text.size(), source.produced());
        return true;
      }
      c.produced.emplace_back(c.text.size(), source.produced());
      const void* lf = std::memchr(c.text.data() + at, '\n', got);
      if (lf == nullptr) {
        // A read block without the line's end, not its first: parse() tests the length here.
        if (at > lastStart && c.text.size() - lastStart > MAX_LINE_BYTES) {
          streamDone = true;
          c.end = lastStart;
          c.tooLong = true;
          return true;
        }
        continue;
      }
      for (std::size_t p = c.text.size(); p-- > at;)
        if (c.text[p] == '\n') {
          lastStart = p + 1;
          break;
        }
    }
    c.end = lastStart;
    carry.assign(c.text.data() + lastStart, c.text.size() - lastStart);
    streamOffset += lastStart;
    return true;
  }

  ByteSource& source;
  const bool plain;
  const std::uint64_t size;
  const std::uint64_t start;
  const std::size_t chunkBytes;
  std::uint64_t chunks = 0;
  std::atomic<std::uint64_t> nextIndex{0};
  std::mutex streamMutex;
  TextBuffer carry;
  std::vector<std::pair<std::size_t, std::uint64_t>> carryBlocks;
  bool streamDone = false;
  std::uint64_t streamIndex = 0;
  std::uint64_t streamOffset;
};

// The head sink, except that a problem line that gives the graph nodes (the
// head's last line) is only noted: creating the nodes then overlaps with the
// parsing of the first chunks, whose records wait for it.
template <class HeadSink> struct DeferringSink {
  HeadSink& sink;
  bool deferred = false;
  std::uint32_t nodes = 0;
  std::int64_t arcs = 0;

  void problem(std::uint32_t n, std::int64_t declared) {
    if (n == 0) {
      sink.problem(n, declared);
      return;
    }
    deferred = true;
    nodes = n;
    arcs = declared;
  }
  void arc(std::uint32_t source, std::uint32_t target, bool hasWeight, double weight) {
    sink.arc(source, target, hasWeight, weight);
  }
  void node(std::uint32_t index, double weight, bool hasLabel, std::string_view label) {
    sink.node(index, weight, hasLabel, label);
  }
  void coordinate(std::uint32_t index, double x, double y) { sink.coordinate(index, x, y); }
  void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    sink.unknown(token, line, lineNumber);
  }
};

// A chunk's place in the pipeline: parsed, waiting for its turn, waiting for
// its parallel step, or free.
template <class Buffer> struct ChunkSlot {
  typename ChunkFeed::Chunk c;
  Buffer buffer;
  ChunkInfo info;
  std::size_t stopAt = 0;
};

// Threads that run one job at a time beside the caller, kept from one job to
// the next: starting fifteen threads takes some milliseconds, as long as
// parsing several megabytes, so the first missing one starts the others
// while the caller goes on.
class WorkerTeam {
public:
  WorkerTeam() = default;
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;
  ~WorkerTeam() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    wake.notify_all();
    std::lock_guard<std::mutex> lock(listMutex);
    for (std::thread& t : threads)
      t.join();
  }

  // Runs job on up to extra threads of the team (started when first needed;
  // fewer when some cannot start) and, after first(), on the caller; returns
  // the threads that ran it, the caller included, once every one has returned.
  // job must not throw.
  template <class First>
  unsigned run(unsigned extra, const std::function<void()>& job, First&& first) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      current = &job;
      wanted = extra;
      taken = finished = 0;
      ++generation;
    }
    wake.notify_all();
    {
      std::lock_guard<std::mutex> list(listMutex);
      if (threads.size() < extra) {
        try {
          threads.emplace_back([this, extra] {
            startUpTo(extra);
            serve();
          });
        } catch (const std::system_error&) {
          std::lock_guard<std::mutex> lock(mutex);
          wanted = static_cast<unsigned>(threads.size());
        }
      }
    }
    first();
    job();
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return finished == wanted; });
    current = nullptr;
    return wanted + 1;
  }

private:
  // On the first new thread: the others, until extra are there.
  void startUpTo(unsigned extra) {
    std::lock_guard<std::mutex> list(listMutex);
    while (threads.size() < extra) {
      try {
        threads.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex);
        wanted = static_cast<unsigned>(threads.size()); // fewer threads, the same outcome
        done.notify_all();
        return;
      }
    }
  }

  void serve() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return quit || (generation != seen && taken < wanted); });
      if (quit)
        return;
      seen = generation;
      ++taken;
      const std::function<void()>* job = current;
      lock.unlock();
      (*job)();
      lock.lock();
      if (++finished == wanted)
        done.notify_all();
    }
  }

  std::mutex listMutex; // threads
  std::vector<std::thread> threads;
  std::mutex mutex; // the rest
  std::condition_variable wake, done;
  const std::function<void()>* current = nullptr;
  std::uint64_t generation = 0;
  unsigned wanted = 0, taken = 0, finished = 0;
  bool quit = false;
};

} // namespace detail

/// Threads and chunk buffers that several chunked parses share, one after
/// the other (the graph file and then the coordinate file): they are made
/// once and released with the pool.
template <class Buffer> class ChunkPool {
public:
  ChunkPool() = default;
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // parseChunked's own. The threads end before the buffers are released.
  std::vector<std::unique_ptr<detail::ChunkSlot<Buffer>>> slots;
  detail::WorkerTeam team;
};

/// Lets the ordered step wait for the earlier parallel steps.
class ChunkOrder {
public:
  /// Returns once every parallel step of an earlier chunk has ended (the
  /// calling thread may run waiting ones itself).
  void drain() {
    lock->lock();
    try {
      drainer(*lock);
    } catch (...) {
      lock->unlock();
      throw;
    }
    lock->unlock();
  }

private:
  template <class B, class H, class O, class P>
  friend ChunkedResult parseChunked(ByteSource&, State&, H&, const ChunkOptions&, ChunkPool<B>&,
                                    O&&, P&&);
  std::unique_lock<std::mutex>* lock = nullptr;
  std::condition_variable cv;
  unsigned running = 0; // parallel steps waiting or running
  std::function<void(std::unique_lock<std::mutex>&)> drainer;
};

/// Parses the whole of source (open, nothing read from it yet) on
/// options.threads threads with the outcome of parse(source, state, ...):
/// the head of a graph file (until the graph holds nodes) through headSink on
/// the calling thread, the rest by chunks into Buffers, handed to ordered and
/// parallel as described at the top. state ends as parse() leaves it.
/// An exception of a step or a sink stops every thread and leaves here.
/// The threads and buffers come from pool, and stay there for the next parse.
template <class Buffer, class HeadSink, class Ordered, class Parallel>
ChunkedResult parseChunked(ByteSource& source, State& state, HeadSink& headSink,
                           const ChunkOptions& options, ChunkPool<Buffer>& pool, Ordered&& ordered,
                           Parallel&& parallel) {
  ChunkedResult result;
  const bool plain = source.isPlainRegularFile();
  const std::uint64_t size = source.size();

  // The head, line by line, until every later line stands on its own.
  std::string head;
  std::uint64_t headStart = 0; // input position of head[0]
  std::size_t at = 0;          // the next line in head
  std::vector<std::pair<std::size_t, std::uint64_t>> headBlocks;
  bool headEnded = false;
  const auto fail = [&](std::uint64_t line, std::string reason, bool failed, std::uint64_t bytes) {
    result.ok = false;
    result.rejection.line = line;
    result.rejection.reason = std::move(reason);
    result.sourceFailed = failed;
    result.bytesRead = bytes;
    return result;
  };
  const auto headProduced = [&](std::size_t p) {
    if (plain)
      return detail::blockEndAfter(headStart + p, size);
    for (const auto& b : headBlocks)
      if (b.first >= p && b.first > 0)
        return b.second;
    return source.produced();
  };
  detail::DeferringSink<HeadSink> deferring{headSink};
  while (!state.graphHasNodes && !state.coordinates) {
    const std::size_t found = head.find('\n', at);
    if (found == std::string::npos) {
      if (headEnded) {
        Rejection rejection;
        if (!parseLine(std::string_view(head.data() + at, head.size() - at), state, deferring,
                       rejection))
          return fail(rejection.line, rejection.reason, false, headProduced(head.size()));
        if (deferring.deferred)
          headSink.problem(deferring.nodes, deferring.arcs);
        result.bytesRead = plain ? size : source.produced();
        return result;
      }
      // Keep only the unfinished line, then read on as parse() does.
      headStart += at;
      head.erase(0, at);
      for (auto& b : headBlocks)
        b.first = b.first > at ? b.first - at : 0;
      at = 0;
      const std::size_t before = head.size();
      head.resize(before + READ_BLOCK);
      std::size_t got;
      if (plain) {
        std::string error;
        head.resize(before);
        if (!detail::preadAll(source.fd(), headStart + before, READ_BLOCK, head, error))
          return fail(state.line + 1, error, true, headStart + before);
        got = head.size() - before;
      } else {
        got = source.read(&head[before], READ_BLOCK);
        head.resize(before + got);
        headBlocks.emplace_back(head.size(), source.produced());
        if (got == 0 && source.failed())
          return fail(state.line + 1, source.error(), true, source.produced());
      }
      if (got == 0) {
        headEnded = true;
        continue;
      }
      // parse() tests the length of a line after a read block without its end.
      if (std::memchr(head.data() + before, '\n', got) == nullptr && before > 0) {
        const bool tooLong = plain ? detail::tooLongInFile(headStart, headStart + head.size(), size)
                                   : head.size() > MAX_LINE_BYTES;
        if (tooLong)
          return fail(state.line + 1, detail::reasonLineTooLong(), false,
                      plain ? detail::blockEndAfter(headStart + MAX_LINE_BYTES + 1, size)
                            : source.produced());
      }
      continue;
    }
    const std::size_t end = found;
    if (plain && detail::tooLongInFile(headStart + at, headStart + end, size))
      return fail(state.line + 1, detail::reasonLineTooLong(), false,
                  detail::blockEndAfter(headStart + at + MAX_LINE_BYTES + 1, size));
    Rejection rejection;
    if (!parseLine(std::string_view(head.data() + at, end - at), state, deferring, rejection))
      return fail(rejection.line, rejection.reason, false, headProduced(end + 1));
    at = end + 1;
  }

  // The rest by chunks.
  std::vector<std::pair<std::size_t, std::uint64_t>> restBlocks;
  for (const auto& b : headBlocks)
    if (b.first > at)
      restBlocks.emplace_back(b.first - at, b.second);
  detail::ChunkFeed feed(source, headStart + at, plain ? std::string() : head.substr(at),
                         std::move(restBlocks), options.chunkBytes);
  const State start = state;
  std::mutex mutex;
  ChunkOrder order;
  std::uint64_t turn = 0; // the next chunk to hand over
  std::uint64_t linesBefore = start.line;
  bool stop = false;                   // no chunk is handed over any more
  bool headDone = !deferring.deferred; // the head's problem line is applied
  bool fed = false;                    // the feed has no chunk left
  bool handing = false;                // a thread is in the ordered step
  std::exception_ptr thrown;
  Counts total = start.counts;

  // Chunks wait for their turn (ready) and for their parallel step (steps) in
  // slots. Twice as many as threads, so that a thread that is slow to finish
  // its chunk does not hold the others.
  typedef detail::ChunkSlot<Buffer> Slot;
  const std::size_t slotCount = 2 * std::size_t(std::max(options.threads, 1u));
  std::vector<Slot*> freeSlots;
  // Their room is taken here, before the threads run: memory mapped while
  // they run holds every thread's page faults.
  while (pool.slots.size() < slotCount)
    pool.slots.emplace_back(new Slot());
  for (std::size_t k = 0; k < slotCount; ++k) {
    pool.slots[k]->c.text.reserve(detail::ChunkFeed::textRoom(options.chunkBytes));
    freeSlots.push_back(pool.slots[k].get());
  }
  std::map<std::uint64_t, Slot*> ready;
  std::deque<Slot*> steps;

  // One waiting parallel step, run with the lock released.
  const auto runStep = [&](std::unique_lock<std::mutex>& lock) {
    Slot* slot = steps.front();
    steps.pop_front();
    lock.unlock();
    try {
      parallel(slot->buffer, static_cast<const ChunkInfo&>(slot->info));
    } catch (...) {
      lock.lock();
      --order.running;
      freeSlots.push_back(slot);
      order.cv.notify_all();
      throw;
    }
    lock.lock();
    --order.running;
    freeSlots.push_back(slot);
    order.cv.notify_all();
  };
  order.drainer = [&](std::unique_lock<std::mutex>& lock) {
    while (order.running != 0) {
      if (!steps.empty())
        runStep(lock);
      else
        order.cv.wait(lock);
    }
  };

  const auto parseSlot = [&](Slot& slot) {
    typename detail::ChunkFeed::Chunk& c = slot.c;
    slot.buffer.clear();
    ChunkInfo& info = slot.info;
    info = ChunkInfo();
    info.index = c.index;
    info.state = start;
    info.state.line = 0;
    Rejection rejection;
    const char* consumed = nullptr;
    const char* const text = c.text.data();
    const bool ok = parseLines(text + c.begin, text + c.end, c.atEnd, info.state, slot.buffer,
                               rejection, consumed);
    slot.stopAt = c.end; // text position just past the last line handled
    if (!ok) {
      const std::size_t from = static_cast<std::size_t>(consumed - text);
      const void* lf = std::memchr(text + from, '\n', c.end - from);
      slot.stopAt =
          lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) + 1 : c.end;
      info.rejected = true;
      info.rejection = rejection;
    } else if (c.tooLong || c.failed) {
      info.rejected = true;
      info.rejection.line = info.state.line + 1;
      info.rejection.reason = c.tooLong ? detail::reasonLineTooLong() : c.error;
      info.sourceFailed = c.failed;
    }
    info.added = detail::difference(info.state.counts, start.counts);
    info.bytesEnd = c.offset + slot.stopAt;
  };

  // The ordered step of the chunk whose turn it is; called with the lock held,
  // which ordered() runs without (handing keeps it to one thread).
  const auto handOver = [&](Slot& slot, std::unique_lock<std::mutex>& lock) {
    ChunkInfo& info = slot.info;
    const typename detail::ChunkFeed::Chunk& c = slot.c;
    info.firstLine = linesBefore;
    if (info.rejected)
      info.rejection.line += linesBefore;
    linesBefore += info.state.line;
    const Counts& a = info.added;
    total.problemLines += a.problemLines;
    total.arcs += a.arcs;
    total.nodeLines += a.nodeLines;
    total.coordinateLines += a.coordinateLines;
    total.comments += a.comments;
    total.unknown += a.unknown;
    total.blank += a.blank;
    // Without the lock: the other threads parse, hand in and run steps meanwhile.
    order.lock = &lock;
    lock.unlock();
    bool go;
    try {
      go = ordered(slot.buffer, static_cast<const ChunkInfo&>(info), order);
    } catch (...) {
      if (!lock.owns_lock())
        lock.lock();
      order.lock = nullptr;
      throw;
    }
    lock.lock();
    order.lock = nullptr;
    if (info.rejected || !go) {
      stop = true;
      result.ok = false;
      result.rejection = info.rejection;
      result.sourceFailed = info.sourceFailed;
      if (info.sourceFailed)
        result.bytesRead = feed.isPlain() ? c.offset + c.end : feed.producedAt(c, c.text.size());
      else if (c.tooLong)
        result.bytesRead = feed.isPlain()
                               ? detail::blockEndAfter(c.offset + c.end + MAX_LINE_BYTES + 1, size)
                               : feed.producedAt(c, c.text.size());
      else
        result.bytesRead = feed.producedAt(c, slot.stopAt);
    }
    ++turn;
    ++order.running;
    steps.push_back(&slot);
  };

  const auto work = [&]() {
    std::unique_lock<std::mutex> lock(mutex);
    try {
      for (;;) {
        if (thrown)
          return;
        if (!steps.empty()) {
          runStep(lock);
          continue;
        }
        if (!stop && !handing && headDone) {
          const auto next = ready.find(turn);
          if (next != ready.end()) {
            Slot* slot = next->second;
            ready.erase(next);
            handing = true;
            try {
              handOver(*slot, lock);
            } catch (...) {
              handing = false;
              throw;
            }
            handing = false;
            order.cv.notify_all();
            continue;
          }
        }
        if (!stop && !fed && !freeSlots.empty()) {
          Slot* slot = freeSlots.back();
          freeSlots.pop_back();
          lock.unlock();
          bool got;
          try {
            got = feed.next(slot->c);
            if (got)
              parseSlot(*slot);
          } catch (...) {
            lock.lock();
            freeSlots.push_back(slot);
            throw;
          }
          lock.lock();
          if (got) {
            ready.emplace(slot->c.index, slot);
          } else {
            fed = true;
            freeSlots.push_back(slot);
          }
          order.cv.notify_all();
          continue;
        }
        // Done when nothing is left to parse or hand over and no step waits.
        if ((stop || (fed && ready.empty())) && steps.empty() && !handing)
          return;
        order.cv.wait(lock);
      }
    } catch (...) {
      if (!lock.owns_lock())
        lock.lock();
      if (!thrown)
        thrown = std::current_exception();
      stop = true;
      order.cv.notify_all();
    }
  };

  // The head's problem line is applied on this thread while the others parse.
  const auto applyHead = [&] {
    if (!deferring.deferred)
      return;
    try {
      headSink.problem(deferring.nodes, deferring.arcs);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      thrown = std::current_exception();
      stop = true;
    }
    std::lock_guard<std::mutex> lock(mutex);
    headDone = true;
    order.cv.notify_all();
  };
  result.threadsUsed =
      pool.team.run(std::max(options.threads, 1u) - 1, std::function<void()>(work), applyHead);
  if (thrown)
    std::rethrow_exception(thrown);
  state.line = linesBefore;
  state.counts = total;
  if (result.ok)
    result.bytesRead = plain ? size : source.produced();
  return result;
}

/// The same with threads and buffers of its own.
template <class Buffer, class HeadSink, class Ordered, class Parallel>
ChunkedResult parseChunked(ByteSource& source, State& state, HeadSink& headSink,
                           const ChunkOptions& options, Ordered&& ordered, Parallel&& parallel) {
  ChunkPool<Buffer> pool;
  return parseChunked<Buffer>(source, state, headSink, options, pool,
                              std::forward<Ordered>(ordered), std::forward<Parallel>(parallel));
}

} // namespace dimacs

#endif
