#ifndef ORVANE_LAYOUTPROPERTY_H
#define ORVANE_LAYOUTPROPERTY_H

#include <string>
#include <vector>

#include "Edge.h"
#include "Node.h"
#include "PropertyInterface.h"
#include "Vector.h"

namespace ovn {

class Graph;

/// Dense storage of points indexed by element id (12 bytes each), grown on
/// demand; ids past the end read as the default.
class CoordValueArray {
public:
  explicit CoordValueArray(const Coord& defaultValue = Coord()) { reset(defaultValue); }

  const Coord& get(unsigned int id) const {
    return id < values.size() ? values[id] : defaultValue;
  }
  /// Stores v at id when that needs no growth; false otherwise.
  bool trySet(unsigned int id, const Coord& v) {
    if (id < values.size()) {
      values[id] = v;
      return true;
    }
    if (id == values.size() && id < values.capacity()) {
      values.push_back(v);
      return true;
    }
    return false;
  }
  /// Stores v at id, growing as needed; the first growth reserves capacityHint
  /// slots (a failure to reserve is ignored).
  void set(unsigned int id, const Coord& v, unsigned int capacityHint);
  /// Every id reads v from now on; the storage is released.
  void reset(const Coord& v);
  const Coord& getDefault() const { return defaultValue; }
  /// One past the highest id that may hold a value other than the default.
  unsigned int storedSize() const { return static_cast<unsigned int>(values.size()); }

private:
  Coord defaultValue;
  std::vector<Coord> values;
};

/// A property holding one point (x, y, z) for every node and every edge, plus a
/// default for each kind. Values are stored densely by id: 12 bytes an element
/// up to the highest id set, nothing beyond it.
class LayoutProperty : public PropertyInterface {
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
  ~LayoutProperty() override;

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
  void setAllNodeValue(const Coord& v);
  void setAllEdgeValue(const Coord& v);

  void erase(const node n) override;
  void erase(const edge e) override;
  bool copy(const node destination, const node source, PropertyInterface* property,
            bool ifNotDefault = false) override;
  bool copy(const edge destination, const edge source, PropertyInterface* property,
            bool ifNotDefault = false) override;
  void copy(PropertyInterface* property) override;
  /// A new property for g under n with this one's defaults; not attached.
  PropertyInterface* clonePrototype(Graph* g, const std::string& n) override;
  std::string getTypename() const override { return "layout"; }

  std::string getNodeStringValue(const node n) const override;
  std::string getEdgeStringValue(const edge e) const override;
  bool setNodeStringValue(const node n, const std::string& v) override;
  bool setEdgeStringValue(const edge e, const std::string& v) override;
  std::string getNodeDefaultStringValue() const override;
  std::string getEdgeDefaultStringValue() const override;
  bool setAllNodeStringValue(const std::string& v) override;
  bool setAllEdgeStringValue(const std::string& v) override;

  DataMem* getNodeDefaultDataMemValue() const override;
  DataMem* getEdgeDefaultDataMemValue() const override;
  void setAllNodeDataMemValue(const DataMem* v) override;
  void setAllEdgeDataMemValue(const DataMem* v) override;
  DataMem* getNodeDataMemValue(const node n) const override;
  DataMem* getEdgeDataMemValue(const edge e) const override;
  DataMem* getNonDefaultDataMemValue(const node n) const override;
  DataMem* getNonDefaultDataMemValue(const edge e) const override;
  void setNodeDataMemValue(const node n, const DataMem* v) override;
  void setEdgeDataMemValue(const edge e, const DataMem* v) override;

  /// Elements whose value differs from the default, in id order, limited to the
  /// elements of g (of the property's graph when g is null; unfiltered when both are null).
  Iterator<node>* getNonDefaultValuatedNodes(const Graph* g = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedNodes(const Graph* g = nullptr) const override;
  Iterator<edge>* getNonDefaultValuatedEdges(const Graph* g = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedEdges(const Graph* g = nullptr) const override;

  unsigned int nodeValueSize() const override { return 12; }
  void writeNodeDefaultValue(std::ostream& oss) const override;
  void writeNodeValue(std::ostream& oss, node n) const override;
  bool readNodeDefaultValue(std::istream& iss) override;
  bool readNodeValue(std::istream& iss, node n) override;
  unsigned int edgeValueSize() const override { return 12; }
  void writeEdgeDefaultValue(std::ostream& oss) const override;
  void writeEdgeValue(std::ostream& oss, edge e) const override;
  bool readEdgeDefaultValue(std::istream& iss) override;
  bool readEdgeValue(std::istream& iss, edge e) override;

  /// Hands the element to the installed calculator; nothing without one.
  void computeMetaValue(node n, Graph* sg, Graph* mg) override;
  void computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) override;
  /// Installs a LayoutProperty::MetaValueCalculator (or none with null); a
  /// calculator of another kind is refused with a line on warning().
  void setMetaValueCalculator(PropertyInterface::MetaValueCalculator* mvCalc) override;

  /// Orders points by x, then y, then z.
  int compare(const node n1, const node n2) const override;
  int compare(const edge e1, const edge e2) const override;

private:
  // The operations shared with the other dense property (core/DenseProperty.h).
  template <typename, typename> friend struct DenseOps;

  // The growing paths of the setters: they reserve for the graph's size.
  void storeNodeValue(const node n, const Coord& v);
  void storeEdgeValue(const edge e, const Coord& v);

  CoordValueArray nodeValues;
  CoordValueArray edgeValues;
};

} // namespace ovn

#endif
