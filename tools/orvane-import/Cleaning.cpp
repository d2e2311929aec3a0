#include "Cleaning.h"

#include <cmath>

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

} // namespace

std::vector<bool> edgesToKeep(const ovn::Graph& graph, const CleaningRules& rules,
                              CleaningCounts& counts) {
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
