#ifndef ORVANE_GRAPH_H
#define ORVANE_GRAPH_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Edge.h"
#include "Iterator.h"
#include "Node.h"
#include "PropertyInterface.h"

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
  /// Capacity hint for m more edges; a failure to reserve is ignored.
  void reserveEdgeSlots(unsigned int m);
  /// Adds and returns a new edge from source to target, both elements of this graph.
  edge createEdge(const node source, const node target);

  /// Adds an existing element of the parent graph (and its ends, for an edge) to this subgraph.
  void addNode(const node n);
  void addEdge(const edge e);

  node source(const edge e) const;
  node target(const edge e) const;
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

private:
  friend Graph* newGraph();
  Graph(Graph* parent, const std::string& name);
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  Graph* parent;
  Graph* root;
  std::string graphName;
  std::vector<Graph*> children;
  std::unique_ptr<GraphStorage> storage;
  std::map<std::string, PropertyInterface*> properties;
};

/// A new, empty root graph; the caller deletes it.
Graph* newGraph();

} // namespace ovn

#include "cxx/Graph.cxx"

#endif
