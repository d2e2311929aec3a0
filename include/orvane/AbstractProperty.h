#ifndef ORVANE_ABSTRACTPROPERTY_H
#define ORVANE_ABSTRACTPROPERTY_H

#include <iosfwd>
#include <string>

#include "DataSet.h"
#include "Edge.h"
#include "Iterator.h"
#include "MutableContainer.h"
#include "Node.h"
#include "PropertyInterface.h"

namespace ovn {

class Graph;

/// A typed property: one value of Tnode::RealType per node and one of
/// Tedge::RealType per edge, each kind with its own default, stored in two
/// MutableContainers indexed by element id. Every change made through a
/// public setter is announced to the listeners before and after it; the
/// constructor and the readers of serialised values change values silently.
/// A concrete class supplies clonePrototype and getTypename.
template <class Tnode, class Tedge, class Tprop = PropertyInterface>
class AbstractProperty : public Tprop {
public:
  typedef typename Tnode::RealType NodeValue;
  typedef typename Tedge::RealType EdgeValue;
  typedef typename StoredType<NodeValue>::ReturnedConstValue NodeConstValue;
  typedef typename StoredType<EdgeValue>::ReturnedConstValue EdgeConstValue;

  /// Computes the values of meta elements; supplied by users of the property,
  /// never owned by it.
  class MetaValueCalculator : public PropertyInterface::MetaValueCalculator {
  public:
    virtual void computeNodeMetaValue(AbstractProperty<Tnode, Tedge, Tprop>* property, node n,
                                      Graph* sg, Graph* mg) = 0;
    virtual void computeEdgeMetaValue(AbstractProperty<Tnode, Tedge, Tprop>* property, edge e,
                                      Iterator<edge>* itE, Graph* mg) = 0;
  };

  /// Every node and edge reads the traits' default. Not registered with sg:
  /// attaching it is the caller's business. No notification.
  AbstractProperty(Graph* sg, const std::string& n);

  /// Stores the default through the setter, so the pair of notifications is sent.
  void erase(const node n) override;
  void erase(const edge e) override;
  /// Gives destination the source element's value of property (a property of
  /// this class). With ifNotDefault, a source element without a value of its own
  /// copies nothing and answers false. False for a null or foreign property.
  bool copy(const node destination, const node source, PropertyInterface* property,
            bool ifNotDefault = false) override;
  bool copy(const edge destination, const edge source, PropertyInterface* property,
            bool ifNotDefault = false) override;
  /// Assigns through the virtual operator=; a null or foreign property is ignored.
  void copy(PropertyInterface* property) override;

  std::string getNodeStringValue(const node n) const override;
  std::string getEdgeStringValue(const edge e) const override;
  /// False, with nothing changed and nothing notified, when the traits refuse the text.
  bool setNodeStringValue(const node inN, const std::string& inV) override;
  bool setEdgeStringValue(const edge inE, const std::string& inV) override;
  std::string getNodeDefaultStringValue() const override;
  std::string getEdgeDefaultStringValue() const override;
  bool setAllNodeStringValue(const std::string& inV) override;
  bool setAllEdgeStringValue(const std::string& inV) override;

  /// Boxes are TypedValueContainer<RealType>; a new box is the caller's. A null
  /// box or one of another kind is ignored by the setters, which keep no box.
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

  /// The elements holding a value of their own, in the container's order; the
  /// caller deletes the iterator, which releases the whole chain. A named
  /// property filters by g only when g is another graph than its own; an
  /// unnamed one always filters, by g or else by its own graph (nothing is
  /// dropped when both are null). Visits only the stored entries. Valid until
  /// the property changes.
  Iterator<node>* getNonDefaultValuatedNodes(const Graph* g = nullptr) const override;
  /// Constant time with a null g (the container's count, unfiltered whatever
  /// the name); otherwise one pass over getNonDefaultValuatedNodes(g).
  unsigned int numberOfNonDefaultValuatedNodes(const Graph* g = nullptr) const override;
  Iterator<edge>* getNonDefaultValuatedEdges(const Graph* g = nullptr) const override;
  unsigned int numberOfNonDefaultValuatedEdges(const Graph* g = nullptr) const override;

  /// The size of one stored value in the framework's 32-bit layout.
  unsigned int nodeValueSize() const override { return 4; }
  void writeNodeDefaultValue(std::ostream& oss) const override;
  void writeNodeValue(std::ostream& oss, node n) const override;
  /// The readers change values without notification; on a failed read they
  /// answer false and change nothing.
  bool readNodeDefaultValue(std::istream& iss) override;
  bool readNodeValue(std::istream& iss, node n) override;
  unsigned int edgeValueSize() const override { return 4; }
  void writeEdgeDefaultValue(std::ostream& oss) const override;
  void writeEdgeValue(std::ostream& oss, edge e) const override;
  bool readEdgeDefaultValue(std::istream& iss) override;
  bool readEdgeValue(std::istream& iss, edge e) override;

  /// Hands the element to the installed calculator; nothing without one.
  void computeMetaValue(node n, Graph* sg, Graph* mg) override;
  void computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) override;
  /// Installs mvCalc (null uninstalls). A calculator that is not this class's
  /// MetaValueCalculator is a programming error: a warning line, then abort().
  void setMetaValueCalculator(PropertyInterface::MetaValueCalculator* mvCalc) override;

  /// Texts order by their bytes taken as unsigned, a prefix first.
  int compare(const node n1, const node n2) const override;
  int compare(const edge e1, const edge e2) const override;

  /// A copy of the default.
  virtual NodeValue getNodeDefaultValue() const;
  virtual EdgeValue getEdgeDefaultValue() const;
  /// A reference into the container; it copies nothing.
  virtual NodeConstValue getNodeValue(const node n) const;
  virtual EdgeConstValue getEdgeValue(const edge e) const;
  virtual void setNodeValue(const node n, const NodeValue& v);
  virtual void setEdgeValue(const edge e, const EdgeValue& v);
  /// v becomes the default of every node; one pair of notifications in all.
  virtual void setAllNodeValue(const NodeValue& v);
  virtual void setAllEdgeValue(const EdgeValue& v);
  /// Same graph (or none here): takes prop's defaults and values. Other graph:
  /// copies the values of the elements both graphs hold and keeps the defaults.
  /// A source without a graph gives a property that has one nothing to copy.
  /// Self-assignment changes nothing. Every change goes through the setters.
  virtual AbstractProperty<Tnode, Tedge, Tprop>&
  operator=(AbstractProperty<Tnode, Tedge, Tprop>& prop);
  /// Called last by operator= so that a derived class can copy its own state.
  // NOLINTNEXTLINE(readability-identifier-naming): the framework's name
  virtual void clone_handler(AbstractProperty<Tnode, Tedge, Tprop>&) {}

protected:
  MutableContainer<NodeValue> nodeProperties;
  MutableContainer<EdgeValue> edgeProperties;
  NodeValue nodeDefaultValue;
  EdgeValue edgeDefaultValue;
};

} // namespace ovn

#include "cxx/AbstractProperty.cxx"

#endif
