// The machinery of the chunked parse that knows nothing of the grammar or
// the caller's buffers: the slots, the order of hand-over, on threads of the pool.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "dimacs/ChunkedParse.h"
#include "dimacs/Threads.h"
#include "dimacs/WorkPool.h"

namespace dimacs {

namespace detail {

SlotBase::~SlotBase() = default;

PoolBase::PoolBase() = default;

PoolBase::~PoolBase() = default;

namespace {

// A slot's buffer that grew past this many chunks' room (a long line) gives
// its memory back when the slot is free again.
constexpr std::size_t KEPT_ROOM_CHUNKS = 4;

} // namespace

// One chunked parse: the chunks' way from the feed to the caller's steps.
class Pipeline {
public:
  Pipeline(LineFeed& input, const State& begin, std::uint64_t headBytes, ChunkSteps& callerSteps)
      : feed(input), start(begin), linesBefore(begin.line), total(begin.counts),
        steps(callerSteps) {
    result.bytesRead = headBytes;
    order.pipeline = this;
  }

  ParseResult run(unsigned threads, PoolBase& pool, State& state) {
    threads = threadsForAddressSpace(std::max(threads, 1u));
    // Slots are made here, before the threads run: memory mapped while they
    // run holds every thread's page faults. Fewer threads when the memory
    // for their slots cannot be had.
    const std::size_t wanted = 2 * std::size_t(threads);
    std::size_t made = 0;
    try {
      while (pool.slots.size() < wanted)
        pool.slots.emplace_back(steps.newSlot());
      for (; made < wanted; ++made)
        pool.slots[made]->c.text.reserve(feed.chunkRoom());
    } catch (const std::bad_alloc&) {
      made = std::min(made, pool.slots.size());
      if (made == 0)
        throw;
      threads = static_cast<unsigned>(std::max<std::size_t>(1, made / 2));
    }
    for (std::size_t k = 0; k < std::min(made, wanted); ++k)
      freeSlots.push_back(pool.slots[k].get());
    // work() does not throw: what it catches ends the parse and is thrown below.
    result.threadsUsed = dimacs::pool::run(
        threads - 1, [this](unsigned) { work(); }, [this] { applyHead(); });
    for (const std::unique_ptr<SlotBase>& slot : pool.slots)
      slot->c.lent = LentBytes(); // after a throw: the source's memory goes back to it
    if (thrown)
      std::rethrow_exception(thrown);
    state.line = linesBefore;
    state.counts = total;
    if (result.ok)
      result.bytesRead = std::max(result.bytesRead, bytesEnd);
    return result;
  }

  // Runs the waiting parallel steps until none of an earlier chunk runs.
  void drain() {
    std::unique_lock<std::mutex> lock(mutex);
    while (running != 0) {
      if (!stepQueue.empty())
        runStep(lock);
      else
        drained.wait(lock);
    }
  }

private:
  // One waiting parallel step, run with the lock released.
  void runStep(std::unique_lock<std::mutex>& lock) {
    SlotBase* slot = stepQueue.front();
    stepQueue.erase(stepQueue.begin());
    lock.unlock();
    struct Done {
      Pipeline& p;
      SlotBase* slot;
      std::unique_lock<std::mutex>& lock;
      ~Done() {
        if (!lock.owns_lock())
          lock.lock();
        --p.running;
        p.release(*slot);
        // A slot is free: one thread can take a chunk into it.
        p.wake();
        p.drained.notify_all();
      }
    } done{*this, slot, lock};
    steps.parallel(*slot);
  }

  void release(SlotBase& slot) {
    if (slot.c.text.capacity() > KEPT_ROOM_CHUNKS * feed.chunkRoom())
      slot.c.text.release();
    freeSlots.push_back(&slot);
  }

  // Parses lines of the chunk in slot: its own, or continuing, its long line.
  void parseSlot(SlotBase& slot, bool continuing, const LineBlock& lines) {
    FeedChunk& c = slot.c;
    ChunkInfo& info = slot.info;
    Rejection rejection;
    const char* consumed = nullptr;
    const bool ok = steps.parse(slot, continuing, lines, consumed, rejection);
    const char* stopAt = lines.end; // just past the last line handled
    if (!ok) {
      const void* lf = std::memchr(consumed, '\n', static_cast<std::size_t>(lines.end - consumed));
      stopAt = lf != nullptr ? static_cast<const char*>(lf) + 1 : lines.end;
      info.rejected = true;
      info.rejection = std::move(rejection);
    } else if (c.failure != FeedEnd::NONE) {
      info.rejected = true;
      info.rejection.line = info.state.line + 1;
      info.rejection.reason = c.reason;
      info.sourceFailed = c.failure == FeedEnd::READ_FAILED;
    }
    info.added = info.state.counts - start.counts;
    info.bytesEnd = lines.offset + static_cast<std::uint64_t>(stopAt - lines.begin);
    // The records hold copies of what they keep: lent output goes back now,
    // copied first when the chunk may have to be parsed again in its turn.
    if (c.lent.data != nullptr && !slot.supplies.empty() && !continuing)
      c.text.assign(c.lent.data, c.end);
    c.lent = LentBytes();
  }

  // The supply lines of a chunk parsed out of turn, checked in file order
  // against the earlier chunks' and each other: all taken, or on a clash
  // none, and the chunk parsed again in turn, which stops at the second
  // supply line of a node as one thread does.
  void takeSupplies(SlotBase& slot) {
    if (slot.supplies.empty())
      return;
    NodeMarks& marks = *start.supplied;
    const std::vector<std::uint32_t>& nodes = slot.supplies;
    std::size_t taken = 0;
    while (taken < nodes.size() && marks.mark(nodes[taken]))
      ++taken;
    if (taken == nodes.size()) {
      slot.supplies.clear();
      return;
    }
    for (std::size_t k = 0; k < taken; ++k)
      marks.unmark(nodes[k]);
    slot.inTurn = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{slot.inTurn};
    parseSlot(slot, false, ownLines(slot.c));
  }

  static LineBlock ownLines(FeedChunk& c) {
    const char* const text = c.bytes();
    return LineBlock{text + c.begin, text + c.end, c.last, c.offset + c.begin};
  }

  // The ordered step of the chunk whose turn it is; called with the lock
  // held, which the long line and ordered() run without (handing keeps them
  // to one thread).
  void handOver(SlotBase& slot, std::unique_lock<std::mutex>& lock) {
    ChunkInfo& info = slot.info;
    FeedChunk& c = slot.c;
    lock.unlock();
    struct Relock {
      std::unique_lock<std::mutex>& lock;
      ~Relock() {
        if (!lock.owns_lock())
          lock.lock();
      }
    } relock{lock};
    takeSupplies(slot);
    if (c.longLine && !info.rejected) {
      // Read in turn: its supply lines are checked as they come.
      info.state.deferredSupplies = nullptr;
      LineBlock lines;
      feed.finishChunk(c, lines);
      parseSlot(slot, true, lines);
      if (lines.last)
        c.last = true;
      feed.releaseLongLine();
      lock.lock();
      ++feedGeneration; // a stream waiting for the long line goes on
      changed.notify_all();
      lock.unlock();
    }
    info.firstLine = linesBefore;
    if (info.rejected)
      info.rejection.line += linesBefore;
    linesBefore += info.state.line;
    total += info.added;
    const bool go = steps.ordered(slot, order);
    lock.lock();
    bytesEnd = std::max(bytesEnd, info.bytesEnd);
    if (info.rejected || !go) {
      stop = true;
      result.ok = false;
      result.rejection = info.rejection;
      result.sourceFailed = info.sourceFailed;
      result.bytesRead = c.failure != FeedEnd::NONE ? c.failedAt : info.bytesEnd;
    } else if (c.last) {
      stop = true; // the input ends with this chunk
    }
    ++turn;
    ++running;
    stepQueue.push_back(&slot);
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex);
    try {
      for (;;) {
        if (thrown)
          return;
        if (!stepQueue.empty()) {
          runStep(lock);
          continue;
        }
        if (!stop && !handing && headDone) {
          const auto next = std::find_if(ready.begin(), ready.end(),
                                         [this](SlotBase* s) { return s->c.index == turn; });
          if (next != ready.end()) {
            SlotBase* slot = *next;
            ready.erase(next);
            handing = true;
            struct Handing {
              bool& flag;
              ~Handing() { flag = false; }
            } handingDone{handing};
            handOver(*slot, lock);
            // A step waits and the next chunk may be ready: this thread
            // takes one, another the other.
            wake();
            continue;
          }
        }
        if (!stop && !fed && !freeSlots.empty() && feedGeneration != blockedAt) {
          SlotBase* slot = freeSlots.back();
          freeSlots.pop_back();
          const std::uint64_t generation = feedGeneration;
          lock.unlock();
          LineFeed::Take took;
          try {
            took = feed.nextChunk(slot->c);
            if (took == LineFeed::Take::CHUNK)
              parseSlot(*slot, false, ownLines(slot->c));
          } catch (...) {
            lock.lock();
            freeSlots.push_back(slot);
            throw;
          }
          lock.lock();
          if (took == LineFeed::Take::CHUNK) {
            // Handed over by this thread next, or by the one handing now,
            // which wakes another when it is done; a waiting step comes
            // first here, so another thread may hand it over meanwhile.
            ready.push_back(slot);
            if (!stepQueue.empty())
              changed.notify_one();
          } else {
            freeSlots.push_back(slot);
            if (took == LineFeed::Take::NONE_LEFT)
              fed = true;
            else if (feedGeneration == generation)
              blockedAt = generation; // until the long line is read
            changed.notify_all();
          }
          continue;
        }
        // Done when nothing is left to parse or hand over and no step waits.
        if ((stop || (fed && ready.empty())) && stepQueue.empty() && !handing)
          return;
        changed.wait(lock);
      }
    } catch (...) {
      if (!lock.owns_lock())
        lock.lock();
      if (!thrown)
        thrown = std::current_exception();
      stop = true;
      changed.notify_all();
    }
  }

  // One waiting thread for new work, every one once nothing is left to
  // hand over (they end then): a wake-up of every thread at every chunk
  // kept them taking turns at the lock instead of parsing.
  void wake() {
    if (stop || fed || thrown)
      changed.notify_all();
    else
      changed.notify_one();
  }

  // The head's problem line, applied on the calling thread while the others parse.
  void applyHead() {
    try {
      steps.applyHead();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      thrown = std::current_exception();
      stop = true;
    }
    std::lock_guard<std::mutex> lock(mutex);
    headDone = true;
    changed.notify_all();
  }

  LineFeed& feed;
  const State start;
  std::uint64_t linesBefore;
  Counts total;
  ChunkSteps& steps;
  ChunkOrder order;
  ParseResult result;
  std::uint64_t bytesEnd = 0;

  std::mutex mutex;                // all below
  std::condition_variable changed; // work for the threads, or the end
  std::condition_variable drained; // a parallel step ended: drain() waits for it
  std::vector<SlotBase*> freeSlots, ready, stepQueue;
  std::uint64_t turn = 0; // the next chunk to hand over
  unsigned running = 0;   // parallel steps waiting or running
  bool stop = false;      // no chunk is handed over any more
  bool headDone = false;  // the head's problem line is applied
  bool fed = false;       // the feed has no chunk left
  bool handing = false;   // a thread is in the ordered step
  std::uint64_t feedGeneration = 0, blockedAt = ~std::uint64_t(0);
  std::exception_ptr thrown;
};

ParseResult runChunks(LineFeed& feed, State& state, unsigned threads, std::uint64_t headBytes,
                      PoolBase& pool, ChunkSteps& steps) {
  Pipeline pipeline(feed, state, headBytes, steps);
  return pipeline.run(threads, pool, state);
}

} // namespace detail

void ChunkOrder::drain() {
  // Steps called on one thread, outside a pipeline, have nothing to wait for.
  if (pipeline != nullptr)
    pipeline->drain();
}

} // namespace dimacs
