#include "orvane/DoubleProperty.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "DenseProperty.h"
#include "orvane/PropertyTypes.h"

namespace ovn {

typedef DenseOps<DoubleProperty, DoubleType> Ops;

void DoubleValueArray::reset(double v) {
  defaultValue = v;
  wide = !isNarrow(v);
  std::vector<std::int32_t>().swap(narrowValues);
  std::vector<double>().swap(wideValues);
}

void DoubleValueArray::widen() {
  std::vector<double> values;
  values.reserve(std::max(narrowValues.capacity(), narrowValues.size() + 1));
  values.assign(narrowValues.begin(), narrowValues.end());
  wideValues.swap(values);
  std::vector<std::int32_t>().swap(narrowValues);
  wide = true;
}

namespace {

template <typename VECTOR, typename VALUE>
void store(VECTOR& values, unsigned int id, VALUE v, VALUE fill, unsigned int capacityHint) {
  if (id >= values.size()) {
    if (values.capacity() == 0 && capacityHint > id) {
      try {
        values.reserve(capacityHint);
      } catch (const std::bad_alloc&) {
        // Only a hint: the array grows as values come.
      } catch (const std::length_error&) {
      }
    }
    values.resize(static_cast<std::size_t>(id) + 1, fill);
  }
  values[id] = v;
}

} // namespace

void DoubleValueArray::set(unsigned int id, double v, unsigned int capacityHint) {
  // The default needs no slot beyond the stored ones.
  if (id >= storedSize() && v == defaultValue && std::signbit(v) == std::signbit(defaultValue))
    return;
  if (!wide && !isNarrow(v))
    widen();
  if (wide)
    store(wideValues, id, v, defaultValue, capacityHint);
  else
    store(narrowValues, id, static_cast<std::int32_t>(v), static_cast<std::int32_t>(defaultValue),
          capacityHint);
}

DoubleProperty::DoubleProperty(Graph* g, const std::string& n) {
  graph = g;
  name = n;
}

DoubleProperty::~DoubleProperty() {}

void DoubleProperty::storeNodeValue(const node n, double v) {
  nodeValues.set(n.id, v, graph != nullptr ? graph->getRoot()->nodeCount() : 0);
}

void DoubleProperty::storeEdgeValue(const edge e, double v) {
  edgeValues.set(e.id, v, graph != nullptr ? graph->getRoot()->edgeCapacity() : 0);
}

void DoubleProperty::setAllNodeValue(double v) {
  notifyBeforeSetAllNodeValue();
  nodeValues.reset(v);
  notifyAfterSetAllNodeValue();
}

void DoubleProperty::setAllEdgeValue(double v) {
  notifyBeforeSetAllEdgeValue();
  edgeValues.reset(v);
  notifyAfterSetAllEdgeValue();
}

void DoubleProperty::erase(const node n) { setNodeValue(n, getNodeDefaultValue()); }
void DoubleProperty::erase(const edge e) { setEdgeValue(e, getEdgeDefaultValue()); }

bool DoubleProperty::copy(const node destination, const node source, PropertyInterface* property,
                          bool ifNotDefault) {
  return Ops::copy<Ops::NodeSide>(*this, destination, source, property, ifNotDefault);
}
bool DoubleProperty::copy(const edge destination, const edge source, PropertyInterface* property,
                          bool ifNotDefault) {
  return Ops::copy<Ops::EdgeSide>(*this, destination, source, property, ifNotDefault);
}
void DoubleProperty::copy(PropertyInterface* property) { Ops::assign(*this, property); }

PropertyInterface* DoubleProperty::clonePrototype(Graph* g, const std::string& n) {
  DoubleProperty* p = new DoubleProperty(g, n);
  p->setAllNodeValue(getNodeDefaultValue());
  p->setAllEdgeValue(getEdgeDefaultValue());
  return p;
}

std::string DoubleProperty::getNodeStringValue(const node n) const {
  return Ops::getString<Ops::NodeSide>(*this, n);
}
std::string DoubleProperty::getEdgeStringValue(const edge e) const {
  return Ops::getString<Ops::EdgeSide>(*this, e);
}
bool DoubleProperty::setNodeStringValue(const node n, const std::string& v) {
  return Ops::setString<Ops::NodeSide>(*this, n, v);
}
bool DoubleProperty::setEdgeStringValue(const edge e, const std::string& v) {
  return Ops::setString<Ops::EdgeSide>(*this, e, v);
}
std::string DoubleProperty::getNodeDefaultStringValue() const {
  return DoubleType::toString(getNodeDefaultValue());
}
std::string DoubleProperty::getEdgeDefaultStringValue() const {
  return DoubleType::toString(getEdgeDefaultValue());
}
bool DoubleProperty::setAllNodeStringValue(const std::string& v) {
  return Ops::setAllString<Ops::NodeSide>(*this, v);
}
bool DoubleProperty::setAllEdgeStringValue(const std::string& v) {
  return Ops::setAllString<Ops::EdgeSide>(*this, v);
}

DataMem* DoubleProperty::getNodeDefaultDataMemValue() const { return Ops::box(getNodeDefaultValue()); }
DataMem* DoubleProperty::getEdgeDefaultDataMemValue() const { return Ops::box(getEdgeDefaultValue()); }
void DoubleProperty::setAllNodeDataMemValue(const DataMem* v) {
  Ops::setAllBoxed<Ops::NodeSide>(*this, v);
}
void DoubleProperty::setAllEdgeDataMemValue(const DataMem* v) {
  Ops::setAllBoxed<Ops::EdgeSide>(*this, v);
}
DataMem* DoubleProperty::getNodeDataMemValue(const node n) const { return Ops::box(getNodeValue(n)); }
DataMem* DoubleProperty::getEdgeDataMemValue(const edge e) const { return Ops::box(getEdgeValue(e)); }
DataMem* DoubleProperty::getNonDefaultDataMemValue(const node n) const {
  return Ops::nonDefaultBox<Ops::NodeSide>(*this, n);
}
DataMem* DoubleProperty::getNonDefaultDataMemValue(const edge e) const {
  return Ops::nonDefaultBox<Ops::EdgeSide>(*this, e);
}
void DoubleProperty::setNodeDataMemValue(const node n, const DataMem* v) {
  Ops::setBoxed<Ops::NodeSide>(*this, n, v);
}
void DoubleProperty::setEdgeDataMemValue(const edge e, const DataMem* v) {
  Ops::setBoxed<Ops::EdgeSide>(*this, e, v);
}

Iterator<node>* DoubleProperty::getNonDefaultValuatedNodes(const Graph* g) const {
  return Ops::nonDefault<Ops::NodeSide>(*this, g);
}
unsigned int DoubleProperty::numberOfNonDefaultValuatedNodes(const Graph* g) const {
  return Ops::countNonDefault<Ops::NodeSide>(*this, g);
}
Iterator<edge>* DoubleProperty::getNonDefaultValuatedEdges(const Graph* g) const {
  return Ops::nonDefault<Ops::EdgeSide>(*this, g);
}
unsigned int DoubleProperty::numberOfNonDefaultValuatedEdges(const Graph* g) const {
  return Ops::countNonDefault<Ops::EdgeSide>(*this, g);
}

void DoubleProperty::writeNodeDefaultValue(std::ostream& oss) const {
  DoubleType::writeb(oss, getNodeDefaultValue());
}
void DoubleProperty::writeNodeValue(std::ostream& oss, node n) const {
  DoubleType::writeb(oss, getNodeValue(n));
}
bool DoubleProperty::readNodeDefaultValue(std::istream& iss) {
  return Ops::readDefault<Ops::NodeSide>(*this, iss);
}
bool DoubleProperty::readNodeValue(std::istream& iss, node n) {
  return Ops::read<Ops::NodeSide>(*this, iss, n);
}
void DoubleProperty::writeEdgeDefaultValue(std::ostream& oss) const {
  DoubleType::writeb(oss, getEdgeDefaultValue());
}
void DoubleProperty::writeEdgeValue(std::ostream& oss, edge e) const {
  DoubleType::writeb(oss, getEdgeValue(e));
}
bool DoubleProperty::readEdgeDefaultValue(std::istream& iss) {
  return Ops::readDefault<Ops::EdgeSide>(*this, iss);
}
bool DoubleProperty::readEdgeValue(std::istream& iss, edge e) {
  return Ops::read<Ops::EdgeSide>(*this, iss, e);
}

void DoubleProperty::MetaValueCalculator::computeNodeMetaValue(DoubleProperty*, node, Graph*,
                                                               Graph*) {}
void DoubleProperty::MetaValueCalculator::computeEdgeMetaValue(DoubleProperty*, edge,
                                                               Iterator<edge>*, Graph*) {}

void DoubleProperty::computeMetaValue(node n, Graph* sg, Graph* mg) {
  if (metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(metaValueCalculator)->computeNodeMetaValue(this, n, sg, mg);
}
void DoubleProperty::computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) {
  if (metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(metaValueCalculator)->computeEdgeMetaValue(this, e, itE, mg);
}
void DoubleProperty::setMetaValueCalculator(PropertyInterface::MetaValueCalculator* mvCalc) {
  Ops::setCalculator<MetaValueCalculator>(*this, mvCalc, "ovn::DoubleProperty");
}

int DoubleProperty::compare(const node n1, const node n2) const {
  return Ops::compare<Ops::NodeSide>(*this, n1, n2);
}
int DoubleProperty::compare(const edge e1, const edge e2) const {
  return Ops::compare<Ops::EdgeSide>(*this, e1, e2);
}

} // namespace ovn
