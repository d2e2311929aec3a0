// The library's pool and what runs on it: every slice of a loop runs, a
// throw on a thread reaches the caller, work inside work never waits for a
// thread, threads are used again, sums in blocks and ordered blocks come out
// the same on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dimacs/OrderedBlocks.h>
#include <dimacs/ParallelFor.h>
#include <dimacs/WorkPool.h>

namespace {

// A slice that throws on a thread of its own: the throw reaches the caller
// once every slice has ended, instead of ending the process.
TEST(ParallelFor, AThrowOfASliceOnItsThreadReachesTheCaller) {
  std::vector<int> done(4, 0);
  EXPECT_THROW(dimacs::parallelFor(4000, 4,
                                   [&](unsigned part, std::size_t, std::size_t) {
                                     done[part] = 1;
                                     if (part == 2)
                                       throw std::bad_alloc();
                                   }),
               std::bad_alloc);
  EXPECT_EQ(done, std::vector<int>(4, 1));
}

// The ids each block saw, in the order the blocks were joined.
struct Seen {
  std::vector<unsigned int> firsts;
  std::uint64_t ids = 0, sum = 0;
  void append(const Seen& later) {
    firsts.insert(firsts.end(), later.firsts.begin(), later.firsts.end());
    ids += later.ids;
    sum += later.sum;
  }
};

// Every id once, the blocks joined in id order, whatever the thread count;
// counts of no id, of part of a block and of a block and a bit.
TEST(InBlocks, VisitsEveryIdOnceAndJoinsTheBlocksInOrder) {
  const auto visit = [](Seen& s, unsigned int id) {
    if (s.ids++ == 0)
      s.firsts.push_back(id);
    s.sum += id;
  };
  const unsigned int block = dimacs::IN_BLOCKS_SIZE;
  for (unsigned int count : {0u, 1u, 1000u, block, 3 * block + 7})
    for (unsigned int threads : {0u, 1u, 2u, 7u}) {
      SCOPED_TRACE(::testing::Message() << count << " ids on " << threads << " threads");
      const Seen all = dimacs::inBlocks<Seen>(count, threads, visit);
      std::vector<unsigned int> firsts;
      for (unsigned int first = 0; first < count; first += block)
        firsts.push_back(first);
      EXPECT_EQ(all.firsts, firsts);
      EXPECT_EQ(all.ids, count);
      EXPECT_EQ(all.sum, std::uint64_t(count) * (count == 0 ? 0 : count - 1) / 2);
    }
}

// Runs that wait for each other all start: a caller gets its threads even
// when every thread of the pool is busy (a run that waited for a free one
// would wait here for ever; the test's time limit catches it).
TEST(WorkPool, RunsThatWaitForEachOtherAllStart) {
  std::atomic<unsigned> arrived{0};
  const unsigned runs = dimacs::pool::run(5, [&](unsigned) {
    ++arrived;
    while (arrived.load() < 6) {
    }
    // A loop inside each run, on threads of its own.
    std::atomic<unsigned> slices{0};
    dimacs::parallelFor(100, 4, [&](unsigned, std::size_t, std::size_t) { ++slices; });
    EXPECT_EQ(slices.load(), 4u);
  });
  EXPECT_EQ(runs, 6u);
}

// A second job of the same size starts no thread: the first one's wait.
TEST(WorkPool, ThreadsAreUsedAgain) {
  const auto job = [](unsigned) {};
  // The first job's runs all wait for each other (for 10 s at most), so that
  // none is back among the waiting threads to take the next: four threads.
  std::atomic<unsigned> atWork{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  dimacs::pool::run(4, [&](unsigned) {
    ++atWork;
    while (atWork.load() < 5 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  });
  EXPECT_EQ(atWork.load(), 5u);
  const unsigned threads = dimacs::pool::threadCount();
  EXPECT_GE(threads, 4u);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(dimacs::pool::run(4, job), 5u);
  EXPECT_EQ(dimacs::pool::threadCount(), threads);
}

// What a run on a thread of the pool throws reaches the caller once all
// ended; the caller's own throw comes first.
TEST(WorkPool, AThrowReachesTheCallerOnceEveryRunEnded) {
  std::atomic<unsigned> ended{0};
  const auto throwing = [&](unsigned k) {
    ++ended;
    if (k == 2)
      throw std::runtime_error("run 2");
  };
  EXPECT_THROW(dimacs::pool::run(3, throwing), std::runtime_error);
  EXPECT_EQ(ended.load(), 4u);
  try {
    dimacs::pool::run(2, [](unsigned k) { throw std::runtime_error("run " + std::to_string(k)); });
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "run 0");
  }
}

TEST(WorkPool, AWorkerRunsBesideTheCallerUntilJoined) {
  std::atomic<bool> go{false}, done{false};
  dimacs::pool::Worker w;
  ASSERT_TRUE(w.start([&] {
    while (!go.load()) {
    }
    done = true;
  }));
  EXPECT_TRUE(w.joinable());
  go = true;
  w.join();
  EXPECT_TRUE(done.load());
  EXPECT_FALSE(w.joinable());
  // The destructor waits for the work too.
  std::atomic<int> count{0};
  {
    std::vector<dimacs::pool::Worker> several(3);
    for (dimacs::pool::Worker& each : several)
      ASSERT_TRUE(each.start([&] { ++count; }));
  }
  EXPECT_EQ(count.load(), 3);
}

// Blocks come out in order on any number of threads, whoever makes them (the
// writing thread makes one no worker has taken); a stop from emit ends early,
// and a throw of format reaches the caller.
TEST(FormatInOrder, WritesEveryBlockInOrderOnAnyNumberOfThreads) {
  for (unsigned threads : {0u, 1u, 2u, 7u})
    for (std::size_t blocks : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(300)}) {
      SCOPED_TRACE(::testing::Message() << blocks << " blocks on " << threads << " threads");
      std::string out, expected;
      const auto format = [](std::size_t b, dimacs::Text& text) {
        const std::string line = std::to_string(b) + "\n";
        text.append(line.data(), line.size());
      };
      for (std::size_t b = 0; b < blocks; ++b)
        expected += std::to_string(b) + "\n";
      EXPECT_TRUE(dimacs::formatInOrder(blocks, threads, format, [&](const dimacs::Text& t) {
        out.append(t.data(), t.size());
        return true;
      }));
      EXPECT_EQ(out, expected);
      std::size_t emitted = 0;
      EXPECT_EQ(dimacs::formatInOrder(blocks, threads, format,
                                      [&](const dimacs::Text&) { return ++emitted < 3; }),
                blocks < 3);
      EXPECT_EQ(emitted, std::min<std::size_t>(blocks, 3));
      if (blocks > 1) {
        EXPECT_THROW(dimacs::formatInOrder(
                         blocks, threads,
                         [&](std::size_t b, dimacs::Text& text) {
                           if (b == blocks / 2)
                             throw std::bad_alloc();
                           format(b, text);
                         },
                         [](const dimacs::Text&) { return true; }),
                     std::bad_alloc);
      }
    }
}

} // namespace
