#include "orvane/LayoutProperty.h"

#include <new>
#include <stdexcept>

#include "DenseProperty.h"
#include "orvane/PropertyTypes.h"

namespace ovn {

typedef DenseOps<LayoutProperty, PointType> Ops;

void CoordValueArray::reset(const Coord& v) {
  defaultValue = v;
  std::vector<Coord>().swap(values);
}

void CoordValueArray::set(unsigned int id, const Coord& v, unsigned int capacityHint) {
  // The default needs no slot beyond the stored ones.
  if (id >= values.size() && v == defaultValue)
    return;
  if (id >= values.size()) {
    if (values.capacity() == 0 && capacityHint > id) {
      try {
        values.reserve(capacityHint);
      } catch (const std::bad_alloc&) {
        // Only a hint: the array grows as values come.
      } catch (const std::length_error&) {
      }
    }
    values.resize(static_cast<std::size_t>(id) + 1, defaultValue);
  }
  values[id] = v;
}

LayoutProperty::LayoutProperty(Graph* g, const std::string& n) {
  graph = g;
  name = n;
}

LayoutProperty::~LayoutProperty() {}

void LayoutProperty::storeNodeValue(const node n, const Coord& v) {
  nodeValues.set(n.id, v, graph != nullptr ? graph->getRoot()->nodeCount() : 0);
}

void LayoutProperty::storeEdgeValue(const edge e, const Coord& v) {
  edgeValues.set(e.id, v, graph != nullptr ? graph->getRoot()->edgeCapacity() : 0);
}

void LayoutProperty::setAllNodeValue(const Coord& v) {
  notifyBeforeSetAllNodeValue();
  nodeValues.reset(v);
  notifyAfterSetAllNodeValue();
}

void LayoutProperty::setAllEdgeValue(const Coord& v) {
  notifyBeforeSetAllEdgeValue();
  edgeValues.reset(v);
  notifyAfterSetAllEdgeValue();
}

void LayoutProperty::erase(const node n) { setNodeValue(n, getNodeDefaultValue()); }
void LayoutProperty::erase(const edge e) { setEdgeValue(e, getEdgeDefaultValue()); }

bool LayoutProperty::copy(const node destination, const node source, PropertyInterface* property,
                          bool ifNotDefault) {
  return Ops::copy<Ops::NodeSide>(*this, destination, source, property, ifNotDefault);
}
bool LayoutProperty::copy(const edge destination, const edge source, PropertyInterface* property,
                          bool ifNotDefault) {
  return Ops::copy<Ops::EdgeSide>(*this, destination, source, property, ifNotDefault);
}
void LayoutProperty::copy(PropertyInterface* property) { Ops::assign(*this, property); }

PropertyInterface* LayoutProperty::clonePrototype(Graph* g, const std::string& n) {
  LayoutProperty* p = new LayoutProperty(g, n);
  p->setAllNodeValue(getNodeDefaultValue());
  p->setAllEdgeValue(getEdgeDefaultValue());
  return p;
}

std::string LayoutProperty::getNodeStringValue(const node n) const {
  return Ops::getString<Ops::NodeSide>(*this, n);
}
std::string LayoutProperty::getEdgeStringValue(const edge e) const {
  return Ops::getString<Ops::EdgeSide>(*this, e);
}
bool LayoutProperty::setNodeStringValue(const node n, const std::string& v) {
  return Ops::setString<Ops::NodeSide>(*this, n, v);
}
bool LayoutProperty::setEdgeStringValue(const edge e, const std::string& v) {
  return Ops::setString<Ops::EdgeSide>(*this, e, v);
}
std::string LayoutProperty::getNodeDefaultStringValue() const {
  return PointType::toString(getNodeDefaultValue());
}
std::string LayoutProperty::getEdgeDefaultStringValue() const {
  return PointType::toString(getEdgeDefaultValue());
}
bool LayoutProperty::setAllNodeStringValue(const std::string& v) {
  return Ops::setAllString<Ops::NodeSide>(*this, v);
}
bool LayoutProperty::setAllEdgeStringValue(const std::string& v) {
  return Ops::setAllString<Ops::EdgeSide>(*this, v);
}

DataMem* LayoutProperty::getNodeDefaultDataMemValue() const { return Ops::box(getNodeDefaultValue()); }
DataMem* LayoutProperty::getEdgeDefaultDataMemValue() const { return Ops::box(getEdgeDefaultValue()); }
void LayoutProperty::setAllNodeDataMemValue(const DataMem* v) {
  Ops::setAllBoxed<Ops::NodeSide>(*this, v);
}
void LayoutProperty::setAllEdgeDataMemValue(const DataMem* v) {
  Ops::setAllBoxed<Ops::EdgeSide>(*this, v);
}
DataMem* LayoutProperty::getNodeDataMemValue(const node n) const { return Ops::box(getNodeValue(n)); }
DataMem* LayoutProperty::getEdgeDataMemValue(const edge e) const { return Ops::box(getEdgeValue(e)); }
DataMem* LayoutProperty::getNonDefaultDataMemValue(const node n) const {
  return Ops::nonDefaultBox<Ops::NodeSide>(*this, n);
}
DataMem* LayoutProperty::getNonDefaultDataMemValue(const edge e) const {
  return Ops::nonDefaultBox<Ops::EdgeSide>(*this, e);
}
void LayoutProperty::setNodeDataMemValue(const node n, const DataMem* v) {
  Ops::setBoxed<Ops::NodeSide>(*this, n, v);
}
void LayoutProperty::setEdgeDataMemValue(const edge e, const DataMem* v) {
  Ops::setBoxed<Ops::EdgeSide>(*this, e, v);
}

Iterator<node>* LayoutProperty::getNonDefaultValuatedNodes(const Graph* g) const {
  return Ops::nonDefault<Ops::NodeSide>(*this, g);
}
unsigned int LayoutProperty::numberOfNonDefaultValuatedNodes(const Graph* g) const {
  return Ops::countNonDefault<Ops::NodeSide>(*this, g);
}
Iterator<edge>* LayoutProperty::getNonDefaultValuatedEdges(const Graph* g) const {
  return Ops::nonDefault<Ops::EdgeSide>(*this, g);
}
unsigned int LayoutProperty::numberOfNonDefaultValuatedEdges(const Graph* g) const {
  return Ops::countNonDefault<Ops::EdgeSide>(*this, g);
}

void LayoutProperty::writeNodeDefaultValue(std::ostream& oss) const {
  PointType::writeb(oss, getNodeDefaultValue());
}
void LayoutProperty::writeNodeValue(std::ostream& oss, node n) const {
  PointType::writeb(oss, getNodeValue(n));
}
bool LayoutProperty::readNodeDefaultValue(std::istream& iss) {
  return Ops::readDefault<Ops::NodeSide>(*this, iss);
}
bool LayoutProperty::readNodeValue(std::istream& iss, node n) {
  return Ops::read<Ops::NodeSide>(*this, iss, n);
}
void LayoutProperty::writeEdgeDefaultValue(std::ostream& oss) const {
  PointType::writeb(oss, getEdgeDefaultValue());
}
void LayoutProperty::writeEdgeValue(std::ostream& oss, edge e) const {
  PointType::writeb(oss, getEdgeValue(e));
}
bool LayoutProperty::readEdgeDefaultValue(std::istream& iss) {
  return Ops::readDefault<Ops::EdgeSide>(*this, iss);
}
bool LayoutProperty::readEdgeValue(std::istream& iss, edge e) {
  return Ops::read<Ops::EdgeSide>(*this, iss, e);
}

void LayoutProperty::MetaValueCalculator::computeNodeMetaValue(LayoutProperty*, node, Graph*,
                                                               Graph*) {}
void LayoutProperty::MetaValueCalculator::computeEdgeMetaValue(LayoutProperty*, edge,
                                                               Iterator<edge>*, Graph*) {}

void LayoutProperty::computeMetaValue(node n, Graph* sg, Graph* mg) {
  if (metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(metaValueCalculator)->computeNodeMetaValue(this, n, sg, mg);
}
void LayoutProperty::computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) {
  if (metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(metaValueCalculator)->computeEdgeMetaValue(this, e, itE, mg);
}
void LayoutProperty::setMetaValueCalculator(PropertyInterface::MetaValueCalculator* mvCalc) {
  Ops::setCalculator<MetaValueCalculator>(*this, mvCalc, "ovn::LayoutProperty");
}

int LayoutProperty::compare(const node n1, const node n2) const {
  return Ops::compare<Ops::NodeSide>(*this, n1, n2);
}
int LayoutProperty::compare(const edge e1, const edge e2) const {
  return Ops::compare<Ops::EdgeSide>(*this, e1, e2);
}

} // namespace ovn
