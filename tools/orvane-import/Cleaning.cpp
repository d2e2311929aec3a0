#include "Cleaning.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>

#include <dimacs/ParallelFor.h>
#include <orvane/DataSet.h>
#include <orvane/Graph.h>
#include <orvane/Plugin.h>
#include <orvane/PluginLister.h>

#include "GraphValues.h"

namespace orvane::host {

namespace {

// Whether weight a is less than b, a NaN being less than nothing and more than anything else.
bool lessWeight(double a, double b) {
  return !std::isnan(a) && (std::isnan(b) || a < b);
}

template <typename From> bool groupedByFirstEnd(unsigned int edges, const From& from) {
  for (unsigned int e = 1; e < edges; ++e)
    if (from(e) < from(e - 1))
      return false;
  return true;
}

// The edges of each first end come as one run of ids: each run's set apart
// by sorting its (other end, id) pairs, on up to threads threads, with no
// table over the nodes. The same result for any thread count.
template <typename From, typename To>
std::vector<bool> keepInRuns(const ovn::Graph& graph, const CleaningRules& rules,
                             unsigned int edges, const From& from, const To& to, unsigned threads,
                             CleaningCounts& counts) {
  const GraphValues values(graph);
  std::vector<std::uint64_t> bits((edges + std::size_t(63)) / 64, ~std::uint64_t(0));
  std::mutex lock;
  const auto work = [&](unsigned int begin, unsigned int end) {
    std::vector<std::pair<unsigned int, unsigned int>> run;
    CleaningCounts mine;
    const auto drop = [&](unsigned int e) {
      __atomic_fetch_and(&bits[e >> 6], ~(std::uint64_t(1) << (e & 63)), __ATOMIC_RELAXED);
    };
    // The runs that start in begin..end-1, the last one to its end.
    unsigned int r = begin;
    while (r > 0 && r < end && from(r) == from(r - 1))
      ++r;
    while (r < end) {
      const unsigned int s = from(r);
      run.clear();
      unsigned int g = r;
      for (; g < edges && from(g) == s; ++g)
        run.emplace_back(to(g), g);
      std::sort(run.begin(), run.end());
      for (std::size_t i = 0; i < run.size();) {
        std::size_t j = i + 1;
        while (j < run.size() && run[j].first == run[i].first)
          ++j;
        if (rules.dropSelfLoops && run[i].first == s) {
          for (std::size_t k = i; k < j; ++k)
            drop(run[k].second);
          mine.selfLoops += j - i;
        } else if (j - i > 1) {
          std::size_t stays = i;
          if (rules.parallelArcs == ParallelArcs::LAST)
            stays = j - 1;
          else if (rules.parallelArcs == ParallelArcs::LEAST)
            for (std::size_t k = i + 1; k < j; ++k)
              if (lessWeight(values.edgeWeight(ovn::edge(run[k].second)),
                             values.edgeWeight(ovn::edge(run[stays].second))))
                stays = k;
          for (std::size_t k = i; k < j; ++k)
            if (k != stays)
              drop(run[k].second);
          mine.parallelArcs += j - i - 1;
        }
        i = j;
      }
      r = g;
    }
    const std::lock_guard<std::mutex> hold(lock);
    counts.selfLoops += mine.selfLoops;
    counts.parallelArcs += mine.parallelArcs;
  };
  const unsigned parts = std::max(1u, std::min(threads, edges / (1u << 16)));
  // What a part throws reaches the caller once every part has stopped.
  dimacs::parallelFor(edges, parts, [&work](unsigned, std::size_t begin, std::size_t end) {
    work(static_cast<unsigned int>(begin), static_cast<unsigned int>(end));
  });
  std::vector<bool> keep(edges);
  for (unsigned int e = 0; e < edges; ++e)
    keep[e] = ((bits[e >> 6] >> (e & 63)) & 1) != 0;
  return keep;
}

} // namespace

std::vector<bool> edgesToKeep(const ovn::Graph& graph, const CleaningRules& rules,
                              CleaningCounts& counts, unsigned threads) {
  counts = CleaningCounts();
  const unsigned int nodes = graph.nodeCount();
  const unsigned int edges = graph.edgeCount();
  std::vector<bool> keep(edges, true);
  if (!rules.cleansAnything())
    return keep;
  if (rules.parallelArcs == ParallelArcs::KEEP_ALL) {
    for (unsigned int e = 0; e < edges; ++e)
      if (graph.source(ovn::edge(e)) == graph.target(ovn::edge(e))) {
        keep[e] = false;
        ++counts.selfLoops;
      }
    return keep;
  }

  // An undirected edge is taken from its smaller end to its larger one.
  const auto from = [&](unsigned int e) {
    const unsigned int s = graph.source(ovn::edge(e)).id, t = graph.target(ovn::edge(e)).id;
    return rules.undirected && t < s ? t : s;
  };
  const auto to = [&](unsigned int e) {
    const unsigned int s = graph.source(ovn::edge(e)).id, t = graph.target(ovn::edge(e)).id;
    return rules.undirected && t < s ? s : t;
  };
  if (groupedByFirstEnd(edges, from))
    return keepInRuns(graph, rules, edges, from, to, threads, counts);

  // The edges grouped by source, each group in edge order.
  std::vector<unsigned int> start(static_cast<std::size_t>(nodes) + 1, 0);
  for (unsigned int e = 0; e < edges; ++e)
    ++start[from(e) + std::size_t(1)];
  for (std::size_t n = 0; n < nodes; ++n)
    start[n + 1] += start[n];
  std::vector<unsigned int> bySource(edges);
  {
    std::vector<unsigned int> next(start.begin(), start.end() - 1);
    for (unsigned int e = 0; e < edges; ++e)
      bySource[next[from(e)]++] = e;
  }

  // seenFrom[t] is s + 1 once an edge s -> t stays, and kept[t] that edge.
  const GraphValues values(graph);
  std::vector<unsigned int> seenFrom(nodes, 0);
  std::vector<unsigned int> kept(nodes, 0);
  for (unsigned int s = 0; s < nodes; ++s) {
    for (std::size_t k = start[s]; k < start[s + std::size_t(1)]; ++k) {
      const unsigned int e = bySource[k];
      const unsigned int t = to(e);
      if (rules.dropSelfLoops && t == s) {
        keep[e] = false;
        ++counts.selfLoops;
        continue;
      }
      if (seenFrom[t] != s + 1) {
        seenFrom[t] = s + 1;
        kept[t] = e;
        continue;
      }
      ++counts.parallelArcs;
      if (rules.parallelArcs == ParallelArcs::LAST ||
          (rules.parallelArcs == ParallelArcs::LEAST &&
           lessWeight(values.edgeWeight(ovn::edge(e)), values.edgeWeight(ovn::edge(kept[t]))))) {
        keep[kept[t]] = false;
        kept[t] = e;
      } else {
        keep[e] = false;
      }
    }
  }
  return keep;
}

namespace {

// The plug-ins' parameters of the cleaning.
const char DROP_SELF_LOOPS[] = "export::drop_self_loops";
const char PARALLEL_ARCS[] = "export::parallel_arcs";
const char DROPPED_SELF_LOOPS[] = "export::dropped_self_loops";
const char DROPPED_PARALLEL_ARCS[] = "export::dropped_parallel_arcs";

} // namespace

bool pluginCleans(const std::string& plugin) {
  const ovn::Plugin* info = ovn::PluginLister::pluginInformation(plugin);
  if (info == nullptr)
    return false;
  for (const ovn::ParameterDescription& p : info->getParameters().getParameters())
    if (p.name == PARALLEL_ARCS)
      return true;
  return false;
}

void setCleaningParameters(const CleaningRules& rules, ovn::DataSet& parameters) {
  parameters.set<bool>(DROP_SELF_LOOPS, rules.dropSelfLoops);
  const char* rule = rules.parallelArcs == ParallelArcs::FIRST   ? "first"
                     : rules.parallelArcs == ParallelArcs::LAST  ? "last"
                     : rules.parallelArcs == ParallelArcs::LEAST ? "least"
                                                                 : "";
  parameters.set<std::string>(PARALLEL_ARCS, rule);
}

CleaningCounts cleanedCounts(const ovn::DataSet& parameters) {
  CleaningCounts counts;
  unsigned long long v = 0;
  if (parameters.get<unsigned long long>(DROPPED_SELF_LOOPS, v))
    counts.selfLoops = v;
  if (parameters.get<unsigned long long>(DROPPED_PARALLEL_ARCS, v))
    counts.parallelArcs = v;
  return counts;
}

ovn::Graph* keptSubgraph(ovn::Graph& graph, const std::vector<bool>& keep) {
  ovn::Graph* sub = graph.addSubGraph("export");
  // Every node, isolated ones too: the export keeps the node count and ids.
  for (unsigned int n = 0; n < graph.nodeCount(); ++n)
    sub->addNode(ovn::node(n));
  for (unsigned int e = 0; e < graph.edgeCount(); ++e)
    if (keep[e])
      sub->addEdge(ovn::edge(e));
  return sub;
}

} // namespace orvane::host
