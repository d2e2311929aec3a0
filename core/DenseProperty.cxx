// Bodies of DenseProperty; included by the core's two dense properties, which
// instantiate it explicitly.
#include <algorithm>
#include <istream>
#include <new>
#include <ostream>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include "orvane/DataSet.h"
#include "orvane/DenseProperty.h"
#include "orvane/Graph.h"
#include "orvane/Iterator.h"
#include "orvane/Streams.h"

namespace ovn {
namespace dense {

// The vector's size and contents stay as they are whether or not the memory is granted, so callers
// must still resize before they write.
template <typename V, typename A> void reserveHint(std::vector<V, A>& values, std::size_t hint) {
  try {
    values.reserve(hint);
  } catch (const std::bad_alloc&) {
    // Only a hint: the array grows as values come.
  } catch (const std::length_error&) {
  }
}

// Writes one slot, growing the array when id lies past its end. With 3 slots and id 6, slots 3 to
// 5 take fill and slot 6 takes v. The hint counts just for an array that has no memory yet, and
// only if it exceeds id. v must not refer into values, because the resize may move the storage
// before v is read.
template <typename V, typename A>
void storeAt(std::vector<V, A>& values, unsigned int id, const V& v, const V& fill,
             unsigned int capacityHint) {
  if (id >= values.size()) {
    if (values.capacity() == 0 && capacityHint > id)
      reserveHint(values, capacityHint);
    values.resize(static_cast<std::size_t>(id) + 1, fill);
  }
  values[id] = v;
}

// Extends the array to end for a bulk write. With 10 slots, first 15 and end 20, slots 10 to 14
// take fill, while 15 to 19 are created without it and hold no meaningful value until a fill
// writes them. An array that already reaches end is left alone, so this never shrinks it. At
// capacity 1000, an end of 1001 asks for 2000.
template <typename V, typename A>
void growUnwritten(std::vector<V, A>& values, unsigned int first, unsigned int end, const V& fill,
                   unsigned int capacityHint) {
  if (end <= values.size())
    return;
  // Geometric growth after the hint, so that many small ranges stay linear.
  if (values.capacity() < end)
    reserveHint(values, std::max<std::size_t>(end, values.capacity() == 0 ? capacityHint
                                                                          : 2 * values.capacity()));
  // This gap lies before the opened range, so no fill of that range would reach it.
  if (first > values.size())
    values.resize(first, fill);
  values.resize(end);
}

inline bool contains(const Graph* g, node n) {
  return g->containsNode(n);
}
inline bool contains(const Graph* g, edge e) {
  return g->containsEdge(e);
}
// The unnamed argument only selects the node or edge overload, which lets templates pass ELT().
// The caller deletes the iterator.
inline Iterator<node>* all(const Graph* g, node) {
  return g->allNodes();
}
inline Iterator<edge>* all(const Graph* g, edge) {
  return g->allEdges();
}

// The size test comes first so that get is not asked for an id past the stored slots. A slot that
// was explicitly set to the default counts as having no value of its own.
template <typename ARRAY> bool holdsOwnValue(const ARRAY& values, unsigned int id) {
  return id < values.storedSize() && !(values.get(id) == values.getDefault());
}

// The ids below the array's stored size that hold a value of their own, in id
// order, limited to the elements of filter when it is set.
template <typename ELT, typename ARRAY> class NonDefaultIterator : public Iterator<ELT> {
public:
  // The end is fixed here, so values stored later at or past it are not visited. Advancing at once
  // puts id on the first match, which hasNext relies on before the first call of next.
  NonDefaultIterator(const ARRAY& array, const Graph* graphFilter)
      : values(array), filter(graphFilter), id(0), end(array.storedSize()) {
    advance();
  }
  bool hasNext() override { return id < end; }
  // Call this only while hasNext is true. The id is stepped past the result before advance runs;
  // otherwise advance would stop at the same element again.
  ELT next() override {
    ELT result(id++);
    advance();
    return result;
  }

private:
  // Leaves id on the next match or on end. The graph is asked only about ids that hold a value of
  // their own, which saves the membership test for the rest.
  void advance() {
    while (id < end &&
           (!holdsOwnValue(values, id) || (filter != nullptr && !contains(filter, ELT(id)))))
      ++id;
  }
  // A reference, not a copy: the array must outlive the iterator, and a reset or a change of
  // default during the walk would alter what it finds.
  const ARRAY& values;
  const Graph* filter;
  unsigned int id;
  unsigned int end;
};

} // namespace dense

// These two macros spell the template header and the class name of the definitions below, and are
// undefined again at the end.
#define ORVANE_DENSE template <typename P, typename TRAITS, typename ARRAY>
#define ORVANE_DENSE_CLASS DenseProperty<P, TRAITS, ARRAY>

// Stores without notifying. The size hint comes from the root graph rather than from the
// property's own graph, and is 0 when there is no graph.
ORVANE_DENSE void ORVANE_DENSE_CLASS::storeNodeValue(const node n, const RealType& v) {
  nodeValues.set(n.id, v, graph != nullptr ? graph->getRoot()->nodeCount() : 0);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::storeEdgeValue(const edge e, const RealType& v) {
  edgeValues.set(e.id, v, graph != nullptr ? graph->getRoot()->edgeCapacity() : 0);
}

// The first notification goes out before the reset, so listeners can still read the old values,
// and the second after it, when they see the new default.
ORVANE_DENSE void ORVANE_DENSE_CLASS::resetNodeValues(const RealType& v) {
  notifyBeforeSetAllNodeValue();
  nodeValues.reset(v);
  notifyAfterSetAllNodeValue();
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::resetEdgeValues(const RealType& v) {
  notifyBeforeSetAllEdgeValue();
  edgeValues.reset(v);
  notifyAfterSetAllEdgeValue();
}

// Erasing is an ordinary set to the default through the setter of P, so whatever that setter does
// for an edit happens here too.
ORVANE_DENSE void ORVANE_DENSE_CLASS::erase(const node n) {
  self().setNodeValue(n, nodeValues.getDefault());
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::erase(const edge e) {
  self().setEdgeValue(e, edgeValues.getDefault());
}

// Returns false and leaves the destination untouched when property is null or of another class, or
// when ifNotDefault is set and the source has no value of its own. With ifNotDefault unset, a
// source at its default is copied like any other value. The source value comes from the other
// property's array, while the write goes through this property's setter.
ORVANE_DENSE template <typename ELT>
bool ORVANE_DENSE_CLASS::copyValue(ELT destination, ELT source, PropertyInterface* property,
                                   bool ifNotDefault) {
  const DenseProperty* from = dynamic_cast<P*>(property);
  if (from == nullptr)
    return false;
  if (ifNotDefault && !dense::holdsOwnValue(from->values(source), source.id))
    return false;
  // A copy: the source may be this very property, whose storage may grow.
  const RealType v = from->values(source).get(source.id);
  setValue(destination, v);
  return true;
}

ORVANE_DENSE bool ORVANE_DENSE_CLASS::copy(const node destination, const node source,
                                           PropertyInterface* property, bool ifNotDefault) {
  return copyValue(destination, source, property, ifNotDefault);
}
ORVANE_DENSE bool ORVANE_DENSE_CLASS::copy(const edge destination, const edge source,
                                           PropertyInterface* property, bool ifNotDefault) {
  return copyValue(destination, source, property, ifNotDefault);
}

// With the same graph the target also takes over the source's default; otherwise it keeps its own
// default and only shared elements change. Say the source has default 0 and value 5 at node 3. In
// the same graph the target becomes 0 everywhere but 5 at node 3. If instead the target's graph
// holds nodes 1 to 3 and the source's holds 2 and 3, node 2 gets 0, node 3 gets 5 and node 1 keeps
// its value.
ORVANE_DENSE template <typename ELT>
void ORVANE_DENSE_CLASS::assignValues(const DenseProperty& from, bool sameGraph) {
  const ARRAY& source = from.values(ELT());
  if (sameGraph) {
    // This must come before the loop, as it replaces the values of all elements.
    setAllValues(ELT(), source.getDefault());
    // No filter is given, so the walk depends on the stored values alone and also works when
    // neither property has a graph.
    dense::NonDefaultIterator<ELT, ARRAY> it(source, nullptr);
    while (it.hasNext()) {
      const ELT e = it.next();
      setValue(e, source.get(e.id));
    }
    return;
  }
  Iterator<ELT>* it = dense::all(graph, ELT());
  while (it->hasNext()) {
    const ELT e = it->next();
    // An element that holds the source's default is set as well, since the target's default may
    // differ.
    if (dense::contains(from.graph, e))
      setValue(e, source.get(e.id));
  }
  delete it;
}

// A property of another class, or null, is ignored. Copying from itself has to stop here too: the
// same-graph path first sets all values to the default and would wipe the source before reading
// it.
ORVANE_DENSE void ORVANE_DENSE_CLASS::copy(PropertyInterface* property) {
  const DenseProperty* from = dynamic_cast<P*>(property);
  if (from == nullptr || from == this)
    return;
  // A property without a graph adopts the source's graph and is then treated as being on the same
  // one. If both have none, the graphs also compare equal and the values are copied.
  if (graph == nullptr)
    graph = from->graph;
  const bool sameGraph = graph == from->graph;
  // Elements of two different graphs are matched by membership, which needs both.
  if (!sameGraph && (graph == nullptr || from->graph == nullptr))
    return;
  assignValues<node>(*from, sameGraph);
  assignValues<edge>(*from, sameGraph);
}

// The new property takes over both defaults but none of the values held by single elements.
ORVANE_DENSE PropertyInterface* ORVANE_DENSE_CLASS::clonePrototype(Graph* g, const std::string& n) {
  P* p = new P(g, n);
  p->setAllNodeValue(nodeValues.getDefault());
  p->setAllEdgeValue(edgeValues.getDefault());
  return p;
}

ORVANE_DENSE std::string ORVANE_DENSE_CLASS::getNodeStringValue(const node n) const {
  return TRAITS::toString(nodeValues.get(n.id));
}
ORVANE_DENSE std::string ORVANE_DENSE_CLASS::getEdgeStringValue(const edge e) const {
  return TRAITS::toString(edgeValues.get(e.id));
}

// The text is parsed into a local value first, so a text that fromString rejects changes nothing
// and sends no edit through the setter.
ORVANE_DENSE template <typename ELT>
bool ORVANE_DENSE_CLASS::setString(ELT e, const std::string& text) {
  RealType v = TRAITS::defaultValue();
  if (!TRAITS::fromString(v, text))
    return false;
  setValue(e, v);
  return true;
}
ORVANE_DENSE bool ORVANE_DENSE_CLASS::setNodeStringValue(const node n, const std::string& v) {
  return setString(n, v);
}
ORVANE_DENSE bool ORVANE_DENSE_CLASS::setEdgeStringValue(const edge e, const std::string& v) {
  return setString(e, v);
}

ORVANE_DENSE std::string ORVANE_DENSE_CLASS::getNodeDefaultStringValue() const {
  return TRAITS::toString(nodeValues.getDefault());
}
ORVANE_DENSE std::string ORVANE_DENSE_CLASS::getEdgeDefaultStringValue() const {
  return TRAITS::toString(edgeValues.getDefault());
}

// The element type cannot be deduced from the text, so callers name it, and ELT() then selects the
// node or edge overload of setAllValues. Rejected text leaves the values and the default as they
// were.
ORVANE_DENSE template <typename ELT>
bool ORVANE_DENSE_CLASS::setAllString(const std::string& text) {
  RealType v = TRAITS::defaultValue();
  if (!TRAITS::fromString(v, text))
    return false;
  setAllValues(ELT(), v);
  return true;
}
ORVANE_DENSE bool ORVANE_DENSE_CLASS::setAllNodeStringValue(const std::string& v) {
  return setAllString<node>(v);
}
ORVANE_DENSE bool ORVANE_DENSE_CLASS::setAllEdgeStringValue(const std::string& v) {
  return setAllString<edge>(v);
}

// The box is a new heap object that is not kept here, so the caller has to delete it. The same
// holds for the three getters that follow.
ORVANE_DENSE DataMem* ORVANE_DENSE_CLASS::getNodeDefaultDataMemValue() const {
  return new TypedValueContainer<RealType>(nodeValues.getDefault());
}
ORVANE_DENSE DataMem* ORVANE_DENSE_CLASS::getEdgeDefaultDataMemValue() const {
  return new TypedValueContainer<RealType>(edgeValues.getDefault());
}
ORVANE_DENSE DataMem* ORVANE_DENSE_CLASS::getNodeDataMemValue(const node n) const {
  return new TypedValueContainer<RealType>(nodeValues.get(n.id));
}
ORVANE_DENSE DataMem* ORVANE_DENSE_CLASS::getEdgeDataMemValue(const edge e) const {
  return new TypedValueContainer<RealType>(edgeValues.get(e.id));
}

// Null means that the element has no value of its own, including the case where its stored value
// equals the default. A non-null box belongs to the caller.
ORVANE_DENSE template <typename ELT> DataMem* ORVANE_DENSE_CLASS::nonDefaultBox(ELT e) const {
  const ARRAY& source = values(e);
  return dense::holdsOwnValue(source, e.id) ? new TypedValueContainer<RealType>(source.get(e.id))
                                            : nullptr;
}
ORVANE_DENSE DataMem* ORVANE_DENSE_CLASS::getNonDefaultDataMemValue(const node n) const {
  return nonDefaultBox(n);
}
ORVANE_DENSE DataMem* ORVANE_DENSE_CLASS::getNonDefaultDataMemValue(const edge e) const {
  return nonDefaultBox(e);
}

ORVANE_DENSE template <typename ELT> void ORVANE_DENSE_CLASS::setBoxed(ELT e, const DataMem* v) {
  // A box of another kind (or none) holds no value to take.
  if (const auto* typed = dynamic_cast<const TypedValueContainer<RealType>*>(v)) {
    const RealType copy = typed->value;
    setValue(e, copy);
  }
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::setNodeDataMemValue(const node n, const DataMem* v) {
  setBoxed(n, v);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::setEdgeDataMemValue(const edge e, const DataMem* v) {
  setBoxed(e, v);
}

// As with setBoxed, null or a box of another value type changes neither the values nor the
// default.
ORVANE_DENSE template <typename ELT> void ORVANE_DENSE_CLASS::setAllBoxed(const DataMem* v) {
  if (const auto* typed = dynamic_cast<const TypedValueContainer<RealType>*>(v)) {
    const RealType copy = typed->value;
    setAllValues(ELT(), copy);
  }
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::setAllNodeDataMemValue(const DataMem* v) {
  setAllBoxed<node>(v);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::setAllEdgeDataMemValue(const DataMem* v) {
  setAllBoxed<edge>(v);
}

// Without g the walk is limited to the property's own graph, and if that is null too, it is not
// filtered at all. The caller deletes the iterator and must not use it after the property is gone.
ORVANE_DENSE template <typename ELT>
Iterator<ELT>* ORVANE_DENSE_CLASS::nonDefault(const Graph* g) const {
  return new dense::NonDefaultIterator<ELT, ARRAY>(values(ELT()), g != nullptr ? g : graph);
}
// No count is kept: each call walks the stored slots, so its cost grows with the stored size and
// not with the result. The choice of graph is that of nonDefault, which keeps the count equal to
// the number of elements that iterator yields.
ORVANE_DENSE template <typename ELT>
unsigned int ORVANE_DENSE_CLASS::countNonDefault(const Graph* g) const {
  dense::NonDefaultIterator<ELT, ARRAY> it(values(ELT()), g != nullptr ? g : graph);
  unsigned int count = 0;
  for (; it.hasNext(); it.next())
    ++count;
  return count;
}
ORVANE_DENSE Iterator<node>* ORVANE_DENSE_CLASS::getNonDefaultValuatedNodes(const Graph* g) const {
  return nonDefault<node>(g);
}
ORVANE_DENSE unsigned int
ORVANE_DENSE_CLASS::numberOfNonDefaultValuatedNodes(const Graph* g) const {
  return countNonDefault<node>(g);
}
ORVANE_DENSE Iterator<edge>* ORVANE_DENSE_CLASS::getNonDefaultValuatedEdges(const Graph* g) const {
  return nonDefault<edge>(g);
}
ORVANE_DENSE unsigned int
ORVANE_DENSE_CLASS::numberOfNonDefaultValuatedEdges(const Graph* g) const {
  return countNonDefault<edge>(g);
}

ORVANE_DENSE void ORVANE_DENSE_CLASS::writeNodeDefaultValue(std::ostream& oss) const {
  TRAITS::writeb(oss, nodeValues.getDefault());
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::writeNodeValue(std::ostream& oss, node n) const {
  TRAITS::writeb(oss, nodeValues.get(n.id));
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::writeEdgeDefaultValue(std::ostream& oss) const {
  TRAITS::writeb(oss, edgeValues.getDefault());
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::writeEdgeValue(std::ostream& oss, edge e) const {
  TRAITS::writeb(oss, edgeValues.get(e.id));
}

// Resets the array directly, so listeners are not told. In DoubleValueArray a reset drops the
// stored values, so the default must be read before the single values. When reading fails, the
// array is left as it was.
ORVANE_DENSE template <typename ELT> bool ORVANE_DENSE_CLASS::readDefault(std::istream& iss) {
  RealType v = TRAITS::defaultValue();
  if (!TRAITS::readb(iss, v))
    return false;
  values(ELT()).reset(v);
  return true;
}
// Also bypasses the setter and its notifications. The hint of 0 requests no extra capacity, so the
// array grows as ids arrive. A failed read stores nothing.
ORVANE_DENSE template <typename ELT> bool ORVANE_DENSE_CLASS::readValue(std::istream& iss, ELT e) {
  RealType v = TRAITS::defaultValue();
  if (!TRAITS::readb(iss, v))
    return false;
  values(e).set(e.id, v, 0);
  return true;
}
ORVANE_DENSE bool ORVANE_DENSE_CLASS::readNodeDefaultValue(std::istream& iss) {
  return readDefault<node>(iss);
}
ORVANE_DENSE bool ORVANE_DENSE_CLASS::readNodeValue(std::istream& iss, node n) {
  return readValue(iss, n);
}
ORVANE_DENSE bool ORVANE_DENSE_CLASS::readEdgeDefaultValue(std::istream& iss) {
  return readDefault<edge>(iss);
}
ORVANE_DENSE bool ORVANE_DENSE_CLASS::readEdgeValue(std::istream& iss, edge e) {
  return readValue(iss, e);
}

// Without a calculator this does nothing. The static_cast relies on setMetaValueCalculator having
// refused calculators of another kind, so metaValueCalculator must not be assigned an unchecked
// pointer elsewhere.
ORVANE_DENSE void ORVANE_DENSE_CLASS::computeMetaValue(node n, Graph* sg, Graph* mg) {
  if (metaValueCalculator != nullptr)
    static_cast<typename P::MetaValueCalculator*>(metaValueCalculator)
        ->computeNodeMetaValue(&self(), n, sg, mg);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::computeMetaValue(edge e, Iterator<edge>* itE, Graph* mg) {
  if (metaValueCalculator != nullptr)
    static_cast<typename P::MetaValueCalculator*>(metaValueCalculator)
        ->computeEdgeMetaValue(&self(), e, itE, mg);
}
// Null is accepted and removes the calculator, whereas a refused one leaves the previous
// calculator in place.
ORVANE_DENSE void
ORVANE_DENSE_CLASS::setMetaValueCalculator(PropertyInterface::MetaValueCalculator* mvCalc) {
  // Null needs its own test: dynamic_cast also gives null for it, and typeid on a dereferenced
  // null pointer would throw while the warning is written.
  if (mvCalc != nullptr && dynamic_cast<typename P::MetaValueCalculator*>(mvCalc) == nullptr) {
    warning() << "Warning: " << typeid(P).name()
              << "::setMetaValueCalculator: a calculator of another kind ("
              << typeid(*mvCalc).name() << ") is refused" << std::endl;
    return;
  }
  metaValueCalculator = mvCalc;
}

// Uses operator< alone, in both directions: 2 against 5 gives -1, 5 against 2 gives 1. Values that
// are not ordered, such as a NaN against a number, give 0 just like equal ones. Binding to const
// references works whether get returns a reference or a temporary.
ORVANE_DENSE template <typename ELT> int ORVANE_DENSE_CLASS::compareValues(ELT a, ELT b) const {
  const RealType& va = values(a).get(a.id);
  const RealType& vb = values(b).get(b.id);
  if (va < vb)
    return -1;
  return vb < va ? 1 : 0;
}
ORVANE_DENSE int ORVANE_DENSE_CLASS::compare(const node n1, const node n2) const {
  return compareValues(n1, n2);
}
ORVANE_DENSE int ORVANE_DENSE_CLASS::compare(const edge e1, const edge e2) const {
  return compareValues(e1, e2);
}

// The choice is made at compile time because each notification takes its own element type; the
// branch for the other type must not be instantiated.
ORVANE_DENSE template <typename ELT> void ORVANE_DENSE_CLASS::notifyBefore(ELT e) {
  if constexpr (std::is_same<ELT, node>::value)
    notifyBeforeSetNodeValue(e);
  else
    notifyBeforeSetEdgeValue(e);
}
ORVANE_DENSE template <typename ELT> void ORVANE_DENSE_CLASS::notifyAfter(ELT e) {
  if constexpr (std::is_same<ELT, node>::value)
    notifyAfterSetNodeValue(e);
  else
    notifyAfterSetEdgeValue(e);
}
// Gives the same hints as storeNodeValue and storeEdgeValue, for opening a whole range.
ORVANE_DENSE template <typename ELT> unsigned int ORVANE_DENSE_CLASS::rangeHint() const {
  if (graph == nullptr)
    return 0;
  return std::is_same<ELT, node>::value ? graph->getRoot()->nodeCount()
                                        : graph->getRoot()->edgeCapacity();
}

// Writes v[k] to id first + k. A null given means that all values are present; otherwise a zero in
// given[k] marks v[k] as absent. With first 10 and given 1, 0, 1, ids 10 and 12 take v[0] and
// v[2], and id 11 gets the default if its slot is fresh.
ORVANE_DENSE template <typename ELT>
void ORVANE_DENSE_CLASS::fillRange(unsigned int first, unsigned int count, const RealType* v,
                                   const unsigned char* given) {
  ARRAY& a = values(ELT());
  // Asked once per call, so a fill without listeners skips the notifications at the cost of one
  // flag test per value.
  const bool told = hasListeners();
  for (unsigned int k = 0; k < count; ++k) {
    const unsigned int id = first + k;
    if (given != nullptr && !given[k]) {
      // Opening does not fill new slots, so a fresh one needs the default here. An older slot
      // keeps the value it has, and no notification is sent in either case.
      if (a.fresh(id))
        a.put(id, a.getDefault());
      continue;
    }
    if (told)
      notifyBefore(ELT(id));
    a.put(id, v[k]);
    if (told)
      notifyAfter(ELT(id));
  }
}

// Here last is an exclusive id bound, while count is the length of ids and v. With first 4, last 8
// and ids 6 and 4, fresh slots 5 and 7 end with the default, 6 with v[0] and 4 with v[1].
ORVANE_DENSE template <typename ELT>
void ORVANE_DENSE_CLASS::fillScattered(unsigned int first, unsigned int last,
                                       const unsigned int* ids, const RealType* v,
                                       unsigned int count) {
  ARRAY& a = values(ELT());
  // The defaults go in before the values, so listed ids end with their given value. If an id is
  // listed twice, the later entry wins.
  for (unsigned int id = first; id < last; ++id)
    if (a.fresh(id))
      a.put(id, a.getDefault());
  const bool told = hasListeners();
  for (unsigned int k = 0; k < count; ++k) {
    if (told)
      notifyBefore(ELT(ids[k]));
    a.put(ids[k], v[k]);
    if (told)
      notifyAfter(ELT(ids[k]));
  }
}

ORVANE_DENSE bool ORVANE_DENSE_CLASS::nodeRangeMoves(unsigned int end, bool wide) const {
  return nodeValues.openMoves(end, wide);
}
// A bulk write opens the range, fills it and then closes it. The fills write with put and rely on
// the slots that opening made, so they must not come first.
ORVANE_DENSE void ORVANE_DENSE_CLASS::openNodeRange(unsigned int first, unsigned int end,
                                                    bool wide) {
  nodeValues.open(first, end, rangeHint<node>(), wide);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::fillNodeValues(unsigned int first, unsigned int count,
                                                     const RealType* v,
                                                     const unsigned char* given) {
  fillRange<node>(first, count, v, given);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::fillNodeValues(unsigned int first, unsigned int last,
                                                     const unsigned int* ids, const RealType* v,
                                                     unsigned int count) {
  fillScattered<node>(first, last, ids, v, count);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::closeNodeRange() {
  nodeValues.close();
}
// Edge ranges follow the same open, fill and close order on their own array, so an open node range
// does not affect them.
ORVANE_DENSE bool ORVANE_DENSE_CLASS::edgeRangeMoves(unsigned int end, bool wide) const {
  return edgeValues.openMoves(end, wide);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::openEdgeRange(unsigned int first, unsigned int end,
                                                    bool wide) {
  edgeValues.open(first, end, rangeHint<edge>(), wide);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::fillEdgeValues(unsigned int first, unsigned int count,
                                                     const RealType* v,
                                                     const unsigned char* given) {
  fillRange<edge>(first, count, v, given);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::fillEdgeValues(unsigned int first, unsigned int last,
                                                     const unsigned int* ids, const RealType* v,
                                                     unsigned int count) {
  fillScattered<edge>(first, last, ids, v, count);
}
ORVANE_DENSE void ORVANE_DENSE_CLASS::closeEdgeRange() {
  edgeValues.close();
}

#undef ORVANE_DENSE
#undef ORVANE_DENSE_CLASS

} // namespace ovn
