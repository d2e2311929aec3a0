#include <dimacs/OrderedBlocks.h>

#include <dimacs/ParallelFor.h>
#include <dimacs/WorkPool.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

namespace dimacs {

char* Text::room(std::size_t n) {
  if (capacity - used < n) {
    const std::size_t grown = std::max(used + n, capacity * 2);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (used != 0)
      std::memcpy(bigger.get(), bytes.get(), used);
    bytes = std::move(bigger);
    capacity = grown;
  }
  return bytes.get() + used;
}

void Text::append(const char* data, std::size_t n) {
  char* to = room(n);
  std::memcpy(to, data, n);
  used += n;
}

bool formatInOrder(std::size_t blocks, unsigned threads,
                   const std::function<void(std::size_t, Text&)>& format,
                   const std::function<bool(const Text&)>& emit) {
  if (threads <= 1 || blocks <= 1) {
    Text text;
    for (std::size_t b = 0; b < blocks; ++b) {
      text.clear();
      format(b, text);
      if (!emit(text))
        return false;
    }
    return true;
  }
  // A ring of slots: block b is made in slot b % slots once block b - slots is
  // written, so a few blocks a worker are in memory at most.
  const std::size_t slots = 2 * std::size_t(threads);
  struct Slot {
    Text text;
    bool ready = false;
  };
  std::vector<Slot> ring(slots);
  std::mutex lock;
  std::condition_variable madeOne, wroteOne;
  std::size_t next = 0;    // the next block to make
  std::size_t written = 0; // blocks handed to emit
  bool stop = false;
  bool ok = true;
  std::exception_ptr failure;

  // Makes block b (taken under guard, which it releases meanwhile); false
  // when it threw, which stops the others.
  const auto make = [&](std::size_t b, std::unique_lock<std::mutex>& guard) {
    Slot& slot = ring[b % slots];
    guard.unlock();
    try {
      slot.text.clear();
      format(b, slot.text);
    } catch (...) {
      guard.lock();
      if (!failure)
        failure = std::current_exception();
      stop = true;
      madeOne.notify_all();
      wroteOne.notify_all();
      return false;
    }
    guard.lock();
    slot.ready = true;
    madeOne.notify_all();
    return true;
  };
  const auto work = [&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      wroteOne.wait(guard, [&] { return stop || next >= blocks || next < written + slots; });
      if (stop || next >= blocks)
        return;
      if (!make(next++, guard))
        return;
    }
  };
  // The calling thread writes the blocks in order, and makes the next one
  // itself when no worker has taken it: with no worker at all, one after the
  // other.
  const auto write = [&] {
    for (std::size_t b = 0; b < blocks && ok; ++b) {
      Slot& slot = ring[b % slots];
      {
        std::unique_lock<std::mutex> guard(lock);
        madeOne.wait(guard, [&] { return stop || slot.ready || next == b; });
        if (!slot.ready && next == b && !stop && !make(next++, guard))
          break;
        if (!slot.ready)
          break;
      }
      try {
        ok = emit(slot.text);
      } catch (...) {
        const std::lock_guard<std::mutex> guard(lock);
        if (!failure)
          failure = std::current_exception();
        ok = false;
      }
      const std::lock_guard<std::mutex> guard(lock);
      slot.ready = false;
      written = b + 1;
      if (!ok)
        stop = true;
      wroteOne.notify_all();
    }
    const std::lock_guard<std::mutex> guard(lock);
    stop = true;
    wroteOne.notify_all();
  };
  pool::run(threads, [&](unsigned k) {
    if (k == 0)
      write();
    else
      work();
  });
  if (failure)
    std::rethrow_exception(failure);
  return ok;
}

std::size_t firstInParallel(std::size_t count, unsigned threads,
                            const std::function<bool(std::size_t)>& found) {
  const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, count / 4096));
  std::vector<std::size_t> first(parts, count);
  // Every part stops at its own first find, and once an earlier part has one.
  std::atomic<std::size_t> best(count);
  parallelFor(count, static_cast<unsigned>(parts),
              [&](unsigned part, std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                  if ((i & 1023) == 0 && best.load(std::memory_order_relaxed) < begin)
                    return;
                  if (found(i)) {
                    first[part] = i;
                    std::size_t seen = best.load();
                    while (i < seen && !best.compare_exchange_weak(seen, i)) {
                    }
                    return;
                  }
                }
              });
  return *std::min_element(first.begin(), first.end());
}

} // namespace dimacs
