#ifndef ORVANE_IMPORT_CLEANING_H
#define ORVANE_IMPORT_CLEANING_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ovn {
class DataSet;
class Graph;
} // namespace ovn

namespace orvane::host {

/// Which arc of a set with the same source and target stays.
enum class ParallelArcs {
  KEEP_ALL, ///< none is dropped
  FIRST,    ///< the first in edge order
  LAST,     ///< the last in edge order
  LEAST     ///< the one of least weight, ties to the first; NaN is never the least
};

/// What the cleaning takes away.
struct CleaningRules {
  bool dropSelfLoops = false;
  ParallelArcs parallelArcs = ParallelArcs::KEEP_ALL;
  /// The edges are undirected (an edge or coloring file): u -> v and v -> u
  /// are of one set.
  bool undirected = false;

  bool cleansAnything() const { return dropSelfLoops || parallelArcs != ParallelArcs::KEEP_ALL; }
};

/// How many arcs the cleaning took away, by reason.
struct CleaningCounts {
  std::uint64_t selfLoops = 0;
  std::uint64_t parallelArcs = 0;
};

/// Entry e: edge e of graph (a root graph) stays. Weights are the edges'
/// "weights" values. Self-loops are dropped first when asked, so a self-loop
/// never stands in a parallel set then. When the edges come grouped by source
/// (as DIMACS files list them), each source's run is sorted by target on up
/// to threads threads, with nothing beside the result but a bit an edge;
/// else in linear time on one thread: the edges are grouped by source with a
/// counting sort that keeps their order, and each source's targets are told
/// apart by a mark array over the nodes (about 4 bytes an edge and 12 a node
/// beside the result). The same result either way.
std::vector<bool> edgesToKeep(const ovn::Graph& graph, const CleaningRules& rules,
                              CleaningCounts& counts, unsigned threads = 1);

/// Whether the export plug-in of that name does the cleaning itself, in its
/// own pass over the graph (it declares "export::parallel_arcs"): then the
/// host makes no subgraph and hands it the rules instead.
bool pluginCleans(const std::string& plugin);

/// The rules as such a plug-in's parameters.
void setCleaningParameters(const CleaningRules& rules, ovn::DataSet& parameters);

/// The counts such a plug-in left in parameters after its run.
CleaningCounts cleanedCounts(const ovn::DataSet& parameters);

/// A subgraph of graph (owned by it) holding every node and the edges marked
/// in keep, in id order: what the export writes, with the root left whole for
/// everything else.
ovn::Graph* keptSubgraph(ovn::Graph& graph, const std::vector<bool>& keep);

} // namespace orvane::host

#endif
