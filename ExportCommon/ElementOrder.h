#ifndef EXPORTCOMMON_ELEMENTORDER_H
#define EXPORTCOMMON_ELEMENTORDER_H

// The nodes and edges of a graph in the order a DIMACS export writes them,
// with the ids they get in the file: 1..n in node order, also for a
// subgraph whose node ids have holes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <orvane/Edge.h>
#include <orvane/Graph.h>
#include <orvane/Iterator.h>
#include <orvane/Node.h>

namespace exportcommon {

struct ElementOrder {
  // The root's elements are 0..n-1; a subgraph's are listed, with the table of
  // its nodes' DIMACS ids (0-based) by root id.
  bool dense = true;
  unsigned int nodeCount = 0, edgeCount = 0;
  std::vector<unsigned int> nodeIds, edgeIds;
  std::vector<std::uint32_t> indexOf;

  /// Takes the elements of graph, in its order.
  void listElements(const ovn::Graph& graph) {
    nodeCount = graph.nodeCount();
    edgeCount = graph.edgeCount();
    dense = &graph == graph.getRoot();
    if (dense)
      return;
    nodeIds.reserve(nodeCount);
    edgeIds.reserve(edgeCount);
    indexOf.assign(graph.getRoot()->nodeCount(), 0);
    std::unique_ptr<ovn::Iterator<ovn::node>> nodes(graph.allNodes());
    while (nodes->hasNext()) {
      const ovn::node n = nodes->next();
      indexOf[n.id] = static_cast<std::uint32_t>(nodeIds.size());
      nodeIds.push_back(n.id);
    }
    std::unique_ptr<ovn::Iterator<ovn::edge>> edges(graph.allEdges());
    while (edges->hasNext())
      edgeIds.push_back(edges->next().id);
  }

  ovn::node nodeAt(std::size_t k) const {
    return ovn::node(dense ? static_cast<unsigned int>(k) : nodeIds[k]);
  }
  ovn::edge edgeAt(std::size_t k) const {
    return ovn::edge(dense ? static_cast<unsigned int>(k) : edgeIds[k]);
  }
  /// The 1-based id of n in the file.
  std::uint32_t dimacsId(ovn::node n) const { return (dense ? n.id : indexOf[n.id]) + 1; }
};

} // namespace exportcommon

#endif
