/*
 * Keeps a hierarchy of graphs in which the root hands out consecutive node and edge ids and holds
 * the ends of every edge, while a subgraph has only membership bits, counts and an edge order.
 * What is created in or added to a subgraph is also entered in its ancestors, by following parent
 * links up to the root. Creation in a subgraph reserves room along that path before it changes
 * anything. Degree queries catch up with the edges added since the last one, and property lookups
 * climb the same links.
 */
#include "orvane/Graph.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "orvane/Streams.h"

namespace ovn {

// What a graph keeps besides its counts: subgraph membership (bit per root id)
// and the degree counts, built on first use and extended as edges come.
class GraphStorage {
public:
  std::vector<bool> nodeIn;
  std::vector<bool> edgeIn;
  // Subgraph edges in the order they were added, so degree counting can resume.
  std::vector<unsigned int> edgeOrder;

  std::vector<unsigned int> outDegree;
  std::vector<unsigned int> inDegree;
  // A position in edgeOrder for a subgraph, an edge id for the root. It only moves forward, so an
  // edge needs its ends written before the first degree query that reaches it.
  unsigned int edgesCounted = 0;
};

namespace {

// Largest element count: UINT_MAX is the invalid id.
const unsigned int MAX_ELEMENTS = UINT_MAX - 1;

// Setting id 5 in a vector of 3 makes it 6 long, with bits 3 and 4 false. Once ensureCapacity has
// run for that size, the resize does not allocate.
void setBit(std::vector<bool>& bits, unsigned int id) {
  if (bits.size() <= id)
    bits.resize(static_cast<std::size_t>(id) + 1, false);
  bits[id] = true;
}

// Capacity for n entries, grown geometrically so that one-by-one additions stay
// amortised constant time; the only step here that may throw.
template <typename VECTOR> void ensureCapacity(VECTOR& v, std::size_t n) {
  // From capacity 8, n = 9 reserves 16 and n = 50 reserves 50.
  if (v.capacity() < n)
    v.reserve(std::max(n, 2 * v.capacity()));
}

bool testBit(const std::vector<bool>& bits, unsigned int id) {
  // Elements created elsewhere in the hierarchy do not lengthen this vector, so a valid root id
  // may lie past its end; it then counts as absent.
  return id < bits.size() && bits[id];
}

// Ids first..last-1 of the root, as handles.
template <typename ELT> class RangeIterator : public Iterator<ELT> {
public:
  // The bound is fixed here: elements added during the walk are not visited.
  RangeIterator(unsigned int first, unsigned int end) : current(first), last(end) {}
  bool hasNext() override { return current < last; }
  ELT next() override { return ELT(current++); }

private:
  unsigned int current;
  unsigned int last;
};

// The members of a subgraph among the root ids below the count at creation.
template <typename ELT> class MemberIterator : public Iterator<ELT> {
public:
  MemberIterator(const Graph* graph, unsigned int end) : g(graph), current(0), last(end) {
    advance();
  }
  bool hasNext() override { return current < last; }
  // Steps to the following member before returning, so current rests on a member or on last. With
  // members 2 and 5 below 8 it goes 2, 5, 8. Call it only while hasNext() is true.
  ELT next() override {
    ELT result(current++);
    advance();
    return result;
  }

private:
  bool contains(unsigned int id) const;
  void advance() {
    while (current < last && !contains(current))
      ++current;
  }
  const Graph* g;
  unsigned int current;
  unsigned int last;
};

template <> bool MemberIterator<node>::contains(unsigned int id) const {
  return g->containsNode(node(id));
}
template <> bool MemberIterator<edge>::contains(unsigned int id) const {
  return g->containsEdge(edge(id));
}

} // namespace

// A root is its own parent and root, which is where the loops over ancestors stop. A subgraph
// starts empty, whatever its parent holds.
Graph::Graph(Graph* parentGraph, const std::string& name)
    : parent(parentGraph == nullptr ? this : parentGraph),
      root(parentGraph == nullptr ? this : parentGraph->root), graphName(name), nodeTotal(0),
      edgeTotal(0), storage(new GraphStorage) {}

// Subgraphs and local properties belong to the graph. Nothing here takes a graph out of its
// parent's list, so a subgraph is freed through its parent.
Graph::~Graph() {
  for (Graph* child : children)
    delete child;
  for (auto& entry : properties)
    delete entry.second;
}

Graph* newGraph() {
  return new Graph(nullptr, "");
}

Graph* Graph::addSubGraph(const std::string& name) {
  // The unique_ptr frees the child if push_back throws; after that the parent owns it and the
  // caller must not delete it.
  std::unique_ptr<Graph> child(new Graph(this, name));
  children.push_back(child.get());
  return child.release();
}

node Graph::createNode() {
  if (root->nodeTotal >= MAX_ELEMENTS)
    throw std::length_error("ovn::Graph::createNode: no node id left");
  if (this != root) {
    // Room in every subgraph on the way first, so a failure changes nothing.
    for (Graph* g = this; g != root; g = g->parent)
      ensureCapacity(g->storage->nodeIn, static_cast<std::size_t>(root->nodeTotal) + 1);
  }
  node n(root->nodeTotal++);
  for (Graph* g = this; g != root; g = g->parent) {
    setBit(g->storage->nodeIn, n.id);
    ++g->nodeTotal;
  }
  return n;
}

// Replaces the contents of handles: with 10 nodes in the root, n = 3 gives ids 10, 11 and 12. The
// limit is tested before the resize, so too large a request leaves handles as it was.
void Graph::createNodes(unsigned int n, std::vector<node>& handles) {
  if (n > MAX_ELEMENTS - root->nodeTotal)
    throw std::length_error("ovn::Graph::createNodes: more nodes than ids");
  // Sized first: when that fails the graph is unchanged.
  handles.resize(n);
  const node first = addNodes(n);
  for (unsigned int k = 0; k < n; ++k)
    handles[k] = node(first.id + k);
}

node Graph::addNodes(unsigned int n) {
  const unsigned int first = root->nodeTotal;
  // Subtracting from the limit avoids the wrap that first + n could have in unsigned int.
  if (n > MAX_ELEMENTS - first)
    throw std::length_error("ovn::Graph::addNodes: more nodes than ids");
  const std::size_t last = static_cast<std::size_t>(first) + n;
  for (Graph* g = this; g != root; g = g->parent)
    ensureCapacity(g->storage->nodeIn, last);
  // Nothing below allocates: the graph changes only once everything is in place.
  root->nodeTotal += n;
  for (Graph* g = this; g != root; g = g->parent) {
    g->storage->nodeIn.resize(last, true);
    for (std::size_t id = first; id < last; ++id)
      g->storage->nodeIn[id] = true;
    g->nodeTotal += n;
  }
  // For n = 0 this is the id the next node will get, not that of an existing one.
  return node(first);
}

void Graph::reserveEdgeSlots(unsigned int m) {
  try {
    root->ends.reserve(root->ends.size() + m);
    if (this != root)
      for (Graph* g = this; g != root; g = g->parent)
        g->storage->edgeOrder.reserve(g->storage->edgeOrder.size() + m);
  } catch (const std::bad_alloc&) {
    // Only a hint: the arrays grow as edges come.
  } catch (const std::length_error&) {
  }
}

unsigned int Graph::edgeCapacity() const {
  return static_cast<unsigned int>(std::min<std::size_t>(root->ends.capacity(), MAX_ELEMENTS));
}

// Tells whether count more edges fit without moving the root's array of ends; the subgraph vectors
// are not considered.
bool Graph::rangeFits(unsigned int count) const {
  return count <= root->ends.capacity() - root->ends.size();
}

// Claims count consecutive edge ids here and in the ancestors without giving them ends. The caller
// has to write those ends before source, target or a degree is asked for.
edge Graph::addEdgeRange(unsigned int count) {
  const unsigned int first = root->edgeTotal;
  if (count > MAX_ELEMENTS - first)
    throw std::length_error("ovn::Graph::addEdgeRange: more edges than ids");
  const std::size_t last = static_cast<std::size_t>(first) + count;
  // Room everywhere first, so that a failure changes nothing.
  if (root->ends.capacity() < last)
    ensureCapacity(root->ends, last);
  for (Graph* g = this; g != root; g = g->parent) {
    ensureCapacity(g->storage->edgeIn, last);
    ensureCapacity(g->storage->edgeOrder, g->storage->edgeOrder.size() + count);
  }
  root->ends.resize(last); // unwritten: the fillers set every end
  root->edgeTotal += count;
  for (Graph* g = this; g != root; g = g->parent) {
    // Edges between the old size and first were created outside this subgraph, so their bits are
    // filled with false.
    g->storage->edgeIn.resize(std::max(g->storage->edgeIn.size(), last), false);
    for (std::size_t id = first; id < last; ++id) {
      g->storage->edgeIn[id] = true;
      g->storage->edgeOrder.push_back(static_cast<unsigned int>(id));
    }
    g->edgeTotal += count;
  }
  return edge(first);
}

// Both ends must be members of this graph, not just of the root. If one is not, the call logs it
// and returns a default-constructed edge; running out of ids throws instead.
edge Graph::createEdgeSlow(const node source, const node target) {
  if (!containsNode(source) || !containsNode(target)) {
    error() << "ovn::Graph::createEdge: node " << (containsNode(source) ? target.id : source.id)
            << " is not an element of graph '" << graphName << "'" << std::endl;
    return edge();
  }
  if (root->edgeTotal >= MAX_ELEMENTS)
    throw std::length_error("ovn::Graph::createEdge: no edge id left");
  if (this == root) {
    ends.push_back(EdgeEnds{source.id, target.id});
    return edge(edgeTotal++);
  }
  const std::size_t next = static_cast<std::size_t>(root->edgeTotal) + 1;
  for (Graph* g = this; g != root; g = g->parent) {
    ensureCapacity(g->storage->edgeIn, next);
    ensureCapacity(g->storage->edgeOrder, g->storage->edgeOrder.size() + 1);
  }
  // The last step that may throw, placed before any count changes, so a failure leaves no edge
  // half entered.
  root->ends.push_back(EdgeEnds{source.id, target.id});
  edge e(root->edgeTotal++);
  for (Graph* g = this; g != root; g = g->parent) {
    setBit(g->storage->edgeIn, e.id);
    g->storage->edgeOrder.push_back(e.id);
    ++g->edgeTotal;
  }
  return e;
}

void Graph::addNode(const node n) {
  if (this == root || containsNode(n))
    return;
  if (!root->containsNode(n)) {
    error() << "ovn::Graph::addNode: node " << n.id << " is not an element of the root graph"
            << std::endl;
    return;
  }
  // Ancestors come first, so a member of a subgraph is also one of its parent. The recursion ends
  // at the root or at the first ancestor that already has the node.
  parent->addNode(n);
  setBit(storage->nodeIn, n.id);
  ++nodeTotal;
}

void Graph::addEdge(const edge e) {
  if (this == root || containsEdge(e))
    return;
  if (!root->containsEdge(e)) {
    error() << "ovn::Graph::addEdge: edge " << e.id << " is not an element of the root graph"
            << std::endl;
    return;
  }
  parent->addEdge(e);
  // An edge brings its end nodes along, which keeps the rule createEdgeSlow enforces: no edge
  // without both ends in the same graph.
  addNode(source(e));
  addNode(target(e));
  // Has to grow in step with edgeTotal, since degree counting reads that many entries.
  storage->edgeOrder.push_back(e.id);
  setBit(storage->edgeIn, e.id);
  ++edgeTotal;
}

bool Graph::subgraphContainsNode(const node n) const {
  return testBit(storage->nodeIn, n.id);
}
bool Graph::subgraphContainsEdge(const edge e) const {
  return testBit(storage->edgeIn, e.id);
}

namespace {

// Brings the degree counts up to date: counts the edges added since the last
// query (order lists a subgraph's edges in the order they came; null for the
// root, whose edges are 0..edges-1).
void updateDegrees(const Graph& g, GraphStorage& s, unsigned int rootNodes, unsigned int edges,
                   const unsigned int* order) {
  // Sized by the root's node count even for a subgraph, because the arrays are indexed by root id.
  if (s.outDegree.size() < rootNodes) {
    s.outDegree.resize(rootNodes, 0);
    s.inDegree.resize(rootNodes, 0);
  }
  // With 3 edges counted and 5 present, only positions 3 and 4 are read. A self-loop adds one to
  // both arrays.
  for (; s.edgesCounted < edges; ++s.edgesCounted) {
    const edge e(order != nullptr ? order[s.edgesCounted] : s.edgesCounted);
    ++s.outDegree[g.source(e).id];
    ++s.inDegree[g.target(e).id];
  }
}

} // namespace

// Covers this graph's own edges only and gives 0 for a node outside it. Though const, it may
// update the counts in storage.
unsigned int Graph::outdeg(const node n) const {
  if (!containsNode(n))
    return 0;
  updateDegrees(*this, *storage, root->nodeTotal, edgeTotal,
                this == root ? nullptr : storage->edgeOrder.data());
  return storage->outDegree[n.id];
}

unsigned int Graph::indeg(const node n) const {
  if (!containsNode(n))
    return 0;
  updateDegrees(*this, *storage, root->nodeTotal, edgeTotal,
                this == root ? nullptr : storage->edgeOrder.data());
  return storage->inDegree[n.id];
}

Iterator<node>* Graph::allNodes() const {
  if (this == root)
    return new RangeIterator<node>(0, nodeTotal);
  // Walks all root ids and tests each, so the cost follows the size of the root, not of the
  // subgraph.
  return new MemberIterator<node>(this, root->nodeTotal);
}

Iterator<edge>* Graph::allEdges() const {
  if (this == root)
    return new RangeIterator<edge>(0, edgeTotal);
  return new MemberIterator<edge>(this, root->edgeTotal);
}

bool Graph::hasLocalProperty(const std::string& name) const {
  return properties.find(name) != properties.end();
}

bool Graph::hasProperty(const std::string& name) const {
  return findProperty(name) != nullptr;
}

PropertyInterface* Graph::findProperty(const std::string& name) const {
  // The nearest graph wins: a local property hides one of the same name in an ancestor.
  for (const Graph* g = this;; g = g->parent) {
    auto it = g->properties.find(name);
    if (it != g->properties.end())
      return it->second;
    if (g == g->parent)
      return nullptr;
  }
}

// Takes ownership of prop and deletes the property it replaces. Attaching the same object again
// changes nothing, as deleting it would leave the map with a dangling pointer.
void Graph::attachLocalProperty(const std::string& name, PropertyInterface* prop) {
  if (prop == nullptr)
    return;
  auto it = properties.find(name);
  if (it == properties.end()) {
    properties.emplace(name, prop);
    return;
  }
  if (it->second != prop) {
    PropertyInterface* old = it->second;
    // The map points to the new property before the old one's destructor runs.
    it->second = prop;
    delete old;
  }
}

} // namespace ovn
