#ifndef DIMACS_SRC_WORKERTEAM_H
#define DIMACS_SRC_WORKERTEAM_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace dimacs {
namespace detail {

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
  unsigned run(unsigned extra, const std::function<void()>& job,
               const std::function<void()>& first) {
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
        } catch (const std::bad_alloc&) {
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
      bool started = true;
      try {
        threads.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        started = false;
      } catch (const std::bad_alloc&) {
        started = false; // the list could not grow
      }
      if (!started) {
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
} // namespace dimacs

#endif
