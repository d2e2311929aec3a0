#ifndef ORVANE_PROPERTYINTERFACE_H
#define ORVANE_PROPERTYINTERFACE_H

#include <iosfwd>
#include <string>

#include "Edge.h"
#include "Iterator.h"
#include "Node.h"
#include "Observable.h"

namespace ovn {

class Graph;
class DataMem;
class PropertyInterface;

/// A change of a property's values, sent before and after the change.
class PropertyEvent : public Event {
public:
  enum PropertyEventType {
    BEFORE_SET_NODE_VALUE = 0,
    AFTER_SET_NODE_VALUE,
    BEFORE_SET_EDGE_VALUE,
    AFTER_SET_EDGE_VALUE,
    BEFORE_SET_ALL_NODE_VALUE,
    AFTER_SET_ALL_NODE_VALUE,
    BEFORE_SET_ALL_EDGE_VALUE,
    AFTER_SET_ALL_EDGE_VALUE
  };
  PropertyEvent(const PropertyInterface& prop, PropertyEventType type, node n = node(),
                edge e = edge());
  PropertyInterface* getProperty() const;
  PropertyEventType getType() const { return evtType; }
  node getNode() const { return n; }
  edge getEdge() const { return e; }

private:
  PropertyEventType evtType;
  node n;
  edge e;
};

/// The untyped property base: a name, a graph (may be null) and an optional
/// meta-value calculator, plus the value operations every property answers.
/// Once attached to a graph, a property belongs to it.
class PropertyInterface : public Observable {
public:
  /// Computes values of meta elements; installed by users, never owned.
  class MetaValueCalculator {
  public:
    virtual ~MetaValueCalculator() {}
  };

  PropertyInterface();
  ~PropertyInterface() override;

  const std::string& getName() const { return name; }
  Graph* getGraph() const { return graph; }
  MetaValueCalculator* getMetaValueCalculator() const { return metaValueCalculator; }

  virtual void erase(const node n) = 0;
  virtual void erase(const edge e) = 0;
  virtual bool copy(const node destination, const node source, PropertyInterface* property,
                    bool ifNotDefault = false) = 0;
  virtual bool copy(const edge destination, const edge source, PropertyInterface* property,
                    bool ifNotDefault = false) = 0;
  virtual void copy(PropertyInterface* property) = 0;
  /// A new, empty property of the same class for graph g under name n; not attached.
  virtual PropertyInterface* clonePrototype(Graph* g, const std::string& n) = 0;
  /// The value type's name: "double", "layout", "string".
  virtual std::string getTypename() const = 0;

  virtual std::string getNodeStringValue(const node n) const = 0;
  virtual std::string getEdgeStringValue(const edge e) const = 0;
  virtual bool setNodeStringValue(const node n, const std::string& v) = 0;
  virtual bool setEdgeStringValue(const edge e, const std::string& v) = 0;
  virtual std::string getNodeDefaultStringValue() const = 0;
  virtual std::string getEdgeDefaultStringValue() const = 0;
  virtual bool setAllNodeStringValue(const std::string& v) = 0;
  virtual bool setAllEdgeStringValue(const std::string& v) = 0;

  // Boxed values: every returned box is new and the caller deletes it.
  virtual DataMem* getNodeDefaultDataMemValue() const = 0;
  virtual DataMem* getEdgeDefaultDataMemValue() const = 0;
  virtual void setAllNodeDataMemValue(const DataMem* v) = 0;
  virtual void setAllEdgeDataMemValue(const DataMem* v) = 0;
  virtual DataMem* getNodeDataMemValue(const node n) const = 0;
  virtual DataMem* getEdgeDataMemValue(const edge e) const = 0;
  /// Null when the element holds no value of its own.
  virtual DataMem* getNonDefaultDataMemValue(const node n) const = 0;
  virtual DataMem* getNonDefaultDataMemValue(const edge e) const = 0;
  virtual void setNodeDataMemValue(const node n, const DataMem* v) = 0;
  virtual void setEdgeDataMemValue(const edge e, const DataMem* v) = 0;

  /// Elements holding a value of their own; a new iterator the caller deletes.
  virtual Iterator<node>* getNonDefaultValuatedNodes(const Graph* g = nullptr) const = 0;
  virtual unsigned int numberOfNonDefaultValuatedNodes(const Graph* g = nullptr) const = 0;
  virtual Iterator<edge>* getNonDefaultValuatedEdges(const Graph* g = nullptr) const = 0;
  virtual unsigned int numberOfNonDefaultValuatedEdges(const Graph* g = nullptr) const = 0;

  virtual unsigned int nodeValueSize() const = 0;
  virtual void writeNodeDefaultValue(std::ostream& oss) const = 0;
  virtual void writeNodeValue(std::ostream& oss, node n) const = 0;
  virtual bool readNodeDefaultValue(std::istream& iss) = 0;
  virtual bool readNodeValue(std::istream& iss, node n) = 0;
  virtual unsigned int edgeValueSize() const = 0;
  virtual void writeEdgeDefaultValue(std::ostream& oss) const = 0;
  virtual void writeEdgeValue(std::ostream& oss, edge e) const = 0;
  virtual bool readEdgeDefaultValue(std::istream& iss) = 0;
  virtual bool readEdgeValue(std::istream& iss, edge e) = 0;

  virtual void computeMetaValue(node n, Graph* sg, Graph* mg) = 0;
  virtual void computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) = 0;
  virtual void setMetaValueCalculator(MetaValueCalculator* mvCalc) = 0;

  /// -1, 0 or 1 as the first element's value orders before, equal to or after the second's.
  virtual int compare(const node n1, const node n2) const = 0;
  virtual int compare(const edge e1, const edge e2) const = 0;

protected:
  // Change notifications; they cost one test when nobody listens.
  void notifyBeforeSetNodeValue(const node n) {
    if (hasListeners())
      sendEvent(PropertyEvent(*this, PropertyEvent::BEFORE_SET_NODE_VALUE, n));
  }
  void notifyAfterSetNodeValue(const node n) {
    if (hasListeners())
      sendEvent(PropertyEvent(*this, PropertyEvent::AFTER_SET_NODE_VALUE, n));
  }
  void notifyBeforeSetEdgeValue(const edge e) {
    if (hasListeners())
      sendEvent(PropertyEvent(*this, PropertyEvent::BEFORE_SET_EDGE_VALUE, node(), e));
  }
  void notifyAfterSetEdgeValue(const edge e) {
    if (hasListeners())
      sendEvent(PropertyEvent(*this, PropertyEvent::AFTER_SET_EDGE_VALUE, node(), e));
  }
  void notifyBeforeSetAllNodeValue() {
    if (hasListeners())
      sendEvent(PropertyEvent(*this, PropertyEvent::BEFORE_SET_ALL_NODE_VALUE));
  }
  void notifyAfterSetAllNodeValue() {
    if (hasListeners())
      sendEvent(PropertyEvent(*this, PropertyEvent::AFTER_SET_ALL_NODE_VALUE));
  }
  void notifyBeforeSetAllEdgeValue() {
    if (hasListeners())
      sendEvent(PropertyEvent(*this, PropertyEvent::BEFORE_SET_ALL_EDGE_VALUE));
  }
  void notifyAfterSetAllEdgeValue() {
    if (hasListeners())
      sendEvent(PropertyEvent(*this, PropertyEvent::AFTER_SET_ALL_EDGE_VALUE));
  }

  std::string name;
  Graph* graph;
  MetaValueCalculator* metaValueCalculator;

private:
  PropertyInterface(const PropertyInterface&) = delete;
  PropertyInterface& operator=(const PropertyInterface&) = delete;
};

inline PropertyEvent::PropertyEvent(const PropertyInterface& prop, PropertyEventType type,
                                    node eventNode, edge eventEdge)
    : Event(prop), evtType(type), n(eventNode), e(eventEdge) {}

inline PropertyInterface* PropertyEvent::getProperty() const {
  return static_cast<PropertyInterface*>(sender());
}

} // namespace ovn

#endif
