// Template bodies of AbstractProperty and the graph filter of its element
// enumeration; included from AbstractProperty.h.

#include <climits>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>

#include "../Graph.h"
#include "../Streams.h"

/// Passes on the elements of a wrapped iterator that belong to graph (every
/// element when graph is null), in the wrapped order, asking the graph once per
/// element. It stays one member ahead of its caller. Owns the wrapped iterator.
template <typename ELT_TYPE> class GraphEltIterator : public ovn::Iterator<ELT_TYPE> {
public:
  // Takes ownership of itN, which may be null and then gives an empty enumeration. The graph is
  // only borrowed and must outlive the iterator. The call to next() in the body serves only to
  // fill curElt and haveNext; the placeholder element it returns is dropped.
  GraphEltIterator(const ovn::Graph* g, ovn::Iterator<ELT_TYPE>* itN)
      : it(itN), graph(g), curElt(ELT_TYPE()), haveNext(false) {
    // Load the first member element.
    GraphEltIterator::next();
  }
  // Deleting a null wrapped iterator does nothing, so the null case needs no test here.
  ~GraphEltIterator() override { delete it; }

  // Hands out the element found by the previous call, then searches for the following one. With
  // wrapped ids 2, 5, 7 and a graph holding 2 and 7, the constructor loads 2; the first call
  // returns 2, skips 5 and loads 7; the second returns 7 and leaves haveNext false. Call it only
  // while hasNext() is true: past the end it returns a leftover element, possibly one the graph
  // rejected.
  ELT_TYPE next() override {
    // Saved first, because the search below overwrites curElt.
    const ELT_TYPE result = curElt;
    // Assumes nothing is left when the wrapped iterator is null or exhausted; the loop below may
    // then rely on at least one element to read.
    haveNext = it != nullptr && it->hasNext();
    if (!haveNext)
      return result;
    // Each pass consumes one wrapped element and ends the search on the first member.
    for (;;) {
      curElt = it->next();
      if (graph == nullptr || isElement(graph, curElt)) {
        haveNext = true;
        return result;
      }
      // Cleared before looking further, so that a tail made only of elements outside the graph
      // ends the enumeration instead of offering the last rejected one.
      haveNext = false;
      if (!it->hasNext())
        return result;
    }
  }
  bool hasNext() override { return haveNext; }

private:
  // Copying is forbidden because two copies would both delete the wrapped iterator.
  GraphEltIterator(const GraphEltIterator&) = delete;
  GraphEltIterator& operator=(const GraphEltIterator&) = delete;

  // Overloads on the element type let the one template above serve both nodes and edges.
  static bool isElement(const ovn::Graph* g, ovn::node n) { return g->containsNode(n); }
  static bool isElement(const ovn::Graph* g, ovn::edge e) { return g->containsEdge(e); }

  ovn::Iterator<ELT_TYPE>* it;
  const ovn::Graph* graph;
  // The element the next call will return; meaningful only while haveNext is true.
  ELT_TYPE curElt;
  bool haveNext;
};

namespace ovn {

namespace abstractproperty {

// Stands in for a search that gave no iterator (the container reported an
// impossible state): the enumeration is then empty.
struct NoIds : public Iterator<unsigned int> {
  // Returned only if a caller ignores hasNext(), which is false from the start.
  unsigned int next() override { return UINT_MAX; }
  bool hasNext() override { return false; }
};

// Gives an iterator that is never null, so the wrappers built on it need no null test. The caller
// owns the result in both cases.
inline Iterator<unsigned int>* orEmpty(Iterator<unsigned int>* ids) {
  return ids != nullptr ? ids : new NoIds();
}

// Texts order by their bytes taken as unsigned values, a prefix first.
inline int compareValues(const std::string& a, const std::string& b) {
  // Only the length both texts share can be compared byte by byte.
  const std::string::size_type common = a.size() < b.size() ? a.size() : b.size();
  for (std::string::size_type k = 0; k < common; ++k) {
    // Plain char may be signed, which would put bytes from 128 up before ASCII letters. Taken as
    // unsigned, byte 0xC3 (195) sorts after 'z' (122) on every platform.
    const unsigned char ca = static_cast<unsigned char>(a[k]);
    const unsigned char cb = static_cast<unsigned char>(b[k]);
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  // Reached only when the shared part is equal, so the length decides: "ab" against "abc" shares
  // two bytes and gives -1, and two empty texts give 0.
  if (a.size() == b.size())
    return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Serves value types other than std::string, for which the overload above is the better match. It
// needs only operator<, and values of which neither is less than the other compare as 0; for
// doubles that includes a NaN against anything.
template <typename T> int compareValues(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Counts and deletes.
template <typename ELT> unsigned int countAndDelete(Iterator<ELT>* it) {
  // Runs the iterator to its end, so the cost grows with the number of elements. The iterator must
  // not be null and cannot be used afterwards, since it is deleted here.
  unsigned int count = 0;
  while (it->hasNext()) {
    it->next();
    ++count;
  }
  delete it;
  return count;
}

} // namespace abstractproperty

// Starts with the default of each value type in two places that must agree: the default field and
// the fill value of the container. No observer is notified, and the property is not registered
// with sg.
template <class Tnode, class Tedge, class Tprop>
AbstractProperty<Tnode, Tedge, Tprop>::AbstractProperty(Graph* sg, const std::string& n) {
  this->graph = sg;
  this->name = n;
  nodeDefaultValue = Tnode::defaultValue();
  edgeDefaultValue = Tedge::defaultValue();
  nodeProperties.setAll(Tnode::defaultValue());
  edgeProperties.setAll(Tedge::defaultValue());
  // Until a calculator is set, computeMetaValue does nothing.
  this->metaValueCalculator = nullptr;
}

//------------------------------------------------------------------ typed access

template <class Tnode, class Tedge, class Tprop>
typename Tnode::RealType AbstractProperty<Tnode, Tedge, Tprop>::getNodeDefaultValue() const {
  return nodeDefaultValue;
}

// Returns the separately kept field, not a value looked up in the container.
template <class Tnode, class Tedge, class Tprop>
typename Tedge::RealType AbstractProperty<Tnode, Tedge, Tprop>::getEdgeDefaultValue() const {
  return edgeDefaultValue;
}

template <class Tnode, class Tedge, class Tprop>
typename AbstractProperty<Tnode, Tedge, Tprop>::NodeConstValue
AbstractProperty<Tnode, Tedge, Tprop>::getNodeValue(const node n) const {
  return nodeProperties.get(n.id);
}

template <class Tnode, class Tedge, class Tprop>
typename AbstractProperty<Tnode, Tedge, Tprop>::EdgeConstValue
AbstractProperty<Tnode, Tedge, Tprop>::getEdgeValue(const edge e) const {
  return edgeProperties.get(e.id);
}

// The write sits between two notifications: during the first, the property still reads as before,
// and during the second it already reads v. Code that writes to nodeProperties directly skips
// both.
template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setNodeValue(const node n, const NodeValue& v) {
  this->notifyBeforeSetNodeValue(n);
  nodeProperties.set(n.id, v);
  this->notifyAfterSetNodeValue(n);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setEdgeValue(const edge e, const EdgeValue& v) {
  this->notifyBeforeSetEdgeValue(e);
  edgeProperties.set(e.id, v);
  this->notifyAfterSetEdgeValue(e);
}

// Changes the default field and the container together, inside one pair of notifications. They
// must not drift apart, because getNonDefaultValuatedNodes searches the container for values that
// differ from the field.
template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllNodeValue(const NodeValue& v) {
  this->notifyBeforeSetAllNodeValue();
  nodeDefaultValue = v;
  nodeProperties.setAll(v);
  this->notifyAfterSetAllNodeValue();
}

// Keeps the same pairing for edges; the node default and the node values are untouched.
template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllEdgeValue(const EdgeValue& v) {
  this->notifyBeforeSetAllEdgeValue();
  edgeDefaultValue = v;
  edgeProperties.setAll(v);
  this->notifyAfterSetAllEdgeValue();
}

// Erasing writes the current default back through setNodeValue, so observers see it as an ordinary
// change of value.
template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::erase(const node n) {
  setNodeValue(n, nodeDefaultValue);
}

// As for nodes, with the edge default.
template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::erase(const edge e) {
  setEdgeValue(e, edgeDefaultValue);
}

//------------------------------------------------------------------- text access

template <class Tnode, class Tedge, class Tprop>
std::string AbstractProperty<Tnode, Tedge, Tprop>::getNodeStringValue(const node n) const {
  const NodeValue value = getNodeValue(n);
  return Tnode::toString(value);
}

template <class Tnode, class Tedge, class Tprop>
std::string AbstractProperty<Tnode, Tedge, Tprop>::getEdgeStringValue(const edge e) const {
  const EdgeValue value = getEdgeValue(e);
  return Tedge::toString(value);
}

// Parses into a local value first, so text that does not parse returns false with the node
// unchanged and no notification sent.
template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setNodeStringValue(const node inN,
                                                               const std::string& inV) {
  NodeValue value = NodeValue();
  if (!Tnode::fromString(value, inV))
    return false;
  setNodeValue(inN, value);
  return true;
}

// Follows the same order as the node version: parse aside, then store through setEdgeValue, which
// notifies.
template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setEdgeStringValue(const edge inE,
                                                               const std::string& inV) {
  EdgeValue value = EdgeValue();
  if (!Tedge::fromString(value, inV))
    return false;
  setEdgeValue(inE, value);
  return true;
}

template <class Tnode, class Tedge, class Tprop>
std::string AbstractProperty<Tnode, Tedge, Tprop>::getNodeDefaultStringValue() const {
  return Tnode::toString(getNodeDefaultValue());
}

template <class Tnode, class Tedge, class Tprop>
std::string AbstractProperty<Tnode, Tedge, Tprop>::getEdgeDefaultStringValue() const {
  return Tedge::toString(getEdgeDefaultValue());
}

// A successful parse changes the default as well as the values, through setAllNodeValue. On
// failure neither is touched.
template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setAllNodeStringValue(const std::string& inV) {
  NodeValue value = NodeValue();
  if (!Tnode::fromString(value, inV))
    return false;
  setAllNodeValue(value);
  return true;
}

// A failed parse leaves the edge default and the edge values as they were.
template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::setAllEdgeStringValue(const std::string& inV) {
  EdgeValue value = EdgeValue();
  if (!Tedge::fromString(value, inV))
    return false;
  setAllEdgeValue(value);
  return true;
}

//------------------------------------------------------------------ boxed access

template <class Tnode, class Tedge, class Tprop>
DataMem* AbstractProperty<Tnode, Tedge, Tprop>::getNodeDefaultDataMemValue() const {
  // The box is newly allocated and the caller must delete it; the same holds for every getter of
  // this group that returns a box.
  return new TypedValueContainer<NodeValue>(getNodeDefaultValue());
}

template <class Tnode, class Tedge, class Tprop>
DataMem* AbstractProperty<Tnode, Tedge, Tprop>::getEdgeDefaultDataMemValue() const {
  return new TypedValueContainer<EdgeValue>(getEdgeDefaultValue());
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllNodeDataMemValue(const DataMem* v) {
  // The cast yields null both for a null box and for a box of another value type, so either is
  // ignored without any report to the caller. The other boxed setters below follow the same rule.
  if (auto box = dynamic_cast<const TypedValueContainer<NodeValue>*>(v))
    setAllNodeValue(box->value);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setAllEdgeDataMemValue(const DataMem* v) {
  if (auto box = dynamic_cast<const TypedValueContainer<EdgeValue>*>(v))
    setAllEdgeValue(box->value);
}

// Boxes the value even when it equals the default; getNonDefaultDataMemValue is the variant that
// tells the two apart.
template <class Tnode, class Tedge, class Tprop>
DataMem* AbstractProperty<Tnode, Tedge, Tprop>::getNodeDataMemValue(const node n) const {
  return new TypedValueContainer<NodeValue>(getNodeValue(n));
}

template <class Tnode, class Tedge, class Tprop>
DataMem* AbstractProperty<Tnode, Tedge, Tprop>::getEdgeDataMemValue(const edge e) const {
  return new TypedValueContainer<EdgeValue>(getEdgeValue(e));
}

// Returns null when the container reports the default for this node, so a caller can skip it
// without comparing values. Otherwise the caller owns the new box.
template <class Tnode, class Tedge, class Tprop>
DataMem* AbstractProperty<Tnode, Tedge, Tprop>::getNonDefaultDataMemValue(const node n) const {
  bool notDefault;
  // The container sets notDefault during this call, so the flag must not be read before it.
  const NodeValue& value = nodeProperties.get(n.id, notDefault);
  return notDefault ? new TypedValueContainer<NodeValue>(value) : nullptr;
}

template <class Tnode, class Tedge, class Tprop>
DataMem* AbstractProperty<Tnode, Tedge, Tprop>::getNonDefaultDataMemValue(const edge e) const {
  bool notDefault;
  const EdgeValue& value = edgeProperties.get(e.id, notDefault);
  return notDefault ? new TypedValueContainer<EdgeValue>(value) : nullptr;
}

// Stores through setNodeValue, so a matching box triggers the usual notifications and a mismatched
// one triggers none.
template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setNodeDataMemValue(const node n, const DataMem* v) {
  if (auto box = dynamic_cast<const TypedValueContainer<NodeValue>*>(v))
    setNodeValue(n, box->value);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setEdgeDataMemValue(const edge e, const DataMem* v) {
  if (auto box = dynamic_cast<const TypedValueContainer<EdgeValue>*>(v))
    setEdgeValue(e, box->value);
}

//------------------------------------------------------- non-default enumeration

template <class Tnode, class Tedge, class Tprop>
Iterator<node>*
AbstractProperty<Tnode, Tedge, Tprop>::getNonDefaultValuatedNodes(const Graph* g) const {
  // Three layers may be stacked here: the container's id search, the conversion of ids to nodes,
  // and the graph filter. Each filter owns the layer it wraps, and the caller deletes only the
  // iterator returned.
  Iterator<node>* it = new UINTIterator<node>(
      abstractproperty::orEmpty(nodeProperties.findAll(nodeDefaultValue, false)));
  // An unnamed property is a working copy that may hold values of elements
  // outside its graph: always filter.
  if (this->name.empty())
    return new GraphEltIterator<node>(g != nullptr ? g : this->graph, it);
  // For a named property, null and its own graph mean the same and need no membership test. Only
  // another graph makes the filter below necessary.
  if (g == nullptr || g == this->graph)
    return it;
  return new GraphEltIterator<node>(g, it);
}

// Edges follow the node rules: an unnamed property is filtered in every case, by g or else by its
// own graph, and a named one only for a graph other than its own. The caller owns the result.
template <class Tnode, class Tedge, class Tprop>
Iterator<edge>*
AbstractProperty<Tnode, Tedge, Tprop>::getNonDefaultValuatedEdges(const Graph* g) const {
  Iterator<edge>* it = new UINTIterator<edge>(
      abstractproperty::orEmpty(edgeProperties.findAll(edgeDefaultValue, false)));
  if (this->name.empty())
    return new GraphEltIterator<edge>(g != nullptr ? g : this->graph, it);
  if (g == nullptr || g == this->graph)
    return it;
  return new GraphEltIterator<edge>(g, it);
}

// With null the container's own count is returned, with no enumeration and no membership test.
// With a graph, the elements are walked and counted one by one, so the call costs as much as the
// enumeration.
template <class Tnode, class Tedge, class Tprop>
unsigned int
AbstractProperty<Tnode, Tedge, Tprop>::numberOfNonDefaultValuatedNodes(const Graph* g) const {
  if (g == nullptr)
    return nodeProperties.numberOfNonDefaultValues();
  return abstractproperty::countAndDelete(getNonDefaultValuatedNodes(g));
}

// The same two paths for edges: the container's count for null, a full walk for a given graph.
template <class Tnode, class Tedge, class Tprop>
unsigned int
AbstractProperty<Tnode, Tedge, Tprop>::numberOfNonDefaultValuatedEdges(const Graph* g) const {
  if (g == nullptr)
    return edgeProperties.numberOfNonDefaultValues();
  return abstractproperty::countAndDelete(getNonDefaultValuatedEdges(g));
}

//------------------------------------------------------------- serialised values

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::writeNodeDefaultValue(std::ostream& oss) const {
  Tnode::writeb(oss, nodeDefaultValue);
}

// Writes the value alone, without the node's id or any mark for a default value; whoever reads it
// back must know which node it belongs to.
template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::writeNodeValue(std::ostream& oss, node n) const {
  Tnode::writeb(oss, nodeProperties.get(n.id));
}

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::readNodeDefaultValue(std::istream& iss) {
  // Read aside, so that a failed read leaves the default as it was.
  NodeValue value = NodeValue();
  if (!Tnode::readb(iss, value))
    return false;
  // Sets the field and the container directly instead of calling setAllNodeValue, so loading a
  // default sends no notifications. The container is refilled, so the default has to be read
  // before the values of single nodes.
  nodeDefaultValue = value;
  nodeProperties.setAll(nodeDefaultValue);
  return true;
}

// Reads into a local value, because readb may leave a partial one behind on a short stream. The
// node is written only after a complete read, and without notifications, unlike setNodeValue.
template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::readNodeValue(std::istream& iss, node n) {
  NodeValue value = NodeValue();
  if (!Tnode::readb(iss, value))
    return false;
  nodeProperties.set(n.id, value);
  return true;
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::writeEdgeDefaultValue(std::ostream& oss) const {
  Tedge::writeb(oss, edgeDefaultValue);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::writeEdgeValue(std::ostream& oss, edge e) const {
  Tedge::writeb(oss, edgeProperties.get(e.id));
}

// Mirrors the node version: a failed read changes nothing, a successful one resets field and
// container together and notifies nobody.
template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::readEdgeDefaultValue(std::istream& iss) {
  EdgeValue value = EdgeValue();
  if (!Tedge::readb(iss, value))
    return false;
  edgeDefaultValue = value;
  edgeProperties.setAll(edgeDefaultValue);
  return true;
}

// Keeps the old value of the edge if the stream ends early or fails, and does not notify on
// success.
template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::readEdgeValue(std::istream& iss, edge e) {
  EdgeValue value = EdgeValue();
  if (!Tedge::readb(iss, value))
    return false;
  edgeProperties.set(e.id, value);
  return true;
}

//------------------------------------------------------------ copy and assignment

template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::copy(const node destination, const node source,
                                                 PropertyInterface* property, bool ifNotDefault) {
  // The source must be a property of the same instantiation. Null or a property of other value
  // types makes the cast give null, and the copy is refused with false.
  auto* from = dynamic_cast<AbstractProperty<Tnode, Tedge, Tprop>*>(property);
  if (from == nullptr)
    return false;
  bool notDefault;
  const NodeValue& value = from->nodeProperties.get(source.id, notDefault);
  // With ifNotDefault set, a source node that holds its property's default leaves the destination
  // as it is and returns false. Without it the default is copied like any other value, and becomes
  // an explicit value of the destination if the two properties have different defaults.
  if (ifNotDefault && !notDefault)
    return false;
  setNodeValue(destination, value);
  return true;
}

// Same contract as for nodes: true means the destination edge was written through setEdgeValue,
// false that nothing changed.
template <class Tnode, class Tedge, class Tprop>
bool AbstractProperty<Tnode, Tedge, Tprop>::copy(const edge destination, const edge source,
                                                 PropertyInterface* property, bool ifNotDefault) {
  auto* from = dynamic_cast<AbstractProperty<Tnode, Tedge, Tprop>*>(property);
  if (from == nullptr)
    return false;
  bool notDefault;
  const EdgeValue& value = from->edgeProperties.get(source.id, notDefault);
  if (ifNotDefault && !notDefault)
    return false;
  setEdgeValue(destination, value);
  return true;
}

// Copies the whole property by way of operator=. A null property or one of another instantiation
// is ignored, and unlike the element copies this gives the caller no sign of it.
template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::copy(PropertyInterface* property) {
  if (auto* from = dynamic_cast<AbstractProperty<Tnode, Tedge, Tprop>*>(property))
    *this = *from;
}

// Copies values, not identity: the name of this property stays, and its graph changes only if it
// had none. How much is copied depends on whether both properties belong to the same graph.
template <class Tnode, class Tedge, class Tprop>
AbstractProperty<Tnode, Tedge, Tprop>&
AbstractProperty<Tnode, Tedge, Tprop>::operator=(AbstractProperty<Tnode, Tedge, Tprop>& prop) {
  // Without this test the resets below would overwrite the values that are about to be read.
  if (this == &prop)
    return *this;
  // A property without a graph adopts that of prop, which makes the test below true and leads to a
  // full copy.
  if (this->graph == nullptr)
    this->graph = prop.graph;

  if (this->graph == prop.graph) {
    // Defaults go first, and only the values that differ are then written on top. In the opposite
    // order the reset would wipe out the values just copied.
    setAllNodeValue(prop.getNodeDefaultValue());
    setAllEdgeValue(prop.getEdgeDefaultValue());
    // Null asks for the enumeration over the graph of prop itself. The unique_ptr deletes the
    // iterator, and with it the layers it owns, even if a handler throws.
    std::unique_ptr<Iterator<node>> itN(prop.getNonDefaultValuatedNodes(nullptr));
    while (itN->hasNext()) {
      const node n = itN->next();
      setNodeValue(n, prop.getNodeValue(n));
    }
    std::unique_ptr<Iterator<edge>> itE(prop.getNonDefaultValuatedEdges(nullptr));
    while (itE->hasNext()) {
      const edge e = itE->next();
      setEdgeValue(e, prop.getEdgeValue(e));
    }
  } else if (prop.graph != nullptr) {
    // Only the elements both graphs hold; the defaults and the other elements stay.
    std::unique_ptr<Iterator<node>> itN(this->graph->allNodes());
    // If this graph holds nodes 1, 2, 3 and the other holds 2, 3, 4, the values of 2 and 3 are
    // copied, node 1 keeps its own and node 4 is never visited. A value equal to the default of
    // prop is copied too, since this walk covers all shared nodes.
    while (itN->hasNext()) {
      const node n = itN->next();
      if (prop.graph->containsNode(n))
        setNodeValue(n, prop.getNodeValue(n));
    }
    std::unique_ptr<Iterator<edge>> itE(this->graph->allEdges());
    while (itE->hasNext()) {
      const edge e = itE->next();
      if (prop.graph->containsEdge(e))
        setEdgeValue(e, prop.getEdgeValue(e));
    }
  }
  // Runs after the values are in place, whichever branch was taken, and even when prop has no
  // graph and no value was copied. Only self-assignment skips it.
  clone_handler(prop);
  return *this;
}

//------------------------------------------------------------------- meta values

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::computeMetaValue(node n, Graph* sg, Graph* mg) {
  // The unchecked cast relies on setMetaValueCalculator, which lets in only null or a calculator
  // of this very instantiation. A calculator stored by another route would break that.
  if (this->metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(this->metaValueCalculator)
        ->computeNodeMetaValue(this, n, sg, mg);
}

// Hands e, the iterator and mg to the calculator unchanged; with no calculator set, itE is not
// touched here.
template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::computeMetaValue(edge e, Iterator<edge>* itE,
                                                             Graph* mg) {
  if (this->metaValueCalculator != nullptr)
    static_cast<MetaValueCalculator*>(this->metaValueCalculator)
        ->computeEdgeMetaValue(this, e, itE, mg);
}

template <class Tnode, class Tedge, class Tprop>
void AbstractProperty<Tnode, Tedge, Tprop>::setMetaValueCalculator(
    PropertyInterface::MetaValueCalculator* mvCalc) {
  // Null is accepted and switches the calculation off. Any other pointer must have the dynamic
  // type that computeMetaValue later casts to without a test.
  if (mvCalc != nullptr && dynamic_cast<MetaValueCalculator*>(mvCalc) == nullptr) {
    warning() << "Warning : "
              << "void ovn::AbstractProperty<Tnode, Tedge, "
                 "Tprop>::setMetaValueCalculator(ovn::PropertyInterface::MetaValueCalculator*) "
                 "[with Tnode = ovn::StringType; Tedge = ovn::StringType; Tprop = "
                 "ovn::PropertyInterface]"
              << " ... invalid conversion of "
              << "PN3ovn17PropertyInterface19MetaValueCalculatorE"
              << "into "
              << "PN3ovn16AbstractPropertyINS_10StringTypeES1_NS_17PropertyInterfaceEE19"
                 "MetaValueCalculatorE"
              << std::endl;
    // A calculator of the wrong type ends the program here, rather than letting a later
    // static_cast call through a mismatched object.
    std::abort();
  }
  // Only the pointer is stored. The calculator it replaces is not deleted, and the new one must
  // live as long as it is set.
  this->metaValueCalculator = mvCalc;
}

//---------------------------------------------------------------------- ordering

template <class Tnode, class Tedge, class Tprop>
int AbstractProperty<Tnode, Tedge, Tprop>::compare(const node n1, const node n2) const {
  // Orders nodes by value, not by id: the result is -1, 0 or 1, and two different nodes with equal
  // values give 0. Texts such as "10" and "9" compare by bytes, so "10" comes first.
  NodeConstValue v1 = getNodeValue(n1);
  NodeConstValue v2 = getNodeValue(n2);
  return abstractproperty::compareValues(v1, v2);
}

// Edges are ordered by the same value comparison, and a sort that needs a fixed order among equal
// edges must break the ties itself.
template <class Tnode, class Tedge, class Tprop>
int AbstractProperty<Tnode, Tedge, Tprop>::compare(const edge e1, const edge e2) const {
  EdgeConstValue v1 = getEdgeValue(e1);
  EdgeConstValue v2 = getEdgeValue(e2);
  return abstractproperty::compareValues(v1, v2);
}

} // namespace ovn
