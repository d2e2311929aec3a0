// The library's loop over threads: every slice runs, a slice's throw reaches
// the caller, and sums in blocks come out the same on any number of threads.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include <dimacs/ParallelFor.h>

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

} // namespace
