#include "GraphValues.h"

#include <algorithm>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/LayoutProperty.h>

namespace orvane::host {

namespace {

const ovn::Coord ORIGIN;

} // namespace

GraphValues::GraphValues(const ovn::Graph& g)
    : graph(g), weights(dynamic_cast<const ovn::DoubleProperty*>(g.findProperty("weights"))),
      layoutProperty(dynamic_cast<const ovn::LayoutProperty*>(g.findProperty("viewLayout"))),
      labels(g.findProperty("viewLabel")) {
  if (labels != nullptr && labels->getTypename() != "string")
    labels = nullptr;
}

double GraphValues::nodeWeight(ovn::node n) const {
  return weights != nullptr ? weights->getNodeValue(n) : 0.0;
}

double GraphValues::edgeWeight(ovn::edge e) const {
  return weights != nullptr ? weights->getEdgeValue(e) : 0.0;
}

const ovn::Coord& GraphValues::position(ovn::node n) const {
  return layoutProperty != nullptr ? layoutProperty->getNodeValue(n) : ORIGIN;
}

std::string GraphValues::label(ovn::node n) const {
  return labels != nullptr ? labels->getNodeStringValue(n) : std::string();
}

std::string GraphValues::defaultLabel() const {
  return labels != nullptr ? labels->getNodeDefaultStringValue() : std::string();
}

std::vector<unsigned int> GraphValues::labelledNodeIds() const {
  std::vector<unsigned int> ids;
  if (labels == nullptr)
    return ids;
  ovn::Iterator<ovn::node>* it = labels->getNonDefaultValuatedNodes(&graph);
  while (it->hasNext())
    ids.push_back(it->next().id);
  delete it;
  // A sparse container hands its elements out in hash order.
  std::sort(ids.begin(), ids.end());
  return ids;
}

unsigned int GraphValues::labelledNodeCount() const {
  return labels != nullptr ? labels->numberOfNonDefaultValuatedNodes(&graph) : 0;
}

std::vector<bool> GraphValues::placedByPosition() const {
  std::vector<bool> placed(graph.nodeCount(), false);
  if (layoutProperty == nullptr)
    return placed;
  // Only the stored slots are visited: nothing when no position was set.
  ovn::Iterator<ovn::node>* nodes = layoutProperty->getNonDefaultValuatedNodes(&graph);
  while (nodes->hasNext()) {
    const ovn::node n = nodes->next();
    if (n.id < placed.size())
      placed[n.id] = true;
  }
  delete nodes;
  return placed;
}

} // namespace orvane::host
