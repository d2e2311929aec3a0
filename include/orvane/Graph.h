#ifndef ORVANE_GRAPH_H
#define ORVANE_GRAPH_H

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Edge.h"
#include "Iterator.h"
#include "Node.h"
#include "PropertyInterface.h"
#include "UninitializedAllocator.h"

namespace ovn {

class GraphStorage;

/// A directed graph. Node and edge ids are dense in the root graph (0..n-1,
/// in creation order); a subgraph holds a subset of its parent's elements, and
/// an element added to a subgraph is added to all its ancestors. Properties are
/// found by name in the graph or, when it has none of that name, in its
/// nearest ancestor that has one.
class Graph {
public:
  virtual ~Graph();

  /// A new empty subgraph, owned by this graph.
  Graph* addSubGraph(const std::string& name = "");
  /// The parent graph; the root is its own parent.
  Graph* getSuperGraph() const { return parent; }
  Graph* getRoot() const { return root; }
  const std::string& getName() const { return graphName; }
  const std::vector<Graph*>& subGraphs() const { return children; }

  unsigned int nodeCount() const;
  unsigned int edgeCount() const;

  /// Adds one node. Constant time (amortised).
  node createNode();
  /// Adds n nodes; handles is resized to n and entry k holds the k-th new node.
  /// Throws std::bad_alloc (or std::length_error) when n nodes cannot be held;
  /// the graph is then unchanged.
  void createNodes(unsigned int n, std::vector<node>& handles);
  /// Adds n nodes, whose ids are those from the returned node's on; the same
  /// guarantees as createNodes, for callers that keep the handles themselves.
  node addNodes(unsigned int n);
  /// Capacity hint for m more edges; a failure to reserve is ignored.
  void reserveEdgeSlots(unsigned int m);
  /// Adds and returns a new edge from source to target, both elements of this graph;
  /// the invalid edge (and a line on error()) when an end is not. Constant time
  /// (amortised) in the root.
  edge createEdge(const node source, const node target);

  /// Adds an existing element of the parent graph (and its ends, for an edge) to this subgraph.
  void addNode(const node n);
  void addEdge(const edge e);

  /// The ends of an edge of the root graph; the invalid node for an unknown edge.
  node source(const edge e) const;
  node target(const edge e) const;
  /// Degrees within this graph. The first call after edges were added counts the
  /// new edges into a cached array (one pass over them, 8 bytes a node of the
  /// root); later calls are constant time.
  unsigned int outdeg(const node n) const;
  unsigned int indeg(const node n) const;

  bool containsNode(const node n) const;
  bool containsEdge(const edge e) const;

  /// The elements of this graph in id order; a new iterator the caller deletes.
  Iterator<node>* allNodes() const;
  Iterator<edge>* allEdges() const;

  /// Whether a property of that name is visible here: local or inherited.
  bool hasProperty(const std::string& name) const;
  bool hasLocalProperty(const std::string& name) const;
  /// The nearest property of that name (local first, then ancestors), or null.
  PropertyInterface* findProperty(const std::string& name) const;
  /// Registers prop under name; the graph owns it from then on and deletes it.
  /// A local property of the same name is replaced and deleted.
  void attachLocalProperty(const std::string& name, PropertyInterface* prop);

  /// The visible property of that name as PropertyType, creating a local one
  /// when none is visible; null when the visible one is of another class.
  template <typename PropertyType> PropertyType* getProperty(const std::string& name);
  /// The local property of that name as PropertyType, creating it when absent;
  /// null when the local one is of another class.
  template <typename PropertyType> PropertyType* getLocalProperty(const std::string& name);

  /// Edge slots the root holds without growing its end arrays.
  unsigned int edgeCapacity() const;

  /// Bulk creation of edges, filled from several threads. addEdgeRange adds
  /// count edges with the ids first..first+count-1 (first is returned) without
  /// setting their ends; setEnds then sets the ends of one of them, and may run
  /// on any number of threads at once for distinct edges. Every edge of the range
  /// must get its ends before the graph is otherwise used (ends, degrees,
  /// iteration of a subgraph's edges). addEdgeRange runs on one thread; while
  /// other threads still fill an earlier range it must not grow the end array,
  /// which rangeFits tells (reserveEdgeSlots makes the room). A range larger
  /// than the ids left throws std::length_error, and the graph is unchanged.
  edge addEdgeRange(unsigned int count);
  bool rangeFits(unsigned int count) const;
  void setEnds(const edge e, const node source, const node target);
  /// setEnds for the count edges from first on: edge first + k runs from node
  /// base + pairs[2k] to node base + pairs[2k + 1].
  void setEndsRange(const edge first, unsigned int count, const unsigned int* pairs,
                    unsigned int base);

private:
  friend Graph* newGraph();
  Graph(Graph* parent, const std::string& name);
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // The two ends of one edge of the root graph.
  struct EdgeEnds {
    unsigned int source;
    unsigned int target;
  };
  // Grows without writing, so that a bulk range is first touched by its fillers.
  typedef std::vector<EdgeEnds, UninitializedAllocator<EdgeEnds>> EndArray;

  edge createEdgeSlow(const node source, const node target);
  bool subgraphContainsNode(const node n) const;
  bool subgraphContainsEdge(const edge e) const;

  Graph* parent;
  Graph* root;
  std::string graphName;
  std::vector<Graph*> children;
  // Element counts of this graph; in the root the nodes are exactly 0..nodeTotal-1
  // and the edges 0..edgeTotal-1, so a node costs nothing there.
  unsigned int nodeTotal;
  unsigned int edgeTotal;
  // Root only: edge e runs from ends[e].source to ends[e].target (8 bytes an edge).
  EndArray ends;
  // Subgraph membership and the lazily built degree counts.
  std::unique_ptr<GraphStorage> storage;
  std::map<std::string, PropertyInterface*> properties;
};

/// A new, empty root graph; the caller deletes it.
Graph* newGraph();

inline unsigned int Graph::nodeCount() const {
  return nodeTotal;
}
inline unsigned int Graph::edgeCount() const {
  return edgeTotal;
}

inline edge Graph::createEdge(const node source, const node target) {
  // Root fast path: a valid pair of ends and room for one more id.
  if (this == root && source.id < nodeTotal && target.id < nodeTotal && edgeTotal < UINT_MAX - 1) {
    ends.push_back(EdgeEnds{source.id, target.id});
    return edge(edgeTotal++);
  }
  return createEdgeSlow(source, target);
}

inline node Graph::source(const edge e) const {
  return e.id < root->edgeTotal ? node(root->ends[e.id].source) : node();
}
inline node Graph::target(const edge e) const {
  return e.id < root->edgeTotal ? node(root->ends[e.id].target) : node();
}

inline void Graph::setEnds(const edge e, const node source, const node target) {
  root->ends[e.id] = EdgeEnds{source.id, target.id};
}

inline void Graph::setEndsRange(const edge first, unsigned int count, const unsigned int* pairs,
                                unsigned int base) {
  EdgeEnds* const to = root->ends.data() + first.id;
  for (unsigned int k = 0; k < count; ++k)
    to[k] = EdgeEnds{base + pairs[2 * std::size_t(k)], base + pairs[2 * std::size_t(k) + 1]};
}

inline bool Graph::containsNode(const node n) const {
  return this == root ? n.id < nodeTotal : subgraphContainsNode(n);
}
inline bool Graph::containsEdge(const edge e) const {
  return this == root ? e.id < edgeTotal : subgraphContainsEdge(e);
}

} // namespace ovn

#include "cxx/Graph.cxx"

#endif
