#include "Check.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <orvane/Graph.h>

#include "GraphValues.h"

namespace orvane::host {

namespace {

// "1 arc", "2 arcs".
std::string counted(std::uint64_t n, const std::string& singular, const std::string& rest) {
  return std::to_string(n) + " " + singular + (n == 1 ? "" : "s") + rest;
}

constexpr std::uint32_t UNVISITED = std::numeric_limits<std::uint32_t>::max();

struct Frame {
  std::uint32_t node;
  std::uint32_t next; // position of the next arc to follow in targets
};

} // namespace

Components stronglyConnectedComponents(std::uint32_t nodeCount,
                                       const std::vector<std::uint32_t>& offsets,
                                       const std::vector<std::uint32_t>& targets) {
  // Tarjan's search with its call stack kept in a vector: a road network's
  // paths are millions of nodes deep.
  Components result;
  std::vector<std::uint32_t> index(nodeCount, UNVISITED), low(nodeCount, 0);
  std::vector<std::uint32_t> stack;
  std::vector<bool> onStack(nodeCount, false);
  std::vector<Frame> calls;
  std::uint32_t counter = 0;
  const auto visit = [&](std::uint32_t v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    onStack[v] = true;
    calls.push_back(Frame{v, offsets[v]});
  };
  for (std::uint32_t root = 0; root < nodeCount; ++root) {
    if (index[root] != UNVISITED)
      continue;
    visit(root);
    while (!calls.empty()) {
      Frame& frame = calls.back();
      const std::uint32_t v = frame.node;
      if (frame.next < offsets[v + 1]) {
        const std::uint32_t w = targets[frame.next++];
        if (index[w] == UNVISITED)
          visit(w); // frame is not used after this: the vector may have moved
        else if (onStack[w])
          low[v] = std::min(low[v], index[w]);
        continue;
      }
      calls.pop_back();
      if (low[v] == index[v]) {
        std::uint64_t size = 0;
        std::uint32_t w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = false;
          ++size;
        } while (w != v);
        ++result.count;
        result.largest = std::max(result.largest, size);
      }
      if (!calls.empty()) {
        const std::uint32_t parent = calls.back().node;
        low[parent] = std::min(low[parent], low[v]);
      }
    }
  }
  return result;
}

CheckReport checkGraph(const ovn::Graph& graph, const dimacs::ReadRecords& read,
                       const std::vector<bool>* placed) {
  CheckReport report;
  report.declaredNodes = read.declaredNodes;
  report.declaredArcs = read.declaredArcs;
  const GraphValues values(graph);
  const std::uint32_t n = graph.nodeCount();

  // Arcs grouped by source, in edge order within a source (a counting sort).
  std::vector<std::uint32_t> offsets(std::size_t(n) + 1, 0);
  std::vector<bool> touched(n, false);
  ovn::Iterator<ovn::edge>* edges = graph.allEdges();
  while (edges->hasNext()) {
    const ovn::edge e = edges->next();
    const std::uint32_t s = graph.source(e).id, t = graph.target(e).id;
    ++report.arcs;
    if (s >= n || t >= n)
      continue;
    ++offsets[std::size_t(s) + 1];
    touched[s] = touched[t] = true;
    if (s == t)
      ++report.selfLoops;
    const double w = values.edgeWeight(e);
    if (!(w > 0))
      ++report.nonpositiveWeights;
    if (w < 0 || std::isnan(w))
      ++report.negativeWeights;
  }
  delete edges;
  for (std::uint32_t v = 0; v < n; ++v)
    offsets[std::size_t(v) + 1] += offsets[v];
  std::vector<std::uint32_t> targets(offsets[n]);
  {
    std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
    edges = graph.allEdges();
    while (edges->hasNext()) {
      const ovn::edge e = edges->next();
      const std::uint32_t s = graph.source(e).id, t = graph.target(e).id;
      if (s < n && t < n)
        targets[fill[s]++] = t;
    }
    delete edges;
  }
  for (std::uint32_t v = 0; v < n; ++v)
    if (!touched[v])
      ++report.isolatedNodes;
  {
    // An arc repeats an earlier one when its target was already met from this source.
    std::vector<std::uint32_t> lastSource(n, UNVISITED);
    for (std::uint32_t v = 0; v < n; ++v)
      for (std::uint32_t k = offsets[v]; k < offsets[std::size_t(v) + 1]; ++k) {
        if (lastSource[targets[k]] == v)
          ++report.parallelArcs;
        lastSource[targets[k]] = v;
      }
  }
  const Components components = stronglyConnectedComponents(n, offsets, targets);
  report.components = components.count;
  report.largestComponentNodes = components.largest;
  if (placed != nullptr) {
    std::uint64_t unplaced = 0;
    for (std::uint32_t v = 0; v < n; ++v)
      if (v >= placed->size() || !(*placed)[v])
        ++unplaced;
    report.unplacedNodes = unplaced;
  }

  if (read.problemLine.has_value() && !*read.problemLine)
    report.problems.push_back("no problem line");
  if (report.declaredArcs && static_cast<long long>(report.arcs) != *report.declaredArcs)
    report.problems.push_back(counted(report.arcs, "arc", " read, ") +
                              std::to_string(*report.declaredArcs) + " declared");
  if (report.negativeWeights > 0)
    report.problems.push_back(
        counted(report.negativeWeights, "weight", " below zero or not a number"));
  if (report.unplacedNodes && *report.unplacedNodes > 0)
    report.problems.push_back(counted(*report.unplacedNodes, "node", " without a coordinate line"));
  return report;
}

nlohmann::json checkJson(const CheckReport& c) {
  const auto optional = [](const std::optional<long long>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
  };
  nlohmann::json j;
  j["passed"] = c.passed();
  j["problems"] = c.problems;
  j["declared_nodes"] = optional(c.declaredNodes);
  j["declared_arcs"] = optional(c.declaredArcs);
  j["arcs"] = c.arcs;
  j["self_loops"] = c.selfLoops;
  j["parallel_arcs"] = c.parallelArcs;
  j["isolated_nodes"] = c.isolatedNodes;
  j["strongly_connected_components"] = c.components;
  j["largest_component_nodes"] = c.largestComponentNodes;
  j["nonpositive_weights"] = c.nonpositiveWeights;
  j["negative_weights"] = c.negativeWeights;
  j["unplaced_nodes"] =
      c.unplacedNodes ? nlohmann::json(*c.unplacedNodes) : nlohmann::json(nullptr);
  return j;
}

} // namespace orvane::host
