#ifndef DIMACS_WORKPOOL_H
#define DIMACS_WORKPOOL_H

// The threads every parallel part of the format library runs on: the chunked
// parse, the pieces decompressed on threads, the sink's compressors, the
// ordered blocks of an export and the loops of parallelFor. A thread whose
// work is done waits for the next instead of ending, so a process starts each
// of its threads once (fifteen take some milliseconds, as long as parsing
// several megabytes).
//
// Work never waits in a queue: it goes to a waiting thread, or to a new one
// when none waits. Work that waits for other work (a parse for its
// decompressing workers, a loop inside a parallel step) therefore cannot be
// held up behind it, and a caller gets the threads it asks for, as when each
// started its own.

#include <functional>
#include <memory>

namespace dimacs {
namespace pool {

/// Runs job(0) on the calling thread and job(1) .. job(extra) on threads of
/// the pool, and returns once every one has returned, with the number of runs
/// (fewer when threads cannot be had: the work must not depend on how many
/// run). first() runs on the calling thread before its own job, while the
/// others start. What a job throws is thrown here once all have returned
/// (the caller's first, else the lowest run's).
unsigned run(unsigned extra, const std::function<void(unsigned)>& job,
             const std::function<void()>& first = std::function<void()>());

/// Work of its own beside the caller (a splitter, a compressor, a relay) on
/// a thread of the pool, for as long as it lasts; join() waits for it, and so
/// does the destructor.
class Worker {
public:
  Worker();
  ~Worker();
  Worker(Worker&& other) noexcept;
  Worker& operator=(Worker&& other) noexcept; ///< joins the work held first
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  /// False when no thread could be had (the work is not run). work must not
  /// throw.
  bool start(std::function<void()> work);
  bool joinable() const { return done != nullptr; }
  void join();

  struct Done;

private:
  std::shared_ptr<Done> done;
};

/// Threads of the pool, waiting or at work (for tests).
unsigned threadCount();

} // namespace pool
} // namespace dimacs

#endif
