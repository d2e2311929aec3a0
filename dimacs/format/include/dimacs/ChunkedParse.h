#ifndef DIMACS_CHUNKEDPARSE_H
#define DIMACS_CHUNKEDPARSE_H

// Parsing one input on several threads with the outcome of parseSource():
// the same records in the same order, the same first rejected line and reason.
//
// The lines come from the input's LineFeed: its head line by line on the
// calling thread, through headSink, until the grammar says every later line
// stands alone (for shortest-path files: once the graph holds nodes); the rest
// in chunks of whole lines, by position for a plain regular file and by turns
// for any other source. Each thread parses its chunk into a buffer of its own
// (a Buffer: a sink of the grammar with a clear() member), starting from a
// copy of the state. Chunks are then handed over in input order:
// ordered(buffer, info, order) on one thread at a time, where the caller gives
// the chunk its place (edge ids, line numbers) and does what needs order, then
// parallel(buffer, info) on whichever thread is free, while the next chunks
// are handed over. ordered may call order.drain() to wait until every earlier
// parallel step has ended. What one line cannot know without the lines before
// it in other chunks (whether a min-cost flow file's supply line names a node
// a second time) is checked when the chunk's turn comes, before ordered: on a
// clash the chunk is parsed again in turn, so that it stops where one thread
// stops.
//
// There are twice as many chunk slots as threads, so the memory in flight is
// bounded by that many chunks; a line longer than a chunk is read when its
// chunk's turn comes, one such line at a time, so that it costs its length
// once, not once a thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dimacs/ByteSource.h"
#include "dimacs/LineFeed.h"
#include "dimacs/Reader.h"

namespace dimacs {

/// A chunk writer's progress: the bytes of the chunks handed over, told every
/// 16 MiB and at the end of the input, as the one-thread road tells them.
class ChunkProgress {
public:
  explicit ChunkProgress(std::function<void(std::uint64_t)> tell) : report(std::move(tell)) {}
  /// The chunks up to byte end are handed over.
  void reached(std::uint64_t end) {
    if (end - reportedAt < EVERY)
      return;
    reportedAt = end;
    if (report)
      report(end);
  }
  /// The input was read to its end, at byte end.
  void ended(std::uint64_t end) const {
    if (report)
      report(end);
  }

private:
  static constexpr std::uint64_t EVERY = std::uint64_t(1) << 24;
  std::function<void(std::uint64_t)> report;
  std::uint64_t reportedAt = 0;
};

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

/// How the chunked parse ended: as parseSource would have.
typedef ParseResult ChunkedResult;

class ChunkOrder;

namespace detail {

class Pipeline;

// A chunk's place in the pipeline: parsed, waiting for its turn, waiting for
// its parallel step, or free.
struct SlotBase {
  FeedChunk c;
  ChunkInfo info;
  // The node of each supply line parsed out of turn, checked at the chunk's
  // turn; a clash has the chunk parsed again then, in turn (inTurn).
  std::vector<std::uint32_t> supplies;
  bool inTurn = false;
  virtual ~SlotBase();
};

template <class Buffer> struct Slot : SlotBase { Buffer buffer; };

// What the pipeline asks of the caller's types.
class ChunkSteps {
public:
  // A new slot with its buffer (may throw std::bad_alloc).
  virtual SlotBase* newSlot() = 0;
  // Parses lines into the slot's buffer from slot.info.state (both cleared
  // first unless continuing); false at a rejected line.
  virtual bool parse(SlotBase& slot, bool continuing, const LineBlock& lines, const char*& consumed,
                     Rejection& rejection) = 0;
  virtual bool ordered(SlotBase& slot, ChunkOrder& order) = 0;
  virtual void parallel(SlotBase& slot) = 0;
  // The head's deferred problem line, beside the first chunks.
  virtual void applyHead() = 0;

protected:
  ~ChunkSteps() = default;
};

// Slots kept from one parse to the next (the threads are the pool's).
class PoolBase {
public:
  PoolBase();
  ~PoolBase();
  PoolBase(const PoolBase&) = delete;
  PoolBase& operator=(const PoolBase&) = delete;

  std::vector<std::unique_ptr<SlotBase>> slots;
};

// Runs the chunks of feed (startChunks done) through steps on up to threads
// threads; state is the state before the first chunk, and after the last
// handed over on return. headBytes: input bytes the head took.
ParseResult runChunks(LineFeed& feed, State& state, unsigned threads, std::uint64_t headBytes,
                      PoolBase& pool, ChunkSteps& steps);

// The head sink, except that a problem line that gives the graph nodes (the
// head's last line) is only noted: creating the nodes then overlaps with the
// parsing of the first chunks, whose records wait for it. A max-flow file's
// terminal lines, which end its head, wait behind it; any other record of the
// head (an unknown line too) hands the problem line over first, so that the
// sink sees them in order.
template <class HeadSink> struct DeferringSink {
  HeadSink& sink;
  bool deferred = false;
  std::uint32_t nodes = 0;
  std::int64_t arcs = 0;
  // Hands the deferred line (and what waits behind it) to the sink in the
  // form of the grammar that read it.
  void (*apply)(DeferringSink&) = nullptr;
  unsigned char kind = 0;
  std::uint32_t terminals[2] = {0, 0};
  bool isSource[2] = {false, false};
  unsigned waiting = 0;

  // The deferred problem line, once.
  void flush() {
    if (!deferred)
      return;
    deferred = false;
    apply(*this);
  }

  void problem(std::uint32_t n, std::int64_t declared) {
    if (n == 0) {
      sink.problem(n, declared);
      return;
    }
    deferred = true;
    nodes = n;
    arcs = declared;
    apply = [](DeferringSink& d) { d.sink.problem(d.nodes, d.arcs); };
  }
  void arc(std::uint32_t source, std::uint32_t target, bool hasWeight, double weight) {
    sink.arc(source, target, hasWeight, weight);
  }
  void node(std::uint32_t index, double weight, bool hasLabel, std::string_view label) {
    sink.node(index, weight, hasLabel, label);
  }
  void coordinate(std::uint32_t index, double x, double y) { sink.coordinate(index, x, y); }
  void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    flush();
    sink.unknown(token, line, lineNumber);
  }

  // The other problem kinds (ProblemGrammar.h).
  template <class Kind> void problem(Kind problemKind, std::uint32_t n, std::int64_t declared) {
    if (n == 0) {
      sink.problem(problemKind, n, declared);
      return;
    }
    deferred = true;
    kind = static_cast<unsigned char>(problemKind);
    nodes = n;
    arcs = declared;
    waiting = 0;
    apply = [](DeferringSink& d) {
      d.sink.problem(static_cast<Kind>(d.kind), d.nodes, d.arcs);
      for (unsigned k = 0; k < d.waiting; ++k)
        d.sink.terminal(d.terminals[k], d.isSource[k]);
      d.waiting = 0;
    };
  }
  void arc(std::uint32_t source, std::uint32_t target, const double* values) {
    flush();
    sink.arc(source, target, values);
  }
  void terminal(std::uint32_t index, bool source) {
    if (deferred && waiting < 2) {
      terminals[waiting] = index;
      isSource[waiting++] = source;
      return;
    }
    flush();
    sink.terminal(index, source);
  }
  void supply(std::uint32_t index, double value) {
    flush();
    sink.supply(index, value);
  }
  void firstSide(std::uint32_t index) {
    flush();
    sink.firstSide(index);
  }
  void nodeWeight(std::uint32_t index, double weight) {
    flush();
    sink.nodeWeight(index, weight);
  }
};

} // namespace detail

/// Threads and chunk buffers that several chunked parses share, one after
/// the other (the graph file and then the coordinate file): they are made
/// once and released with the pool.
template <class Buffer> class ChunkPool : public detail::PoolBase {
public:
  /// Called on each buffer made, before its first chunk (when set).
  std::function<void(Buffer&)> prepare;
};

/// Lets the ordered step wait for the earlier parallel steps.
class ChunkOrder {
public:
  /// Returns once every parallel step of an earlier chunk has ended (the
  /// calling thread may run waiting ones itself).
  void drain();

private:
  friend class detail::Pipeline;
  detail::Pipeline* pipeline = nullptr;
};

/// Parses the whole of source (open, nothing read from it yet) through
/// grammar on options.threads threads with the outcome of parseSource: the
/// head through headSink on the calling thread, the rest by chunks into
/// Buffers, handed to ordered and parallel as described at the top. state
/// ends as parseSource leaves it. An exception of a step or a sink stops every
/// thread and leaves here. The threads and buffers come from pool, and stay
/// there for the next parse.
template <class Buffer, class Grammar, class HeadSink, class Ordered, class Parallel>
ChunkedResult parseChunked(const Grammar& grammar, ByteSource& source, State& state,
                           HeadSink& headSink, const ChunkOptions& options, ChunkPool<Buffer>& pool,
                           Ordered&& ordered, Parallel&& parallel) {
  LineFeed feed(source);
  detail::DeferringSink<HeadSink> deferring{headSink};
  // The head, line by line, until every later line stands on its own.
  const char* rest = nullptr;
  LineBlock block;
  while (!grammar.standsAlone(state)) {
    if (!feed.next(block)) {
      ChunkedResult r = detail::feedOutcome(feed, state);
      if (r.ok)
        deferring.flush();
      return r;
    }
    const char* p = block.begin;
    bool lastDone = false;
    while (!grammar.standsAlone(state) && (p != block.end || (block.last && !lastDone))) {
      const char* lf =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(block.end - p)));
      const char* const lineEnd = lf != nullptr ? lf : block.end;
      lastDone = lf == nullptr;
      Rejection rejection;
      if (!parseLine(grammar, std::string_view(p, static_cast<std::size_t>(lineEnd - p)), state,
                     deferring, rejection)) {
        // The sink saw the lines before, the problem line among them, as parse() gives them.
        deferring.flush();
        ChunkedResult r;
        r.ok = false;
        r.rejection = std::move(rejection);
        r.bytesRead = detail::positionAfterLine(block, p);
        return r;
      }
      p = lf != nullptr ? lf + 1 : block.end;
    }
    rest = p;
    if (block.last && lastDone) {
      // The head was the whole input.
      deferring.flush();
      ChunkedResult r;
      r.bytesRead = block.offset + static_cast<std::uint64_t>(block.end - block.begin);
      return r;
    }
  }
  const std::uint64_t headBytes =
      rest == nullptr ? 0 : block.offset + static_cast<std::uint64_t>(rest - block.begin);
  feed.startChunks(rest, options.chunkBytes);
  // One set of supplied nodes for the chunks' checks in turn.
  if (!state.supplied)
    state.supplied = std::make_shared<NodeMarks>();

  struct Steps final : detail::ChunkSteps {
    const Grammar& grammar;
    const State start;
    detail::DeferringSink<HeadSink>& head;
    Ordered& orderedStep;
    Parallel& parallelStep;
    ChunkPool<Buffer>& buffers;
    Steps(const Grammar& g, const State& s, detail::DeferringSink<HeadSink>& h, Ordered& o,
          Parallel& p, ChunkPool<Buffer>& b)
        : grammar(g), start(s), head(h), orderedStep(o), parallelStep(p), buffers(b) {}

    detail::SlotBase* newSlot() override {
      std::unique_ptr<detail::Slot<Buffer>> slot(new detail::Slot<Buffer>());
      if (buffers.prepare)
        buffers.prepare(slot->buffer);
      return slot.release();
    }
    bool parse(detail::SlotBase& base, bool continuing, const LineBlock& lines,
               const char*& consumed, Rejection& rejection) override {
      auto& slot = static_cast<detail::Slot<Buffer>&>(base);
      if (!continuing) {
        slot.buffer.clear();
        slot.info = ChunkInfo();
        slot.info.index = slot.c.index;
        slot.info.state = start;
        slot.info.state.line = 0;
        slot.supplies.clear();
        if (!slot.inTurn)
          slot.info.state.deferredSupplies = &slot.supplies;
      }
      return parseLines(grammar, lines.begin, lines.end, lines.last, slot.info.state, slot.buffer,
                        rejection, consumed);
    }
    bool ordered(detail::SlotBase& base, ChunkOrder& order) override {
      auto& slot = static_cast<detail::Slot<Buffer>&>(base);
      return orderedStep(slot.buffer, static_cast<const ChunkInfo&>(slot.info), order);
    }
    void parallel(detail::SlotBase& base) override {
      auto& slot = static_cast<detail::Slot<Buffer>&>(base);
      parallelStep(slot.buffer, static_cast<const ChunkInfo&>(slot.info));
    }
    void applyHead() override { head.flush(); }
  } steps(grammar, state, deferring, ordered, parallel, pool);
  return detail::runChunks(feed, state, options.threads, headBytes, pool, steps);
}

/// parseChunked with the shortest-path grammar.
template <class Buffer, class HeadSink, class Ordered, class Parallel>
ChunkedResult parseChunked(ByteSource& source, State& state, HeadSink& headSink,
                           const ChunkOptions& options, ChunkPool<Buffer>& pool, Ordered&& ordered,
                           Parallel&& parallel) {
  return parseChunked<Buffer>(ShortestPathGrammar(), source, state, headSink, options, pool,
                              std::forward<Ordered>(ordered), std::forward<Parallel>(parallel));
}

/// The same with threads and buffers of its own.
template <class Buffer, class HeadSink, class Ordered, class Parallel>
ChunkedResult parseChunked(ByteSource& source, State& state, HeadSink& headSink,
                           const ChunkOptions& options, Ordered&& ordered, Parallel&& parallel) {
  ChunkPool<Buffer> pool;
  return parseChunked<Buffer>(source, state, headSink, options, pool,
                              std::forward<Ordered>(ordered), std::forward<Parallel>(parallel));
}

/// parseChunked with the two steps of writer (ordered(buffer, info, order)
/// and parallel(buffer, info)), and writer.finish(ok, bytesRead) however it
/// ends: finish(false, 0) when it throws, before the exception goes on.
template <class Buffer, class Grammar, class HeadSink, class Writer>
ChunkedResult parseChunkedInto(const Grammar& grammar, ByteSource& source, State& state,
                               HeadSink& headSink, const ChunkOptions& options,
                               ChunkPool<Buffer>& pool, Writer& writer) {
  ChunkedResult result;
  try {
    result = parseChunked<Buffer>(
        grammar, source, state, headSink, options, pool,
        [&](Buffer& b, const ChunkInfo& info, ChunkOrder& order) {
          return writer.ordered(b, info, order);
        },
        [&](Buffer& b, const ChunkInfo& info) { writer.parallel(b, info); });
  } catch (...) {
    writer.finish(false, 0);
    throw;
  }
  writer.finish(result.ok, result.bytesRead);
  return result;
}

} // namespace dimacs

#endif
