#include "KindFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>

namespace orvane::host {

namespace {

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
  if (kind == "max")
    return "max-flow";
  if (kind == "min")
    return "min-cost flow";
  if (kind == "asn")
    return "assignment";
  if (kind == "col")
    return "coloring";
  return kind == "edge" ? "undirected graph" : kind;
}

std::optional<KindFigures> computeKindFigures(const ovn::Graph& graph,
                                              const dimacs::ReadRecords& read) {
  if (!read.problemKind || read.problemKind->empty())
    return std::nullopt;
  KindFigures k;
  k.kind = *read.problemKind;
  const bool arcsCarry = k.kind == "max" || k.kind == "min";
  const ovn::DoubleProperty* capacity = arcsCarry ? doubleProperty(graph, "capacity") : nullptr;
  const ovn::DoubleProperty* lower =
      k.kind == "min" ? doubleProperty(graph, "lowerBound") : nullptr;
  const ovn::DoubleProperty* cost =
      k.kind == "min" || k.kind == "asn" ? doubleProperty(graph, "cost") : nullptr;
  const ovn::DoubleProperty* supply = k.kind == "min" ? doubleProperty(graph, "supply") : nullptr;
  const ovn::DoubleProperty* weight = k.undirected() ? doubleProperty(graph, "weights") : nullptr;
  const std::vector<bool>* side = k.kind == "asn" && read.firstSide ? &*read.firstSide : nullptr;
  const auto onFirstSide = [side](ovn::node n) { return n.id < side->size() && (*side)[n.id]; };

  ValueRun capacities, lowers, costs, supplies, weights;
  const std::uint32_t nodeCount = graph.nodeCount();
  std::vector<std::uint64_t> degree(k.undirected() ? nodeCount : 0, 0);
  ovn::Iterator<ovn::edge>* edges = graph.allEdges();
  while (edges->hasNext()) {
    const ovn::edge e = edges->next();
    if (capacity != nullptr)
      capacities.add(capacity->getEdgeValue(e));
    if (lower != nullptr) {
      lowers.add(lower->getEdgeValue(e));
      if (capacity != nullptr && lower->getEdgeValue(e) > capacity->getEdgeValue(e))
        ++k.lowerAboveCapacity;
    }
    if (cost != nullptr)
      costs.add(cost->getEdgeValue(e));
    if (side != nullptr && (!onFirstSide(graph.source(e)) || onFirstSide(graph.target(e))))
      ++k.crossingWrongWay;
    if (k.undirected()) {
      const std::uint32_t s = graph.source(e).id, t = graph.target(e).id;
      if (s < nodeCount)
        ++degree[s];
      if (t < nodeCount)
        ++degree[t];
    }
  }
  delete edges;
  if (supply != nullptr || weight != nullptr) {
    ovn::Iterator<ovn::node>* nodes = graph.allNodes();
    while (nodes->hasNext()) {
      const ovn::node n = nodes->next();
      if (supply != nullptr) {
        const double v = supply->getNodeValue(n);
        supplies.add(v);
        k.supplyTotal += v > 0 ? v : 0;
        k.demandTotal += v < 0 ? -v : 0;
      }
      if (weight != nullptr)
        weights.add(weight->getNodeValue(n));
    }
    delete nodes;
  }
  if (capacity != nullptr)
    k.capacities = capacities.figures();
  if (lower != nullptr)
    k.lowerBounds = lowers.figures();
  if (cost != nullptr)
    k.costs = costs.figures();
  if (supply != nullptr)
    k.supplies = supplies.figures();
  if (weight != nullptr)
    k.nodeWeights = weights.figures();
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
  if (k.kind == "max" || k.kind == "min")
    j["capacities"] = valueJson(k.capacities);
  if (k.kind == "min") {
    j["lower_bounds"] = valueJson(k.lowerBounds);
    j["lower_above_capacity"] = k.lowerAboveCapacity;
    j["supplies"] = valueJson(k.supplies);
    if (k.supplies) {
      j["supplies"]["supply"] = numberJson(k.supplyTotal);
      j["supplies"]["demand"] = numberJson(k.demandTotal);
      j["supplies"]["balanced"] = k.supplies->sum == 0;
    }
  }
  if (k.kind == "min" || k.kind == "asn")
    j["costs"] = valueJson(k.costs);
  if (k.kind == "asn") {
    j["first_side"] = k.firstSide ? nlohmann::json(*k.firstSide) : nlohmann::json(nullptr);
    j["arcs_not_from_first_side"] = k.crossingWrongWay;
  }
  if (k.undirected()) {
    j["degrees"] = {{"min", k.degreeMin}, {"max", k.degreeMax}, {"mean", numberJson(k.degreeMean)}};
    j["node_weights"] = valueJson(k.nodeWeights);
  }
  return j;
}

} // namespace orvane::host
