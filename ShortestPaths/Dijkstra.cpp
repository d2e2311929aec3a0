#include "Dijkstra.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace paths {

namespace {

// The distance no search gives in Key: the largest.
template <class Key> constexpr Key none() {
  return static_cast<Key>(~Key(0));
}

// Dijkstra's search from source in work, until target is settled (NO_TARGET:
// every node the source reaches). False when a distance would not fit Key
// below none<Key>(): the search must run again on wider keys.
constexpr std::uint32_t NO_TARGET = ~std::uint32_t(0);

template <class Key>
bool search(const ArcTable& table, Search::Work<Key>& work, std::uint32_t source,
            std::uint32_t target, SourceAnswer& answer, std::uint64_t& found) {
  work.reset();
  const bool all = target == NO_TARGET;
  // A whole search may reach every node: the next one clears the whole array.
  work.resetAll = all;
  const std::uint32_t* const first = table.first.data();
  const Arc* const arcs = table.arcs.data();
  Key* const d = work.dist.data();
  RadixHeap<Key>& heap = work.heap;
  d[source] = 0;
  if (!all)
    work.touched.push_back(source);
  heap.push(0, source);
  std::uint64_t sum = 0, reached = 0;
  constexpr std::uint64_t LIMIT = static_cast<std::uint64_t>(none<Key>());
  while (!heap.empty()) {
    const auto [key, v] = heap.pop([&](std::uint32_t u) {
      __builtin_prefetch(&arcs[first[u]]);
      __builtin_prefetch(&d[u]);
    });
    if (key != d[v])
      continue;
    if (v == target) {
      found = key;
      return true;
    }
    // 2^62 divides 2^64: the sum may wrap, its low 62 bits stay right.
    sum += key;
    ++reached;
    // The arcs of the node settled after the next, on their way while these
    // are relaxed (those of the next one were asked for a node ago).
    if (const std::uint32_t next = heap.peek(1); next != RadixHeap<Key>::NO_PEEK) {
      __builtin_prefetch(&arcs[first[next]]);
      __builtin_prefetch(&d[next]);
    }
    for (std::uint32_t k = first[v], end = first[std::size_t(v) + 1]; k < end; ++k) {
      const std::uint64_t candidate = std::uint64_t(key) + arcs[k].weight;
      const std::uint32_t u = arcs[k].target;
      // Any distance too long for Key ends the search: it may be a shortest one.
      if (candidate >= LIMIT)
        return false;
      if (candidate < d[u]) {
        if (!all && d[u] == none<Key>())
          work.touched.push_back(u);
        d[u] = static_cast<Key>(candidate);
        heap.push(static_cast<Key>(candidate), u);
        // Its arcs' place, wanted when it is settled.
        __builtin_prefetch(&first[u]);
      }
    }
  }
  answer.checksum = sum & (CHECKSUM_MODULUS - 1);
  answer.reached = reached;
  found = UNREACHED;
  return true;
}

// One step of a search from both ends: settles the next node of side (0
// forwards on table, 1 backwards on the reversed arcs) and relaxes its arcs,
// each distance it lowers summed with the other side's distance of that node
// into best when the other side has one. The two sides' distances of a node
// are side by side, in one cache line. False when a distance would not fit
// Key (as search's).
template <class Key, unsigned SIDE>
bool scanOne(const ArcTable& table, Search::PairWork<Key>& work, std::uint64_t& best) {
  Key* const d = work.dist.data();
  RadixHeap<Key>& heap = work.heap[SIDE];
  const std::uint32_t* const first = table.first.data();
  const Arc* const arcs = table.arcs.data();
  const auto [key, v] = heap.pop([&](std::uint32_t u) {
    __builtin_prefetch(&arcs[first[u]]);
    __builtin_prefetch(&d[2 * std::size_t(u)]);
  });
  if (key != d[2 * std::size_t(v) + SIDE])
    return true;
  if (const std::uint32_t next = heap.peek(1); next != RadixHeap<Key>::NO_PEEK) {
    __builtin_prefetch(&arcs[first[next]]);
    __builtin_prefetch(&d[2 * std::size_t(next)]);
  }
  constexpr std::uint64_t LIMIT = static_cast<std::uint64_t>(none<Key>());
  for (std::uint32_t k = first[v], end = first[std::size_t(v) + 1]; k < end; ++k) {
    const std::uint64_t candidate = std::uint64_t(key) + arcs[k].weight;
    const std::uint32_t u = arcs[k].target;
    if (candidate >= LIMIT)
      return false;
    Key* const both = &d[2 * std::size_t(u)];
    if (candidate < both[SIDE]) {
      const Key o = both[1 - SIDE];
      if (both[SIDE] == none<Key>() && o == none<Key>())
        work.touched.push_back(u);
      both[SIDE] = static_cast<Key>(candidate);
      heap.push(static_cast<Key>(candidate), u);
      __builtin_prefetch(&first[u]);
      // A path through u; on 64-bit keys the sum of two may not fit, and
      // then it is no shortest path.
      if (o != none<Key>()) {
        const std::uint64_t through = candidate + o;
        if (through >= candidate && through < best)
          best = through;
      }
    }
  }
  return true;
}

template <class Key>
bool searchBoth(const ArcTable& table, const ArcTable& reverse, Search::PairWork<Key>& work,
                std::uint32_t source, std::uint32_t target, std::uint64_t& found) {
  work.reset();
  Key* const d = work.dist.data();
  d[2 * std::size_t(source)] = 0;
  work.touched.push_back(source);
  work.heap[0].push(0, source);
  d[2 * std::size_t(target) + 1] = 0;
  work.touched.push_back(target);
  work.heap[1].push(0, target);
  std::uint64_t best = source == target ? 0 : UNREACHED;
  // A side whose heap runs dry has settled all it reaches: best is then exact.
  while (!work.heap[0].empty() && !work.heap[1].empty()) {
    const Key f = work.heap[0].top(), b = work.heap[1].top();
    // No path through a node settled from here on is shorter.
    if (std::uint64_t(f) + b >= best)
      break;
    // The side with the smaller heap (the shorter border) goes on: from a
    // remote source to a central target, balls of equal radius (the nearer
    // next node first) settle more than a search from the source alone.
    const bool ok = work.heap[0].size() <= work.heap[1].size()
                        ? scanOne<Key, 0>(table, work, best)
                        : scanOne<Key, 1>(reverse, work, best);
    if (!ok)
      return false;
  }
  found = best;
  return true;
}

} // namespace

ArcTable reverseArcTable(const ArcTable& table) {
  ArcTable out;
  out.nodes = table.nodes;
  out.minWeight = table.minWeight;
  out.maxWeight = table.maxWeight;
  out.first.assign(table.first.size(), 0);
  for (const Arc& a : table.arcs)
    ++out.first[std::size_t(a.target) + 1];
  for (std::uint32_t v = 0; v < table.nodes; ++v)
    out.first[std::size_t(v) + 1] += out.first[v];
  out.arcs.resize(table.arcs.size());
  std::vector<std::uint32_t> fill(out.first.begin(), out.first.end() - 1);
  for (std::uint32_t v = 0; v < table.nodes; ++v)
    for (std::uint32_t k = table.first[v]; k < table.first[std::size_t(v) + 1]; ++k)
      out.arcs[fill[table.arcs[k].target]++] = Arc{v, table.arcs[k].weight};
  return out;
}

template <class Key> void Search::Work<Key>::reset() {
  // Past an eighth of the nodes, a sweep costs less than writes at random.
  if (resetAll || touched.size() > dist.size() / 8)
    std::fill(dist.begin(), dist.end(), none<Key>());
  else
    for (const std::uint32_t v : touched)
      dist[v] = none<Key>();
  touched.clear();
  resetAll = false;
  heap.clear();
}

template <class Key> void Search::PairWork<Key>::reset() {
  // Two entries a node: past an eighth of the nodes, as Work's.
  if (touched.size() > dist.size() / 16)
    std::fill(dist.begin(), dist.end(), none<Key>());
  else
    for (const std::uint32_t v : touched)
      dist[2 * std::size_t(v)] = dist[2 * std::size_t(v) + 1] = none<Key>();
  touched.clear();
  heap[0].clear();
  heap[1].clear();
}

Search::Search(const ArcTable& t, const ArcTable* r) : table(t), reverse(r) {
  narrow.dist.assign(t.nodes, none<std::uint32_t>());
}

SourceAnswer Search::fromSource(std::uint32_t source) {
  SourceAnswer answer;
  std::uint64_t found = 0;
  lastWide = false;
  if (search(table, narrow, source, NO_TARGET, answer, found))
    return answer;
  // Too far for 32 bits: again on 64.
  narrow.resetAll = true;
  lastWide = true;
  if (wide.dist.size() != table.nodes)
    wide.dist.assign(table.nodes, UNREACHED);
  search(table, wide, source, NO_TARGET, answer, found);
  return answer;
}

std::uint64_t Search::toTarget(std::uint32_t source, std::uint32_t target) {
  SourceAnswer unused;
  std::uint64_t found = UNREACHED;
  lastWide = false;
  if (search(table, narrow, source, target, unused, found))
    return found;
  lastWide = true;
  if (wide.dist.size() != table.nodes)
    wide.dist.assign(table.nodes, UNREACHED);
  search(table, wide, source, target, unused, found);
  return found;
}

std::uint64_t Search::between(std::uint32_t source, std::uint32_t target) {
  std::uint64_t found = UNREACHED;
  if (narrowPair.dist.size() != 2 * std::size_t(table.nodes))
    narrowPair.dist.assign(2 * std::size_t(table.nodes), none<std::uint32_t>());
  if (searchBoth(table, *reverse, narrowPair, source, target, found))
    return found;
  if (widePair.dist.size() != 2 * std::size_t(table.nodes))
    widePair.dist.assign(2 * std::size_t(table.nodes), UNREACHED);
  searchBoth(table, *reverse, widePair, source, target, found);
  return found;
}

std::vector<std::uint64_t> Search::distances() const {
  if (lastWide)
    return std::vector<std::uint64_t>(wide.dist.begin(), wide.dist.end());
  std::vector<std::uint64_t> out(narrow.dist.size());
  for (std::size_t v = 0; v < out.size(); ++v)
    out[v] = narrow.dist[v] == none<std::uint32_t>() ? UNREACHED : narrow.dist[v];
  return out;
}

namespace {

// Runs job(search, k) for k = 0 .. count - 1 on up to threads threads, each
// taking the next k as it is free. A thread that cannot start leaves its
// share to the others.
template <class Job>
void onThreads(const ArcTable& table, const ArcTable* reverse, std::size_t count, unsigned threads,
               const Job& job) {
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(threads, count));
  std::atomic<std::size_t> next{0};
  const auto work = [&]() {
    Search search(table, reverse);
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      job(search, k);
  };
  std::vector<std::thread> team;
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      team.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : team)
    t.join();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::vector<SourceAnswer>
answerSources(const ArcTable& table, const std::vector<std::uint32_t>& sources, unsigned threads) {
  std::vector<SourceAnswer> answers(sources.size());
  onThreads(table, nullptr, sources.size(), threads, [&](Search& search, std::size_t k) {
    const auto start = std::chrono::steady_clock::now();
    answers[k] = search.fromSource(sources[k]);
    answers[k].seconds = secondsSince(start);
  });
  return answers;
}

std::vector<PairAnswer>
answerPairs(const ArcTable& table, const ArcTable& reverse,
            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs, unsigned threads) {
  std::vector<PairAnswer> answers(pairs.size());
  onThreads(table, &reverse, pairs.size(), threads, [&](Search& search, std::size_t k) {
    const auto start = std::chrono::steady_clock::now();
    answers[k].distance = search.between(pairs[k].first, pairs[k].second);
    answers[k].seconds = secondsSince(start);
  });
  return answers;
}

} // namespace paths
