#include "KindFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>

#include <dimacs/ParallelFor.h>
#include <dimacs/ProblemKinds.h>

namespace orvane::host {

namespace {

// The values the figures know, by the names of their properties.
constexpr const char* CAPACITY = "capacity";
constexpr const char* LOWER_BOUND = "lowerBound";
constexpr const char* COST = "cost";
constexpr const char* SUPPLY = "supply";
constexpr const char* WEIGHTS = "weights";

// min, max and sum of values given one by one; see ValueFigures.
class ValueRun {
public:
  void add(double v) {
    ++f.count;
    f.nonZero += v != 0 ? 1 : 0;
    f.negative += v < 0 || std::isnan(v) ? 1 : 0;
    f.sum += v;
    lo = std::min(lo, v); // NaN compares false: it leaves both alone
    hi = std::max(hi, v);
  }
  // later's values after these, as if one run had gone on.
  void append(const ValueRun& later) {
    f.count += later.f.count;
    f.nonZero += later.f.nonZero;
    f.negative += later.f.negative;
    f.sum += later.f.sum;
    lo = std::min(lo, later.lo);
    hi = std::max(hi, later.hi);
  }
  ValueFigures figures() const {
    ValueFigures out = f;
    // Only NaN values, or none, leave lo above hi.
    out.min = lo <= hi ? lo : (f.count > 0 ? std::nan("") : 0.0);
    out.max = lo <= hi ? hi : (f.count > 0 ? std::nan("") : 0.0);
    return out;
  }

private:
  ValueFigures f;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
};

// What a run of edges gives.
struct EdgeRun {
  ValueRun capacities, lowers, costs;
  std::uint64_t lowerAboveCapacity = 0, crossingWrongWay = 0;
  void append(const EdgeRun& later) {
    capacities.append(later.capacities);
    lowers.append(later.lowers);
    costs.append(later.costs);
    lowerAboveCapacity += later.lowerAboveCapacity;
    crossingWrongWay += later.crossingWrongWay;
  }
};

// What a run of nodes gives.
struct NodeRun {
  ValueRun supplies, weights;
  double supplyTotal = 0, demandTotal = 0;
  void append(const NodeRun& later) {
    supplies.append(later.supplies);
    weights.append(later.weights);
    supplyTotal += later.supplyTotal;
    demandTotal += later.demandTotal;
  }
};

const ovn::DoubleProperty* doubleProperty(const ovn::Graph& graph, const char* name) {
  return dynamic_cast<const ovn::DoubleProperty*>(graph.findProperty(name));
}

std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

nlohmann::json numberJson(double v) {
  if (std::isnan(v))
    return "NaN";
  if (std::isinf(v))
    return v > 0 ? "Infinity" : "-Infinity";
  return v;
}

nlohmann::json valueJson(const std::optional<ValueFigures>& v) {
  if (!v)
    return nullptr;
  return nlohmann::json{{"count", v->count},         {"non_zero", v->nonZero},
                        {"negative", v->negative},   {"min", numberJson(v->min)},
                        {"max", numberJson(v->max)}, {"sum", numberJson(v->sum)}};
}

} // namespace

std::string kindTitle(const std::string& kind) {
  const dimacs::ProblemKindInfo* info = dimacs::problemKindNamed(kind);
  return info != nullptr ? info->title : kind;
}

bool KindFigures::undirected() const {
  const dimacs::ProblemKindInfo* info = dimacs::problemKindNamed(kind);
  return info != nullptr && info->undirected();
}

bool KindFigures::carries(const char* property) const {
  const dimacs::ProblemKindInfo* info = dimacs::problemKindNamed(kind);
  if (info == nullptr)
    return false;
  for (unsigned k = 0; k < info->arcValueCount; ++k)
    if (std::strcmp(info->arcValues[k].property, property) == 0)
      return true;
  return info->nodeValue.property != nullptr &&
         std::strcmp(info->nodeValue.property, property) == 0;
}

std::optional<KindFigures>
computeKindFigures(const ovn::Graph& graph, const dimacs::ReadRecords& read, unsigned int threads) {
  if (!read.problemKind || read.problemKind->empty())
    return std::nullopt;
  KindFigures k;
  k.kind = *read.problemKind;
  // The values the kind's records carry, as the kinds' table names them.
  const auto carried = [&](const char* property) {
    return k.carries(property) ? doubleProperty(graph, property) : nullptr;
  };
  const ovn::DoubleProperty* capacity = carried(CAPACITY);
  const ovn::DoubleProperty* lower = carried(LOWER_BOUND);
  const ovn::DoubleProperty* cost = carried(COST);
  const ovn::DoubleProperty* supply = carried(SUPPLY);
  const ovn::DoubleProperty* weight = carried(WEIGHTS);
  const std::vector<bool>* side = k.kind == "asn" && read.firstSide ? &*read.firstSide : nullptr;
  const auto onFirstSide = [side](ovn::node n) { return n.id < side->size() && (*side)[n.id]; };

  const auto visitEdge = [&](EdgeRun& r, unsigned int id) {
    const ovn::edge e(id);
    if (capacity != nullptr)
      r.capacities.add(capacity->getEdgeValue(e));
    if (lower != nullptr) {
      r.lowers.add(lower->getEdgeValue(e));
      if (capacity != nullptr && lower->getEdgeValue(e) > capacity->getEdgeValue(e))
        ++r.lowerAboveCapacity;
    }
    if (cost != nullptr)
      r.costs.add(cost->getEdgeValue(e));
    if (side != nullptr && (!onFirstSide(graph.source(e)) || onFirstSide(graph.target(e))))
      ++r.crossingWrongWay;
  };
  const auto visitNode = [&](NodeRun& r, unsigned int id) {
    const ovn::node n(id);
    if (supply != nullptr) {
      const double v = supply->getNodeValue(n);
      r.supplies.add(v);
      r.supplyTotal += v > 0 ? v : 0;
      r.demandTotal += v < 0 ? -v : 0;
    }
    if (weight != nullptr)
      r.weights.add(weight->getNodeValue(n));
  };
  EdgeRun edgeRun;
  NodeRun nodeRun;
  const bool nodeValues = supply != nullptr || weight != nullptr;
  if (graph.getRoot() == &graph) {
    // The root's elements are the ids from 0 up, in the order its iterators give.
    edgeRun = dimacs::inBlocks<EdgeRun>(graph.edgeCount(), threads, visitEdge);
    if (nodeValues)
      nodeRun = dimacs::inBlocks<NodeRun>(graph.nodeCount(), threads, visitNode);
  } else {
    ovn::Iterator<ovn::edge>* edges = graph.allEdges();
    while (edges->hasNext())
      visitEdge(edgeRun, edges->next().id);
    delete edges;
    ovn::Iterator<ovn::node>* nodes = nodeValues ? graph.allNodes() : nullptr;
    while (nodes != nullptr && nodes->hasNext())
      visitNode(nodeRun, nodes->next().id);
    delete nodes;
  }
  k.lowerAboveCapacity = edgeRun.lowerAboveCapacity;
  k.crossingWrongWay = edgeRun.crossingWrongWay;
  k.supplyTotal = nodeRun.supplyTotal;
  k.demandTotal = nodeRun.demandTotal;
  // Degrees by the ends of each edge, in one pass; with more nodes than edge
  // ends (a count of a problem line may make billions), from the sorted ends
  // instead, so that the memory follows the edges: some node then has none.
  const std::uint32_t nodeCount = graph.nodeCount();
  const bool sparse = nodeCount / 2 > std::uint64_t(graph.edgeCount()) + 1024;
  std::vector<std::uint64_t> degree(k.undirected() && !sparse ? nodeCount : 0, 0);
  if (k.undirected() && sparse) {
    std::vector<std::uint32_t> ends;
    ovn::Iterator<ovn::edge>* edges = graph.allEdges();
    while (edges->hasNext()) {
      const ovn::edge e = edges->next();
      for (const std::uint32_t v : {graph.source(e).id, graph.target(e).id})
        if (v < nodeCount)
          ends.push_back(v);
    }
    delete edges;
    std::sort(ends.begin(), ends.end());
    std::uint64_t most = 0;
    for (std::size_t a = 0, b = 0; a < ends.size(); a = b) {
      while (b < ends.size() && ends[b] == ends[a])
        ++b;
      most = std::max<std::uint64_t>(most, b - a);
    }
    k.degreeMin = 0;
    k.degreeMax = most;
    k.degreeMean = 2.0 * static_cast<double>(graph.edgeCount()) / nodeCount;
  } else if (k.undirected()) {
    ovn::Iterator<ovn::edge>* edges = graph.allEdges();
    while (edges->hasNext()) {
      const ovn::edge e = edges->next();
      const std::uint32_t s = graph.source(e).id, t = graph.target(e).id;
      if (s < nodeCount)
        ++degree[s];
      if (t < nodeCount)
        ++degree[t];
    }
    delete edges;
  }
  if (capacity != nullptr)
    k.capacities = edgeRun.capacities.figures();
  if (lower != nullptr)
    k.lowerBounds = edgeRun.lowers.figures();
  if (cost != nullptr)
    k.costs = edgeRun.costs.figures();
  if (supply != nullptr)
    k.supplies = nodeRun.supplies.figures();
  if (weight != nullptr)
    k.nodeWeights = nodeRun.weights.figures();
  // The report names the graph's nodes, which are the file's 1..n in id order.
  if (k.kind == "max" && read.sourceNode)
    k.source = *read.sourceNode + 1;
  if (k.kind == "max" && read.sinkNode)
    k.sink = *read.sinkNode + 1;
  if (side != nullptr) {
    k.firstSide = static_cast<std::uint64_t>(std::count(side->begin(), side->end(), true));
  } else if (k.kind == "asn") {
    // Without a first side no arc leaves it.
    k.firstSide = 0;
    k.crossingWrongWay = graph.edgeCount();
  }
  if (!degree.empty()) {
    const auto [lo, hi] = std::minmax_element(degree.begin(), degree.end());
    k.degreeMin = *lo;
    k.degreeMax = *hi;
    k.degreeMean = 2.0 * static_cast<double>(graph.edgeCount()) / nodeCount;
  }
  return k;
}

const char* supplyBalance(const KindFigures& k) {
  if (!k.supplies || k.supplies->sum == 0)
    return "exact";
  const double scale = std::max(k.supplyTotal, k.demandTotal);
  return std::abs(k.supplies->sum) <= SUPPLY_TOLERANCE * scale ? "within rounding" : "";
}

std::string valueText(const std::optional<ValueFigures>& v) {
  if (!v || v->count == 0)
    return "none";
  return "min " + number(v->min) + ", max " + number(v->max) + ", sum " + number(v->sum);
}

nlohmann::json kindJson(const KindFigures& k) {
  nlohmann::json j;
  j["kind"] = k.kind;
  if (k.kind == "max") {
    j["source"] = k.source ? nlohmann::json(*k.source) : nlohmann::json(nullptr);
    j["sink"] = k.sink ? nlohmann::json(*k.sink) : nlohmann::json(nullptr);
  }
  if (k.carries(CAPACITY))
    j["capacities"] = valueJson(k.capacities);
  if (k.carries(LOWER_BOUND)) {
    j["lower_bounds"] = valueJson(k.lowerBounds);
    j["lower_above_capacity"] = k.lowerAboveCapacity;
  }
  if (k.carries(SUPPLY)) {
    j["supplies"] = valueJson(k.supplies);
    if (k.supplies) {
      j["supplies"]["supply"] = numberJson(k.supplyTotal);
      j["supplies"]["demand"] = numberJson(k.demandTotal);
      j["supplies"]["balanced"] = *supplyBalance(k) != '\0';
      j["supplies"]["balance"] = *supplyBalance(k) != '\0' ? supplyBalance(k) : "not balanced";
    }
  }
  if (k.carries(COST))
    j["costs"] = valueJson(k.costs);
  if (k.kind == "asn") {
    j["first_side"] = k.firstSide ? nlohmann::json(*k.firstSide) : nlohmann::json(nullptr);
    j["arcs_not_from_first_side"] = k.crossingWrongWay;
  }
  if (k.undirected())
    j["degrees"] = {{"min", k.degreeMin}, {"max", k.degreeMax}, {"mean", numberJson(k.degreeMean)}};
  if (k.carries(WEIGHTS))
    j["node_weights"] = valueJson(k.nodeWeights);
  return j;
}

} // namespace orvane::host
