#ifndef ORVANE_IMPORT_GRAPHVALUES_H
#define ORVANE_IMPORT_GRAPHVALUES_H

#include <string>
#include <vector>

#include <orvane/Edge.h>
#include <orvane/Node.h>
#include <orvane/Vector.h>

namespace ovn {
class DoubleProperty;
class Graph;
class LayoutProperty;
class PropertyInterface;
} // namespace ovn

namespace orvane::host {

/// Read access to what an import leaves in a graph: "weights", "viewLabel" and
/// "viewLayout". A property that is missing, or of another value type, reads as
/// the default (0, the empty label, the origin). The labels are read through
/// the untyped property interface: the string property's class lives in the
/// plug-in, and its type is not shared with the host. Valid while the graph
/// and its properties are unchanged.
class GraphValues {
public:
  explicit GraphValues(const ovn::Graph& g);

  double nodeWeight(ovn::node n) const;
  double edgeWeight(ovn::edge e) const;
  const ovn::Coord& position(ovn::node n) const;
  std::string label(ovn::node n) const;
  std::string defaultLabel() const;

  /// Ids of the nodes whose label differs from the default, ascending.
  std::vector<unsigned int> labelledNodeIds() const;
  unsigned int labelledNodeCount() const;
  /// Entry k: node k has a position other than the layout's default (all
  /// false without a layout). Stands for the nodes that got a coordinate line
  /// when the plug-in does not say which did.
  std::vector<bool> placedByPosition() const;

  const ovn::LayoutProperty* layout() const { return layoutProperty; }

private:
  const ovn::Graph& graph;
  const ovn::DoubleProperty* weights;
  const ovn::LayoutProperty* layoutProperty;
  const ovn::PropertyInterface* labels;
};

} // namespace orvane::host

#endif
