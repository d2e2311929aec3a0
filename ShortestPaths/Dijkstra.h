#ifndef SHORTESTPATHS_DIJKSTRA_H
#define SHORTESTPATHS_DIJKSTRA_H

// Dijkstra's search on whole non-negative arc weights: an arc table grouped
// by source, a monotone radix heap, and the runs of many queries on several
// threads, one query a thread at a time. Nothing of the framework but its
// allocator of large arrays: the plug-in fills the table from its graph, the
// tests and benchmarks from arrays.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <orvane/UninitializedAllocator.h>

namespace paths {

/// Distances are summed modulo 2^62 into a source's checksum.
constexpr std::uint64_t CHECKSUM_MODULUS = std::uint64_t(1) << 62;
/// The distance of a node the search did not reach.
constexpr std::uint64_t UNREACHED = ~std::uint64_t(0);
/// The largest weight an arc may have: distances then fit 64 bits on any
/// graph of 2^32 nodes.
constexpr double MAX_WEIGHT = 4294967295.0;

struct Arc {
  std::uint32_t target;
  std::uint32_t weight;
};

/// The arcs grouped by source: those out of v are arcs[first[v] .. first[v + 1]).
struct ArcTable {
  std::uint32_t nodes = 0;
  std::vector<std::uint32_t> first; // nodes + 1 entries; m fits 32 bits, as edge ids do
  std::vector<Arc> arcs;
  std::uint64_t minWeight = 0, maxWeight = 0; ///< 0 and 0 without arcs
};

/// Why an arc's weight cannot be searched on: empty when it can.
inline std::string weightProblem(double w) {
  if (std::isnan(w))
    return "is not a number";
  if (w < 0)
    return "is negative";
  if (w != std::floor(w))
    return "is not a whole number";
  if (w > MAX_WEIGHT)
    return "is above 4294967295";
  return std::string();
}

/// Fills table from m arcs, arc(e, source, target, weight) giving arc e (0 <=
/// e < m, sources and targets below nodes). False with the reason (naming the
/// first arc, 1-based, with the weight given) when a weight is not a whole
/// number from 0 to MAX_WEIGHT. Two passes over the arcs; 8 bytes an arc and
/// 8 a node.
template <class ArcAt>
bool buildArcTable(std::uint32_t nodes, std::uint64_t m, const ArcAt& arc, ArcTable& table,
                   std::string& error) {
  if (m > 0xFFFFFFFFu) {
    error = "the graph has more than 4294967295 arcs";
    return false;
  }
  table.nodes = nodes;
  table.first.assign(std::size_t(nodes) + 1, 0);
  table.minWeight = table.maxWeight = 0;
  std::uint32_t s, t;
  double w;
  for (std::uint64_t e = 0; e < m; ++e) {
    arc(e, s, t, w);
    const std::string problem = weightProblem(w);
    if (!problem.empty()) {
      error = "arc " + std::to_string(e + 1) + " (from node " + std::to_string(s + 1ULL) + " to " +
              std::to_string(t + 1ULL) + ") has a weight that " + problem +
              ": the shortest paths take whole weights from 0 to 4294967295";
      return false;
    }
    const std::uint64_t weight = static_cast<std::uint64_t>(w);
    if (e == 0 || weight < table.minWeight)
      table.minWeight = weight;
    if (e == 0 || weight > table.maxWeight)
      table.maxWeight = weight;
    ++table.first[std::size_t(s) + 1];
  }
  for (std::uint32_t v = 0; v < nodes; ++v)
    table.first[std::size_t(v) + 1] += table.first[v];
  table.arcs.resize(m);
  std::vector<std::uint32_t> fill(table.first.begin(), table.first.end() - 1);
  for (std::uint64_t e = 0; e < m; ++e) {
    arc(e, s, t, w);
    table.arcs[fill[s]++] = Arc{t, static_cast<std::uint32_t>(w)};
  }
  return true;
}

/// The table of the reversed arcs: those into v of table are the arcs out of
/// v here, each with its weight, so that a search can run towards a target.
ArcTable reverseArcTable(const ArcTable& table);

/// A priority queue of (key, node) whose keys never drop below the last one
/// taken, as Dijkstra's are: a radix heap on digits of DIGIT bits. A key sits
/// at the level of the highest digit where it differs from the last key
/// taken, in the bucket of its own digit there; the buckets of level 0 hold a
/// single key each, so the order of the next keys is known there. A push
/// costs a constant, a key moves down at most once a level. Entries of a node
/// whose key has since dropped stay in and are skipped by the search. Key is
/// std::uint32_t or std::uint64_t.
template <class Key, unsigned DIGIT = 4> class RadixHeap {
public:
  static constexpr unsigned BITS = sizeof(Key) * 8;
  static constexpr unsigned LEVELS = (BITS + DIGIT - 1) / DIGIT;
  static constexpr unsigned WIDTH = 1u << DIGIT;
  static_assert(DIGIT <= 6 && LEVELS <= 32, "a level's buckets and the levels fit a mask");

  bool empty() const { return count == 0; }
  /// Entries held, stale ones included.
  std::size_t size() const { return count; }
  void clear() {
    for (unsigned h = 0; h < LEVELS; ++h)
      for (std::uint64_t m = filled[h]; m != 0; m &= m - 1)
        buckets[h][__builtin_ctzll(m)].clear();
    std::fill(std::begin(filled), std::end(filled), 0);
    levels = 0;
    last = 0;
    count = 0;
  }
  void push(Key key, std::uint32_t node) {
    place(Entry{key, node});
    ++count;
  }
  /// The least key, entries of stale nodes included; the heap must not be
  /// empty. Nothing smaller than the last key taken may be pushed after.
  Key top() {
    if (filled[0] == 0)
      refill([](std::uint32_t) {});
    return lowKey(static_cast<unsigned>(__builtin_ctzll(filled[0])));
  }
  /// The node the pop() after skip more would give now, when it is cheap to
  /// tell (among the entries of level 0), else NO_PEEK: what the search may
  /// fetch ahead of time, before it pushes anything.
  std::uint32_t peek(std::size_t skip = 0) const {
    for (std::uint64_t m = filled[0]; m != 0; m &= m - 1) {
      const std::vector<Entry>& b = buckets[0][__builtin_ctzll(m)];
      if (skip < b.size())
        return b[b.size() - 1 - skip].node;
      skip -= b.size();
    }
    return NO_PEEK;
  }
  static constexpr std::uint32_t NO_PEEK = ~std::uint32_t(0);
  /// The entry of the least key; the heap must not be empty. soon(node) is
  /// called for the nodes of a small bucket spread out to find it, which
  /// come out next but for keys pushed in between.
  template <class Soon> std::pair<Key, std::uint32_t> pop(const Soon& soon) {
    if (filled[0] == 0)
      refill(soon);
    const unsigned d = static_cast<unsigned>(__builtin_ctzll(filled[0]));
    // The least key now; no entry changes its place for it.
    last = lowKey(d);
    std::vector<Entry>& b = buckets[0][d];
    const Entry e = b.back();
    b.pop_back();
    if (b.empty()) {
      filled[0] &= filled[0] - 1;
      levels &= filled[0] != 0 ? ~0u : ~1u;
    }
    --count;
    return {e.key, e.node};
  }

private:
  static constexpr std::size_t SOON = 16;
  struct Entry {
    Key key;
    std::uint32_t node;
  };
  Key lowKey(unsigned d) const { return static_cast<Key>((last & ~Key(WIDTH - 1)) | d); }
  void place(const Entry& e) {
    const std::uint64_t x = std::uint64_t(e.key ^ last);
    const unsigned h = x == 0 ? 0u : (63u - static_cast<unsigned>(__builtin_clzll(x))) / DIGIT;
    const unsigned d = static_cast<unsigned>((std::uint64_t(e.key) >> (h * DIGIT)) & (WIDTH - 1));
    buckets[h][d].push_back(e);
    filled[h] |= std::uint64_t(1) << d;
    levels |= 1u << h;
  }
  // Level 0 is empty: the lowest filled bucket above gives the new last key,
  // and its entries all move below.
  template <class Soon> void refill(const Soon& soon) {
    const unsigned h = static_cast<unsigned>(__builtin_ctz(levels));
    const unsigned d = static_cast<unsigned>(__builtin_ctzll(filled[h]));
    std::vector<Entry>& from = buckets[h][d];
    if (from.size() <= SOON)
      for (const Entry& e : from)
        soon(e.node);
    Key least = from.front().key;
    for (const Entry& e : from)
      least = std::min(least, e.key);
    last = least;
    filled[h] &= filled[h] - 1;
    if (filled[h] == 0)
      levels &= ~(1u << h);
    for (const Entry& e : from)
      place(e);
    from.clear();
  }

  std::vector<Entry> buckets[LEVELS][WIDTH];
  std::uint64_t filled[LEVELS] = {}; // bit d of level h: buckets[h][d] holds entries
  std::uint32_t levels = 0;          // bit h: filled[h] is not 0
  Key last = 0;
  std::size_t count = 0;
};

/// What a search from one source found.
struct SourceAnswer {
  std::uint64_t checksum = 0; ///< distances of the reached nodes summed modulo 2^62
  std::uint64_t reached = 0;  ///< nodes reached, the source included
  double seconds = 0;         ///< of the search alone
};

/// What a search for one pair found.
struct PairAnswer {
  std::uint64_t distance = UNREACHED;
  double seconds = 0;
};

/// One thread's searches on a table (and on its reversed arcs, for a pair
/// searched from both ends), with their distance arrays and heaps kept from
/// one search to the next. A search runs on 32-bit distances (4 bytes a
/// node, twice as many to a cache line) and again on 64-bit ones (8 more
/// bytes a node, made at the first need) when a distance outgrows 32 bits;
/// a table whose greatest weight times its node count fits 32 bits never
/// needs them. The table must outlive the search.
class Search {
public:
  /// reverse: reverseArcTable(table), for between(); may be null.
  explicit Search(const ArcTable& table, const ArcTable* reverse = nullptr);
  /// Every node's distance from source; distances() gives them after.
  SourceAnswer fromSource(std::uint32_t source);
  /// The distance from source to target, searching until target is settled.
  std::uint64_t toTarget(std::uint32_t source, std::uint32_t target);
  /// The same distance, searched from both ends at once: forwards from source
  /// and backwards from target on the reversed arcs, a node at a time from the
  /// side with the smaller heap, until the two sides' nearest unsettled nodes
  /// sum to no less than the shortest path met. Needs the reversed table.
  std::uint64_t between(std::uint32_t source, std::uint32_t target);
  /// Per node after fromSource: the distance, or UNREACHED (a copy).
  std::vector<std::uint64_t> distances() const;

  /// A thread's distance array, in huge pages where there are any: each
  /// thread makes its own, with a fault a 2 MiB page instead of a 4 KiB one.
  template <class Key> using Distances = std::vector<Key, ovn::UninitializedAllocator<Key>>;
  /// Distances kept in Key: the array, the nodes to clear and the heap.
  template <class Key> struct Work {
    Distances<Key> dist;
    std::vector<std::uint32_t> touched; // nodes given a distance, when not all are reset
    bool resetAll = false;
    RadixHeap<Key> heap;
    void reset();
  };
  /// A search from both ends in Key: each node's distance from the source
  /// and to the target side by side, the nodes to clear, a heap a side.
  template <class Key> struct PairWork {
    Distances<Key> dist; // 2 a node: forwards, backwards
    std::vector<std::uint32_t> touched;
    RadixHeap<Key> heap[2];
    void reset();
  };

private:
  const ArcTable& table;
  const ArcTable* reverse;
  Work<std::uint32_t> narrow;
  Work<std::uint64_t> wide;
  PairWork<std::uint32_t> narrowPair;
  PairWork<std::uint64_t> widePair;
  bool lastWide = false; // the last search's distances are in wide
};

/// The searches from each source, on up to threads threads (each with its
/// own Search, so 4 bytes a node a thread, or 12): answer k is source k's.
std::vector<SourceAnswer>
answerSources(const ArcTable& table, const std::vector<std::uint32_t>& sources, unsigned threads);

/// The distance of each pair, on up to threads threads, searched from both
/// ends (8 bytes a node a thread, or 24): answer k is pair k's. reverse is
/// reverseArcTable(table).
std::vector<PairAnswer>
answerPairs(const ArcTable& table, const ArcTable& reverse,
            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, unsigned threads);

} // namespace paths

#endif
