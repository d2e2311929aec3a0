#ifndef ORVANE_DENSEPROPERTY_H
#define ORVANE_DENSEPROPERTY_H

#include <string>
#include <vector>

#include "Edge.h"
#include "Node.h"
#include "PropertyInterface.h"

namespace ovn {

namespace dense {

/// The setters' fast path into one array of values by id: stores v at id when
/// that needs no reallocation (in place, or appended within the capacity);
/// false otherwise, and nothing changed.
template <typename V, typename A>
bool trySetAt(std::vector<V, A>& values, unsigned int id, const V& v) {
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

/// Stores v at id, growing values with fill; the first growth reserves
/// capacityHint slots (a failure to reserve is ignored: it is only a hint).
template <typename V, typename A>
void storeAt(std::vector<V, A>& values, unsigned int id, const V& v, const V& fill,
             unsigned int capacityHint);

/// The bulk ranges' growth: slots for ids below end, the new ones below first
/// holding fill, those from first up unwritten; the first growth reserves
/// capacityHint slots (a failure to reserve is ignored).
template <typename V, typename A>
void growUnwritten(std::vector<V, A>& values, unsigned int first, unsigned int end, const V& fill,
                   unsigned int capacityHint);

} // namespace dense

/// The untyped operations of a property whose values live in two dense arrays
/// by id (ARRAY: get, getDefault, storedSize, set, reset), one for nodes and one
/// for edges. P is the concrete property; it supplies the typed getters and
/// setters, which these operations call so that every change is notified.
/// An element "holds a value of its own" when its value differs from the default.
/// The bodies are compiled into the core library for its two properties.
template <typename P, typename TRAITS, typename ARRAY>
class DenseProperty : public PropertyInterface {
public:
  typedef typename TRAITS::RealType RealType;

  void erase(const node n) override;
  void erase(const edge e) override;
  bool copy(const node destination, const node source, PropertyInterface* property,
            bool ifNotDefault = false) override;
  bool copy(const edge destination, const edge source, PropertyInterface* property,
            bool ifNotDefault = false) override;
  /// Assignment from a property of the same class: with the same graph this one
  /// takes the other's defaults and values; with another graph the elements both
  /// graphs hold are copied and the defaults stay. Another class is ignored.
  void copy(PropertyInterface* property) override;
  /// A new property of the same class for g under n with this one's defaults; not attached.
  PropertyInterface* clonePrototype(Graph* g, const std::string& n) override;

  std::string getNodeStringValue(const node n) const override;
  std::string getEdgeStringValue(const edge e) const override;
  bool setNodeStringValue(const node n, const std::string& v) override;
  bool setEdgeStringValue(const edge e, const std::string& v) override;
  std::string getNodeDefaultStringValue() const override;
  std::string getEdgeDefaultStringValue() const override;
  bool setAllNodeStringValue(const std::string& v) override;
  bool setAllEdgeStringValue(const std::string& v) override;

  /// Boxes are TypedValueContainer<RealType>; a box of another kind is ignored.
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

  /// Elements holding a value of their own, in id order, limited to the
  /// elements of g (of the property's graph when g is null; unfiltered when both
  /// are null). The iterator reads the property in place: it is valid while the
  /// property does not change. One pass over the stored ids.
  Iterator<node>* getNonDefaultValuatedNodes(const Graph* g = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedNodes(const Graph* g = nullptr) const override;
  Iterator<edge>* getNonDefaultValuatedEdges(const Graph* g = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedEdges(const Graph* g = nullptr) const override;

  unsigned int nodeValueSize() const override { return sizeof(RealType); }
  void writeNodeDefaultValue(std::ostream& oss) const override;
  void writeNodeValue(std::ostream& oss, node n) const override;
  /// Readers restore values without notification; false (nothing changed) on a short stream.
  bool readNodeDefaultValue(std::istream& iss) override;
  bool readNodeValue(std::istream& iss, node n) override;
  unsigned int edgeValueSize() const override { return sizeof(RealType); }
  void writeEdgeDefaultValue(std::ostream& oss) const override;
  void writeEdgeValue(std::ostream& oss, edge e) const override;
  bool readEdgeDefaultValue(std::istream& iss) override;
  bool readEdgeValue(std::istream& iss, edge e) override;

  /// Hands the element to the installed calculator; nothing without one.
  void computeMetaValue(node n, Graph* sg, Graph* mg) override;
  void computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) override;
  /// Installs a P::MetaValueCalculator (or none with null); a calculator of
  /// another kind is refused with a line on warning() and changes nothing.
  void setMetaValueCalculator(PropertyInterface::MetaValueCalculator* mvCalc) override;

  /// -1, 0 or 1 as the first value orders before, equal to or after the second.
  int compare(const node n1, const node n2) const override;
  int compare(const edge e1, const edge e2) const override;

  /// Bulk filling from several threads, for the values of many new elements at
  /// once. A fill is opened, filled and closed:
  /// - openNodeRange(first, end, wide) (one thread, no fill running) makes a
  ///   slot for every id below end: a new one below first takes the default, the
  ///   new ones from first up are left unset until a fill covers them. wide readies the storage for
  ///   any value (see DoubleValueArray); a value the storage cannot hold otherwise needs it. The
  ///   storage moves (and no other thread may fill meanwhile) exactly when nodeRangeMoves says so.
  /// - fillNodeValues (any threads at once, for disjoint ranges of ids) stores
  ///   values; every slot the opening left unset must be covered by one fill.
  /// - closeNodeRange (one thread, after every fill) ends the fill; only then
  ///   may the property be read or changed otherwise.
  /// When the property has listeners, a fill stores its values one by one, each
  /// between its before and after notification as setNodeValue sends them, on
  /// the filling thread; fill from one thread then. Without listeners nothing is
  /// sent. The same for edges.
  bool nodeRangeMoves(unsigned int end, bool wide) const;
  void openNodeRange(unsigned int first, unsigned int end, bool wide);
  /// Ids first..first+count-1: value k is values[k], where given is null or
  /// given[k] is not 0; an id not given keeps its value (the default in a
  /// slot added since the fill was opened).
  void fillNodeValues(unsigned int first, unsigned int count, const RealType* values,
                      const unsigned char* given = nullptr);
  /// Ids first..last-1: the slots added since the fill was opened take the default, then
  /// values[k] goes to ids[k], in order (a later one wins). Every ids[k] is
  /// below last; an id outside first..last-1 is allowed when no other fill
  /// writes it meanwhile.
  void fillNodeValues(unsigned int first, unsigned int last, const unsigned int* ids,
                      const RealType* values, unsigned int count);
  void closeNodeRange();
  bool edgeRangeMoves(unsigned int end, bool wide) const;
  void openEdgeRange(unsigned int first, unsigned int end, bool wide);
  void fillEdgeValues(unsigned int first, unsigned int count, const RealType* values,
                      const unsigned char* given = nullptr);
  void fillEdgeValues(unsigned int first, unsigned int last, const unsigned int* ids,
                      const RealType* values, unsigned int count);
  void closeEdgeRange();

protected:
  DenseProperty(Graph* g, const std::string& n) {
    graph = g;
    name = n;
  }

  /// The growing path of the typed setters: the first growth reserves room for
  /// every element of the graph (a failure to reserve is ignored).
  void storeNodeValue(const node n, const RealType& v);
  void storeEdgeValue(const edge e, const RealType& v);
  /// Makes v the default and the value of every node (edge), between one notification pair.
  void resetNodeValues(const RealType& v);
  void resetEdgeValues(const RealType& v);

  ARRAY nodeValues;
  ARRAY edgeValues;

private:
  P& self() { return static_cast<P&>(*this); }
  const P& self() const { return static_cast<const P&>(*this); }

  // The node and the edge side, chosen by the handle type.
  ARRAY& values(node) { return nodeValues; }
  ARRAY& values(edge) { return edgeValues; }
  const ARRAY& values(node) const { return nodeValues; }
  const ARRAY& values(edge) const { return edgeValues; }
  void setValue(node n, const RealType& v) { self().setNodeValue(n, v); }
  void setValue(edge e, const RealType& v) { self().setEdgeValue(e, v); }
  void setAllValues(node, const RealType& v) { self().setAllNodeValue(v); }
  void setAllValues(edge, const RealType& v) { self().setAllEdgeValue(v); }

  template <typename ELT>
  bool copyValue(ELT destination, ELT source, PropertyInterface* property, bool ifNotDefault);
  template <typename ELT> void assignValues(const DenseProperty& from, bool sameGraph);
  template <typename ELT> bool setString(ELT e, const std::string& v);
  template <typename ELT> bool setAllString(const std::string& v);
  template <typename ELT> DataMem* nonDefaultBox(ELT e) const;
  template <typename ELT> void setBoxed(ELT e, const DataMem* v);
  template <typename ELT> void setAllBoxed(const DataMem* v);
  template <typename ELT> Iterator<ELT>* nonDefault(const Graph* g) const;
  template <typename ELT> unsigned int countNonDefault(const Graph* g) const;
  template <typename ELT> bool readDefault(std::istream& iss);
  template <typename ELT> bool readValue(std::istream& iss, ELT e);
  template <typename ELT> int compareValues(ELT a, ELT b) const;
  template <typename ELT> void notifyBefore(ELT e);
  template <typename ELT> void notifyAfter(ELT e);
  template <typename ELT> unsigned int rangeHint() const;
  template <typename ELT>
  void fillRange(unsigned int first, unsigned int count, const RealType* v,
                 const unsigned char* given);
  template <typename ELT>
  void fillScattered(unsigned int first, unsigned int last, const unsigned int* ids,
                     const RealType* v, unsigned int count);
};

} // namespace ovn

#endif
