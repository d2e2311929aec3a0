#ifndef DIMACS_PARALLELFOR_H
#define DIMACS_PARALLELFOR_H

// A loop split over threads, and sums of blocks made on threads and joined in
// one order.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <vector>

#include "dimacs/WorkPool.h"

namespace dimacs {

/// Runs body(part, begin, end) over `parts` contiguous slices of [0, count)
/// on the calling thread and up to parts - 1 threads of the pool, each
/// slice once, whichever thread takes it: the outcome never depends on how
/// many threads could be had. What a slice throws (std::bad_alloc) is thrown
/// here once every slice has ended, the first part's first.
template <class Body> void parallelFor(std::size_t count, unsigned parts, const Body& body) {
  parts = std::max(1u, parts);
  if (parts == 1) {
    body(0u, std::size_t(0), count);
    return;
  }
  std::vector<std::exception_ptr> thrown(parts);
  std::atomic<unsigned> next{0};
  pool::run(parts - 1, [&](unsigned) {
    for (unsigned p; (p = next.fetch_add(1, std::memory_order_relaxed)) < parts;) {
      try {
        body(p, count * p / parts, count * (p + 1) / parts);
      } catch (...) {
        thrown[p] = std::current_exception();
      }
    }
  });
  for (const std::exception_ptr& e : thrown)
    if (e)
      std::rethrow_exception(e);
}

/// Ids a block of inBlocks holds: blocks are summed on their own and then in
/// order, so the result does not depend on the number of threads (and a count
/// of one block is summed as by one pass).
constexpr unsigned int IN_BLOCKS_SIZE = 1u << 20;

/// visit(run, id) for the ids 0..count-1 in blocks on up to threads threads,
/// each block into a Run of its own; the runs joined in block order with
/// Run::append(const Run&).
template <class Run, class Visit>
Run inBlocks(unsigned int count, unsigned int threads, const Visit& visit) {
  const unsigned int blocks = count / IN_BLOCKS_SIZE + (count % IN_BLOCKS_SIZE != 0);
  std::vector<Run> runs(blocks);
  parallelFor(blocks, std::min(threads, blocks), [&](unsigned, std::size_t first, std::size_t end) {
    for (std::size_t b = first; b < end; ++b) {
      const unsigned int idEnd =
          b == blocks - 1 ? count : static_cast<unsigned int>(b + 1) * IN_BLOCKS_SIZE;
      for (unsigned int id = static_cast<unsigned int>(b) * IN_BLOCKS_SIZE; id < idEnd; ++id)
        visit(runs[b], id);
    }
  });
  Run all;
  for (const Run& r : runs)
    all.append(r);
  return all;
}

} // namespace dimacs

#endif
