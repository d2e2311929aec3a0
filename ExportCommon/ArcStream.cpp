/*
 * Marks which arcs survive the removal of self-loops and parallel arcs, and gathers arcs into
 * sorted per-node lists, one range of nodes at a time. KeptArcs::open reads the rules and clears a
 * bit for each dropped arc; InDegrees::count then counts the listings at each node, planInChunks
 * cuts the nodes into ranges at block borders, and gatherIn or gatherLists fills one range per
 * scan of the arcs. Counting and gathering must use the same KeptArcs and the same ListedAt,
 * because the counts fix where each list lies. Threads share bit words, counters and cursors
 * through atomic operations, and the final sort of each list makes the result independent of which
 * thread placed an entry.
 */
#include "ArcStream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <orvane/DataSet.h>
#include <orvane/DoubleProperty.h>

#include <dimacs/OrderedBlocks.h>
#include <dimacs/WorkPool.h>

namespace exportcommon {

namespace {

// Relaxed order is enough because the counters carry no other data between threads; just their
// sums matter.
std::uint32_t fetchAdd(std::uint32_t& counter) {
  return __atomic_fetch_add(&counter, 1, __ATOMIC_RELAXED);
}

// Whether weight a is less than b, a NaN being less than nothing and more than anything else.
bool lessWeight(double a, double b) {
  // Two NaNs compare false both ways, so a group whose weights are all NaN keeps its first arc.
  return !std::isnan(a) && (std::isnan(b) || a < b);
}

using Entry = Adjacency::Entry;

// The arc number breaks ties between parallel arcs. std::sort is not stable, so without it their
// order, and with it the FIRST and LAST rules, would be left to chance.
bool entryBefore(const Entry& a, const Entry& b) {
  return a.node != b.node ? a.node < b.node : a.arc < b.arc;
}

// Calls listed(u, other) for each node u that lists arc k by at.
template <typename Listed>
void eachListing(const ArcView& view, ListedAt at, std::size_t k, const Listed& listed) {
  const std::uint32_t s = view.from(k), t = view.to(k);
  // Counting and gathering both come through here, so they agree on how often an arc is listed.
  // With BOTH, a self-loop at u calls listed(u, u) twice and takes two entries.
  switch (at) {
  case ListedAt::SOURCE:
    listed(s, t);
    break;
  case ListedAt::TARGET:
    listed(t, s);
    break;
  case ListedAt::BOTH:
    listed(s, t);
    listed(t, s);
    break;
  case ListedAt::SMALLER:
    listed(std::min(s, t), std::max(s, t));
    break;
  }
}

// Sizes a chunk's array to n: the last chunk's is kept when it has the room,
// else it goes first, so that two chunks' arrays are never held at once.
template <class Vector> void sizeForChunk(Vector& v, std::size_t n) {
  if (v.capacity() < n)
    v = {};
  v.resize(n);
}

// start[i] set to the end of node first + i's entries (i < count), and
// start[count] to their total: the cursors a placement steps back.
void cursorsAtEnds(const InDegrees& degrees, std::size_t first, std::size_t count, unsigned threads,
                   NodeCounts& start) {
  // first must be a multiple of BLOCK, since the prefix sums exist only at block borders.
  // Positions are relative to origin, the listings before this chunk, which lets them fit 32 bits
  // even when the whole graph's do not.
  const std::size_t firstBlock = first / InDegrees::BLOCK;
  const std::uint64_t origin = degrees.beforeBlock(firstBlock);
  // A chunk is at least a block of nodes: one whose ends pass 32 bits
  // cannot be indexed so.
  if (degrees.beforeBlock((first + count + InDegrees::BLOCK - 1) / InDegrees::BLOCK) - origin >
      UINT32_MAX)
    throw std::length_error("more than 4294967295 arc ends in one block of nodes");
  // Each block starts from its own prefix sum, so the blocks can be filled in any order. Counts 2,
  // 0, 3 give ends 2, 2, 5; once every entry has stepped its cursor back they read 0, 2, 2, which
  // are the beginnings.
  eachBlock((count + InDegrees::BLOCK - 1) / InDegrees::BLOCK, threads, [&](std::size_t b) {
    std::uint64_t at = degrees.beforeBlock(firstBlock + b) - origin;
    for (std::size_t i = b * InDegrees::BLOCK; i < std::min(count, (b + 1) * InDegrees::BLOCK);
         ++i) {
      at += degrees.of(first + i);
      start[i] = static_cast<std::uint32_t>(at);
    }
  });
  // No placement steps this last cursor, so it remains the end of the last node's list. An empty
  // range gets a total of 0.
  start[count] = count > 0 ? start[count - 1] : 0;
}

} // namespace

bool KeptArcs::open(ArcView& view, unsigned threads) {
  // Used only by markGroups when the arcs are out of order and have to be gathered.
  budget = chunkBudget(view.dataSet, UNGROUPED_CHUNK_BYTES);
  ovn::DataSet* d = view.dataSet;
  if (d != nullptr && d->exist(keys::DROP_SELF_LOOPS) &&
      !d->get<bool>(keys::DROP_SELF_LOOPS, dropSelfLoops))
    return view.fail(std::string("Parameter \"") + keys::DROP_SELF_LOOPS + "\" must be a bool.");
  // An absent or empty parameter leaves text empty and the rule at KEEP_ALL; other unknown words
  // are refused.
  std::string text;
  if (!view.textParameter(keys::PARALLEL_ARCS, text))
    return false;
  if (text == "first")
    rule = ParallelRule::FIRST;
  else if (text == "last")
    rule = ParallelRule::LAST;
  else if (text == "least")
    rule = ParallelRule::LEAST;
  else if (!text.empty())
    return view.fail("\"" + text + "\" in \"" + keys::PARALLEL_ARCS +
                     "\": give first, last or least.");
  const std::size_t m = view.edgeCount;
  // With nothing to clean, bits stays empty, which kept and keptIn read as all arcs kept.
  if ((dropSelfLoops || rule != ParallelRule::KEEP_ALL) && m > 0) {
    // All arcs start as kept. For 130 arcs this makes 3 words, and the 62 spare bits of the last
    // one stay set, so counting has to mask them out.
    bits.assign((m + 63) / 64, ~std::uint64_t(0));
    if (rule == ParallelRule::KEEP_ALL) {
      std::mutex lock;
      inParts(m, threads, [&](std::size_t begin, std::size_t end) {
        std::uint64_t loops = 0;
        for (std::size_t k = begin; k < end; ++k)
          if (view.from(k) == view.to(k)) {
            // Two parts may meet inside one 64-bit word, so the bit is cleared atomically; a plain
            // read and write could bring back a bit another thread has just cleared.
            __atomic_fetch_and(&bits[k >> 6], ~(std::uint64_t(1) << (k & 63)), __ATOMIC_RELAXED);
            ++loops;
          }
        // Each part counts on its own and takes the lock once, rather than for each loop found.
        const std::lock_guard<std::mutex> hold(lock);
        droppedSelfLoops += loops;
      });
    } else {
      markGroups(view, threads, view.undirected);
    }
  }
  if (d != nullptr) {
    // Written even when nothing was cleaned, so that the counts then read 0.
    d->set<unsigned long long>(keys::DROPPED_SELF_LOOPS, droppedSelfLoops);
    d->set<unsigned long long>(keys::DROPPED_PARALLEL_ARCS, droppedParallelArcs);
  }
  return true;
}

// Splits the arcs into groups by key, orders each group by other end and arc, and lets apply clear
// the bits of the arcs that go. Arcs already in key order are read in place; otherwise the groups
// are gathered a chunk of nodes at a time. Both ways end in the same apply, so they keep the same
// arcs.
void KeptArcs::markGroups(const ArcView& view, unsigned threads, bool undirected) {
  const std::size_t n = view.nodeCount, m = view.edgeCount;
  // An undirected edge is taken from its smaller end to its larger one.
  const auto key = [&](std::size_t k) {
    return undirected ? std::min(view.from(k), view.to(k)) : view.from(k);
  };
  const auto other = [&](std::size_t k) {
    return undirected ? std::max(view.from(k), view.to(k)) : view.to(k);
  };
  // Without a double property of this name each weight counts as 0, and LEAST then keeps the first
  // arc of a set.
  const auto* weights =
      dynamic_cast<const ovn::DoubleProperty*>(view.graph.findProperty("weights"));
  const auto weight = [&](std::uint32_t k) {
    return weights != nullptr ? weights->getEdgeValue(view.edgeAt(k)) : 0.0;
  };
  std::mutex lock;
  // One group's arcs, in (other end, arc) order: the rules applied.
  const auto apply = [&](std::uint32_t u, const Entry* group, std::size_t size,
                         std::uint64_t& loops, std::uint64_t& parallel) {
    const auto drop = [&](std::uint32_t k) {
      __atomic_fetch_and(&bits[k >> 6], ~(std::uint64_t(1) << (k & 63)), __ATOMIC_RELAXED);
    };
    // Each turn handles the run i..j-1 of arcs with the same two ends, which are adjacent only
    // because the group is sorted by other end.
    for (std::size_t i = 0; i < size;) {
      std::size_t j = i + 1;
      while (j < size && group[j].node == group[i].node)
        ++j;
      // A run of self-loops goes as a whole and counts under loops alone, so no arc is counted
      // twice.
      if (dropSelfLoops && group[i].node == u) {
        for (std::size_t t = i; t < j; ++t)
          drop(group[t].arc);
        loops += j - i;
      } else if (j - i > 1) {
        // The run is in arc order, so its start is the first arc and j - 1 the last. For LEAST,
        // arcs 4, 7 and 9 with weights 3, 1 and 1 keep arc 7: the strict comparison leaves the tie
        // with the earlier one, and parallel grows by 2.
        std::size_t stays = i;
        if (rule == ParallelRule::LAST)
          stays = j - 1;
        else if (rule == ParallelRule::LEAST)
          for (std::size_t t = i + 1; t < j; ++t)
            if (lessWeight(weight(group[t].arc), weight(group[stays].arc)))
              stays = t;
        for (std::size_t t = i; t < j; ++t)
          if (t != stays)
            drop(group[t].arc);
        parallel += j - i - 1;
      }
      i = j;
    }
  };
  const auto add = [&](std::uint64_t loops, std::uint64_t parallel) {
    const std::lock_guard<std::mutex> hold(lock);
    droppedSelfLoops += loops;
    droppedParallelArcs += parallel;
  };
  // Compares each other end with those before it, which is cheap for a short group. The range may
  // hold at most 16 arcs, the size of seen; the caller tests that first. Ends 5, 8, 5 return true
  // at the third.
  const auto repeatsOrLoops = [&](std::size_t begin, std::size_t end, std::uint32_t u) {
    std::uint32_t seen[16];
    for (std::size_t k = begin; k < end; ++k) {
      const std::uint32_t o = other(k);
      if (dropSelfLoops && o == u)
        return true;
      for (std::size_t j = 0; j < k - begin; ++j)
        if (seen[j] == o)
          return true;
      seen[k - begin] = o;
    }
    return false;
  };
  // The order tested is that of key, not of the source: for undirected graphs it is the smaller
  // end that must not decrease.
  const bool grouped = m < 2 || firstWhere(m - 1, threads, [&](std::size_t k) {
                                  return key(k) > key(k + 1);
                                }) == m - 1;
  // For an undirected graph the answer concerns smaller ends, so sourceOrder stays at -1 and
  // groupedBySource looks for itself.
  if (!undirected)
    sourceOrder = grouped ? 1 : 0;
  if (grouped) {
    // Each part takes the groups that start in it, the last one to its end.
    inParts(m, threads, [&](std::size_t begin, std::size_t end) {
      std::vector<Entry> group;
      std::uint64_t loops = 0, parallel = 0;
      std::size_t s = begin;
      // Skips the rest of a group begun in an earlier part. If arcs 98 to 102 share a key and this
      // part begins at 100, it starts at 103, while the earlier part reads on past its own end to
      // finish the group.
      while (s > 0 && s < end && key(s) == key(s - 1))
        ++s;
      while (s < end) {
        const std::uint32_t u = key(s);
        std::size_t g = s;
        while (g < m && key(g) == u)
          ++g;
        // A node's few arcs as a rule: when none repeats another's other end
        // and none is a self-loop to drop, every one stays, unsorted.
        if (g - s <= 16 && !repeatsOrLoops(s, g, u)) {
          s = g;
          continue;
        }
        group.clear();
        for (std::size_t k = s; k < g; ++k)
          group.push_back({other(k), static_cast<std::uint32_t>(k)});
        // Brings equal other ends together in arc order, as apply requires.
        std::sort(group.begin(), group.end(), entryBefore);
        apply(u, group.data(), group.size(), loops, parallel);
        s = g;
      }
      add(loops, parallel);
    });
    return;
  }
  // Else the groups of a chunk of nodes gathered at a time, within the budget.
  const KeptArcs all;
  // The KeptArcs named all has no bits and thus keeps every arc, so the lists do not depend on the
  // bits being cleared chunk by chunk. SMALLER lists an undirected edge once, at the same end that
  // key picks.
  const ListedAt at = undirected ? ListedAt::SMALLER : ListedAt::SOURCE;
  InDegrees degrees;
  degrees.count(view, all, threads, at);
  const std::vector<std::size_t> bounds = planInChunks(degrees, n, budget, sizeof(Entry));
  ListChunk chunk;
  // Each chunk costs a full scan of the arcs, so a smaller budget means more scans.
  for (std::size_t c = 0; c + 1 < bounds.size(); ++c) {
    gatherLists(view, all, degrees, at, bounds[c], bounds[c + 1], threads, chunk);
    // Parts are numbered from 0 within the chunk, hence bounds[c] is added back. A node's whole
    // list falls to one part, so no group is split between threads.
    inParts(bounds[c + 1] - bounds[c], threads, [&](std::size_t begin, std::size_t end) {
      std::uint64_t loops = 0, parallel = 0;
      for (std::size_t u = bounds[c] + begin; u < bounds[c] + end; ++u)
        apply(static_cast<std::uint32_t>(u), chunk.begin(u),
              static_cast<std::size_t>(chunk.end(u) - chunk.begin(u)), loops, parallel);
      add(loops, parallel);
    });
  }
}

std::size_t KeptArcs::keptIn(std::size_t begin, std::size_t end) const {
  if (bits.empty() || begin >= end)
    return end > begin ? end - begin : 0;
  // Whole words between the ends' partial ones.
  const std::size_t first = begin >> 6, last = (end - 1) >> 6;
  const auto ones = [](std::uint64_t w) {
    return static_cast<std::size_t>(__builtin_popcountll(w));
  };
  // For begin 60 and end 130, head leaves bits 60 to 63 of word 0, tail leaves bits 0 and 1 of
  // word 2, and word 1 counts whole: 4 + 2 + 64 = 70 when nothing is dropped.
  const std::uint64_t head = ~std::uint64_t(0) << (begin & 63);
  // Working from end - 1 keeps the shift within 0 to 63; a shift by 64 would be undefined.
  const std::uint64_t tail = ~std::uint64_t(0) >> (63 - ((end - 1) & 63));
  // A range inside one word needs both masks at once, or its bits would be counted twice.
  if (first == last)
    return ones(bits[first] & head & tail);
  std::size_t count = ones(bits[first] & head) + ones(bits[last] & tail);
  for (std::size_t w = first + 1; w < last; ++w)
    count += ones(bits[w]);
  return count;
}

bool KeptArcs::groupedBySource(const ArcView& view, unsigned threads) const {
  // The remembered answer belongs to the view given to open, so view must be that same one.
  return sourceOrder >= 0 ? sourceOrder == 1 : exportcommon::groupedBySource(view, threads);
}

void eachBlock(std::size_t blocks, unsigned threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  FirstFailure failure;
  // A failed block stops the others from taking more.
  const auto run = [&] {
    failure.run([&] {
      for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
        try {
          work(b);
        } catch (...) {
          // Moves the counter to the end, so later fetches find no block; blocks already taken
          // still run on.
          next = blocks;
          throw;
        }
      }
    });
  };
  // Eight threads and three blocks give 2. With no blocks nothing is subtracted, as the unsigned 0
  // would wrap.
  const std::size_t helpers =
      std::min<std::size_t>(std::max(threads, 1u), blocks) - (blocks > 0 ? 1 : 0);
  dimacs::pool::run(static_cast<unsigned>(helpers), [&run](unsigned) { run(); });
  failure.rethrow();
}

bool groupedBySource(const ArcView& view, unsigned threads) {
  const std::size_t m = view.edgeCount;
  // Fewer than two arcs are in order by definition, and testing that first keeps m - 1 from
  // wrapping when there are none.
  return m < 2 || firstWhere(m - 1, threads, [&](std::size_t k) {
                    return view.from(k) > view.from(k + 1);
                  }) == m - 1;
}

// Binary search for the lower bound. With sources 0, 0, 2, 2, node 1 gives 2, where its arcs would
// stand, and node 3 gives 4, the arc count.
std::size_t firstArcFrom(const ArcView& view, std::uint32_t u) {
  std::size_t low = 0, high = view.edgeCount;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (view.from(mid) < u)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// k must be the first arc of u. The result can then serve as k for node u + 1, which allows one
// walk over all nodes; a node without arcs gives an empty list and returns k unchanged.
std::size_t outEntries(const ArcView& view, const KeptArcs& kept, std::uint32_t u, std::size_t k,
                       std::vector<Adjacency::Entry>& into) {
  into.clear();
  const std::size_t m = view.edgeCount;
  for (; k < m && view.from(k) == u; ++k)
    if (kept.kept(k))
      into.push_back({view.to(k), static_cast<std::uint32_t>(k)});
  const auto before = [](const Adjacency::Entry& a, const Adjacency::Entry& b) {
    return a.node != b.node ? a.node < b.node : a.arc < b.arc;
  };
  // Few arcs a node as a rule: sorted by insertion then.
  if (into.size() > 32) {
    std::sort(into.begin(), into.end(), before);
  } else {
    for (std::size_t i = 1; i < into.size(); ++i)
      for (std::size_t j = i; j > 0 && before(into[j], into[j - 1]); --j)
        std::swap(into[j], into[j - 1]);
  }
  return k;
}

std::size_t chunkBudget(const ovn::DataSet* data, std::size_t fallback) {
  unsigned int bytes = 0;
  // A zero is treated as unset, which also matters to planInChunks, as it divides by the budget.
  if (data == nullptr || !data->get<unsigned int>(keys::CHUNK_BYTES, bytes) || bytes == 0)
    return fallback;
  return bytes;
}

// Counts in a byte per node that stops at 255, then scans the arcs a second time only if some node
// reached 255, to count those nodes in full. Block sums follow, so cursorsAtEnds can start at any
// block.
void InDegrees::count(const ArcView& view, const KeptArcs& kept, unsigned threads, ListedAt at) {
  const std::size_t n = view.nodeCount, m = view.edgeCount;
  small.assign(n, 0);
  big.clear();
  inParts(m, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      if (!kept.kept(k))
        continue;
      eachListing(view, at, k, [&](std::uint32_t u, std::uint32_t) {
        std::uint8_t& c = small[u];
        std::uint8_t seen = __atomic_load_n(&c, __ATOMIC_RELAXED);
        // A failed exchange reloads seen, so the loop retries with the current count and stops at
        // 255 instead of wrapping to 0.
        while (seen < 255 && !__atomic_compare_exchange_n(&c, &seen, std::uint8_t(seen + 1), true,
                                                          __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
        }
      });
    }
  });
  // Ascending v leaves big sorted by node, as the binary searches need. A node with exactly 255
  // arcs also goes in, since that byte value means the count is in big.
  for (std::size_t v = 0; v < n; ++v)
    if (small[v] == 255)
      big.emplace_back(static_cast<std::uint32_t>(v), 0);
  if (!big.empty())
    inParts(m, threads, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        if (!kept.kept(k))
          continue;
        eachListing(view, at, k, [&](std::uint32_t u, std::uint32_t) {
          if (small[u] != 255)
            return;
          const auto found = std::lower_bound(big.begin(), big.end(), std::make_pair(u, 0u));
          fetchAdd(found->second);
        });
      }
    });
  const std::size_t blocks = (n + BLOCK - 1) / BLOCK;
  blockStart.assign(blocks + 1, 0);
  eachBlock(blocks, threads, [&](std::size_t b) {
    std::uint64_t sum = 0;
    for (std::size_t v = b * BLOCK; v < std::min(n, (b + 1) * BLOCK); ++v)
      sum += of(v);
    blockStart[b + 1] = sum;
  });
  // Turns the sums per block into sums of all blocks before: 10, 0, 7 become 0, 10, 10, 17, the
  // last being the total.
  for (std::size_t b = 0; b < blocks; ++b)
    blockStart[b + 1] += blockStart[b];
}

// Valid only for a node whose byte is 255, as others have no entry. The pair (v, 0) sorts no later
// than the stored (v, count), so the search lands on it.
std::uint32_t InDegrees::large(std::size_t v) const {
  return std::lower_bound(big.begin(), big.end(), std::make_pair(static_cast<std::uint32_t>(v), 0u))
      ->second;
}

void InDegrees::release() {
  small = {};
  big = {};
  blockStart = {};
}

std::vector<std::size_t> planInChunks(const InDegrees& degrees, std::size_t n, std::size_t budget,
                                      std::size_t entryBytes) {
  // As many chunks as the budget needs, of about the same size each.
  const std::size_t all = 4 * n + entryBytes * static_cast<std::size_t>(degrees.total());
  // Rounded up and at least 1: 240 bytes under a budget of 200 make 2 chunks with a share of 120.
  const std::size_t chunks = std::max<std::size_t>(1, (all + budget - 1) / budget);
  const std::size_t share = (all + chunks - 1) / chunks;
  std::vector<std::size_t> bounds{0};
  std::size_t used = 0;
  for (std::size_t b = 0; b * InDegrees::BLOCK < n; ++b) {
    const std::size_t nodes = std::min(InDegrees::BLOCK, n - b * InDegrees::BLOCK);
    const std::size_t cost =
        4 * nodes +
        entryBytes * static_cast<std::size_t>(degrees.beforeBlock(b + 1) - degrees.beforeBlock(b));
    // Closing at the share evens out the chunks: four blocks of 60 bytes under a budget of 200
    // split 2 and 2, not 3 and 1. The test of used gives each chunk at least one block, even one
    // that alone exceeds the budget.
    if (used > 0 && (used + cost > budget || used >= share)) {
      bounds.push_back(b * InDegrees::BLOCK);
      used = 0;
    }
    used += cost;
  }
  bounds.push_back(n);
  return bounds;
}

// degrees must have been counted with the same kept and with ListedAt::TARGET. If they counted
// fewer arcs than are placed here, the cursors would run into a neighbour's entries.
void gatherIn(const ArcView& view, const KeptArcs& kept, const InDegrees& degrees,
              std::size_t first, std::size_t last, unsigned threads, InChunk& into) {
  const std::size_t count = last - first;
  into.first = first;
  into.last = last;
  sizeForChunk(into.start, count + 1);
  NodeCounts& start = into.start;
  // start[i] is first the end of node first + i's entries, the cursor each
  // placement steps back, so that it ends at their beginning.
  cursorsAtEnds(degrees, first, count, threads, start);
  sizeForChunk(into.arcs, start[count]);
  inParts(view.edgeCount, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t t = view.to(k);
      // The subtraction returns the new cursor value, so each arc gets a slot of its own even when
      // threads place arcs of one node together.
      if (t >= first && t < last && kept.kept(k))
        into.arcs[__atomic_sub_fetch(&start[t - first], 1, __ATOMIC_RELAXED)] =
            static_cast<std::uint32_t>(k);
    }
  });
  // Placed in any order on many threads: arc order whoever placed them.
  inParts(count, threads, [&](std::size_t begin, std::size_t end) {
    // Once the scan has ended, start[i + 1] is the beginning of the next list and hence the end of
    // this one. Sorting earlier would use cursors still on the move.
    for (std::size_t i = begin; i < end; ++i)
      std::sort(into.arcs.begin() + start[i], into.arcs.begin() + start[i + 1]);
  });
}

void gatherLists(const ArcView& view, const KeptArcs& kept, const InDegrees& degrees, ListedAt at,
                 std::size_t first, std::size_t last, unsigned threads, ListChunk& into) {
  const std::size_t count = last - first;
  into.first = first;
  into.last = last;
  sizeForChunk(into.start, count + 1);
  NodeCounts& start = into.start;
  cursorsAtEnds(degrees, first, count, threads, start);
  sizeForChunk(into.entries, start[count]);
  inParts(view.edgeCount, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      if (!kept.kept(k))
        continue;
      // The range is tested for each listing rather than for each arc, because with BOTH one end
      // may lie in this chunk and the other in a different one.
      eachListing(view, at, k, [&](std::uint32_t u, std::uint32_t other) {
        if (u >= first && u < last)
          into.entries[__atomic_sub_fetch(&start[u - first], 1, __ATOMIC_RELAXED)] = {
              other, static_cast<std::uint32_t>(k)};
      });
    }
  });
  // Placed in any order on many threads: one order whoever placed them.
  inParts(count, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      Entry* const from = into.entries.data() + start[i];
      Entry* const to = into.entries.data() + start[i + 1];
      // Short lists are sorted by insertion, long ones by std::sort. Both follow entryBefore, so
      // the length does not affect the order.
      if (to - from > 32) {
        std::sort(from, to, entryBefore);
      } else {
        for (Entry* a = from + 1; a < to; ++a)
          for (Entry* b = a; b > from && entryBefore(*b, b[-1]); --b)
            std::swap(*b, b[-1]);
      }
    }
  });
}

} // namespace exportcommon
