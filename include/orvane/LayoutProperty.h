#ifndef ORVANE_LAYOUTPROPERTY_H
#define ORVANE_LAYOUTPROPERTY_H

#include <string>
#include <vector>

#include "DenseProperty.h"
#include "Edge.h"
#include "Node.h"
#include "PropertyTypes.h"
#include "UninitializedAllocator.h"
#include "Vector.h"

namespace ovn {

class Graph;

/// Dense storage of points indexed by element id (12 bytes each), grown on
/// demand; ids past the end read as the default.
class CoordValueArray {
public:
  explicit CoordValueArray(const Coord& initial = Coord()) { reset(initial); }

  const Coord& get(unsigned int id) const { return id < values.size() ? values[id] : defaultValue; }
  /// Stores v at id when that needs no growth; false otherwise.
  bool trySet(unsigned int id, const Coord& v) { return dense::trySetAt(values, id, v); }
  /// Stores v at id, growing as needed; the first growth reserves capacityHint
  /// slots (a failure to reserve is ignored).
  void set(unsigned int id, const Coord& v, unsigned int capacityHint);
  /// Every id reads v from now on; the storage is released.
  void reset(const Coord& v);
  const Coord& getDefault() const { return defaultValue; }
  /// One past the highest id that may hold a value other than the default.
  unsigned int storedSize() const { return static_cast<unsigned int>(values.size()); }

  /// The bulk fills, as DoubleValueArray's (a point needs no widening).
  bool openMoves(unsigned int end, bool) const { return end > values.capacity(); }
  void open(unsigned int first, unsigned int end, unsigned int capacityHint, bool);
  bool fresh(unsigned int id) const { return id >= freshFrom; }
  void put(unsigned int id, const Coord& v) { values[id] = v; }
  void close() { freshFrom = NOT_OPEN; }

private:
  static constexpr unsigned int NOT_OPEN = ~0u;
  Coord defaultValue;
  // The stored size when the bulk fill was opened: the slots from there up are its own.
  unsigned int freshFrom = NOT_OPEN;
  std::vector<Coord, UninitializedAllocator<Coord>> values;
};

/// A property holding one point (x, y, z) for every node and every edge, plus a
/// default for each kind. Values are stored densely by id: 12 bytes an element
/// up to the highest id set, nothing beyond it.
class LayoutProperty : public DenseProperty<LayoutProperty, PointType, CoordValueArray> {
public:
  /// Computes the values of meta elements; installed with setMetaValueCalculator, never owned.
  class MetaValueCalculator : public PropertyInterface::MetaValueCalculator {
  public:
    virtual void computeNodeMetaValue(LayoutProperty* property, node n, Graph* sg, Graph* mg);
    virtual void computeEdgeMetaValue(LayoutProperty* property, edge e, Iterator<edge>* itE,
                                      Graph* mg);
  };

  /// A property for graph g (may be null) under name; not attached to g.
  explicit LayoutProperty(Graph* g, const std::string& name = "");

  /// The reference stays valid until the next change of this property.
  const Coord& getNodeValue(const node n) const { return nodeValues.get(n.id); }
  const Coord& getEdgeValue(const edge e) const { return edgeValues.get(e.id); }
  /// Stores one value, between a before and an after notification. Amortised constant time.
  void setNodeValue(const node n, const Coord& v) {
    notifyBeforeSetNodeValue(n);
    if (!nodeValues.trySet(n.id, v))
      storeNodeValue(n, v);
    notifyAfterSetNodeValue(n);
  }
  void setEdgeValue(const edge e, const Coord& v) {
    notifyBeforeSetEdgeValue(e);
    if (!edgeValues.trySet(e.id, v))
      storeEdgeValue(e, v);
    notifyAfterSetEdgeValue(e);
  }
  const Coord& getNodeDefaultValue() const { return nodeValues.getDefault(); }
  const Coord& getEdgeDefaultValue() const { return edgeValues.getDefault(); }
  /// Makes v the default and the value of every node (edge); one notification pair.
  void setAllNodeValue(const Coord& v) { resetNodeValues(v); }
  void setAllEdgeValue(const Coord& v) { resetEdgeValues(v); }

  std::string getTypename() const override { return "layout"; }
};

extern template class DenseProperty<LayoutProperty, PointType, CoordValueArray>;

} // namespace ovn

#endif
