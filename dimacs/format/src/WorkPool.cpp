#include "dimacs/WorkPool.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace dimacs {
namespace pool {

namespace {

// One thread of the pool: the work handed to it, what tells its end, and
// its own wake-up, so that handing work to one thread wakes no other.
struct Seat {
  std::condition_variable wake;
  std::function<void()> work, then;
};

class Pool {
public:
  // Hands work to a waiting thread, or a new one; false when no thread can
  // be had. then() runs once the thread waits again (under the pool's lock),
  // so that work that follows the end it tells finds the thread waiting.
  bool give(std::function<void()>& work, std::function<void()>& then) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!waiting.empty()) {
        Seat* seat = waiting.back();
        waiting.pop_back();
        seat->work = std::move(work);
        seat->then = std::move(then);
        seat->wake.notify_one();
        return true;
      }
    }
    // Made under the lock, so that a failure takes back the seat it made.
    std::lock_guard<std::mutex> lock(mutex);
    try {
      std::unique_ptr<Seat> fresh(new Seat());
      seats.push_back(std::move(fresh));
      // Room for every seat: a thread going back to wait never allocates.
      waiting.reserve(seats.size());
    } catch (const std::bad_alloc&) {
      if (seats.size() > waiting.capacity())
        seats.pop_back();
      return false;
    }
    Seat* const seat = seats.back().get();
    seat->work = std::move(work);
    seat->then = std::move(then);
    try {
      // Never joined: the pool lasts as long as the process.
      std::thread([this, seat] { serve(*seat); }).detach();
      return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    work = std::move(seat->work);
    then = std::move(seat->then);
    seats.pop_back();
    return false;
  }

  unsigned count() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<unsigned>(seats.size());
  }

private:
  void serve(Seat& seat) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      seat.wake.wait(lock, [&seat] { return static_cast<bool>(seat.work); });
      std::function<void()> work = std::move(seat.work);
      seat.work = nullptr;
      lock.unlock();
      work();
      work = nullptr; // what it holds goes before the thread waits again
      lock.lock();
      waiting.push_back(&seat);
      const std::function<void()> then = std::move(seat.then);
      seat.then = nullptr;
      then();
    }
  }

  std::mutex mutex; // all below
  std::vector<std::unique_ptr<Seat>> seats;
  std::vector<Seat*> waiting;
};

// Never destroyed: its threads may still wait at exit, and a library that
// holds it is never unloaded.
Pool& thePool() {
  static Pool* const POOL = new Pool();
  return *POOL;
}

} // namespace

struct Worker::Done {
  std::mutex mutex;
  std::condition_variable changed;
  bool over = false;
};

Worker::Worker() = default;

Worker::~Worker() {
  join();
}

Worker::Worker(Worker&& other) noexcept : done(std::move(other.done)) {}

Worker& Worker::operator=(Worker&& other) noexcept {
  if (this != &other) {
    join();
    done = std::move(other.done);
  }
  return *this;
}

bool Worker::start(std::function<void()> work) {
  join();
  std::shared_ptr<Done> d;
  std::function<void()> then;
  try {
    d = std::make_shared<Done>();
    then = [d] {
      std::lock_guard<std::mutex> lock(d->mutex);
      d->over = true;
      d->changed.notify_all();
    };
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!thePool().give(work, then))
    return false;
  done = std::move(d);
  return true;
}

void Worker::join() {
  if (!done)
    return;
  {
    std::unique_lock<std::mutex> lock(done->mutex);
    done->changed.wait(lock, [this] { return done->over; });
  }
  done.reset();
}

unsigned run(unsigned extra, const std::function<void(unsigned)>& job,
             const std::function<void()>& first) {
  struct Runs {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned started = 0, ended = 0;
    std::vector<std::exception_ptr> thrown;
  } runs;
  try {
    runs.thrown.resize(std::size_t(extra) + 1);
  } catch (const std::bad_alloc&) {
    extra = 0;
    runs.thrown.resize(1);
  }
  for (unsigned k = 1; k <= extra; ++k) {
    std::function<void()> task, then;
    try {
      task = [&runs, &job, k] {
        try {
          job(k);
        } catch (...) {
          runs.thrown[k] = std::current_exception();
        }
      };
      then = [&runs] {
        std::lock_guard<std::mutex> lock(runs.mutex);
        ++runs.ended;
        runs.changed.notify_all();
      };
    } catch (const std::bad_alloc&) {
      break;
    }
    {
      std::lock_guard<std::mutex> lock(runs.mutex);
      ++runs.started;
    }
    if (!thePool().give(task, then)) {
      std::lock_guard<std::mutex> lock(runs.mutex);
      --runs.started;
      break; // fewer threads, the same outcome
    }
  }
  try {
    if (first)
      first();
    job(0);
  } catch (...) {
    runs.thrown[0] = std::current_exception();
  }
  unsigned started = 0;
  {
    std::unique_lock<std::mutex> lock(runs.mutex);
    runs.changed.wait(lock, [&runs] { return runs.ended == runs.started; });
    started = runs.started;
  }
  for (const std::exception_ptr& e : runs.thrown)
    if (e)
      std::rethrow_exception(e);
  return started + 1;
}

unsigned threadCount() {
  return thePool().count();
}

} // namespace pool
} // namespace dimacs
