#ifndef SHORTESTPATHS_SHORTESTPATHS_H
#define SHORTESTPATHS_SHORTESTPATHS_H

// The shortest-path algorithm plug-in. The plug-in library registers its
// factory when it is loaded; this header is for the tests that drive the
// class directly and for the names of its parameters.

#include <string>

#include <orvane/PluginHeaders.h>

#include <orvane/Release.h>

namespace paths {

/// The plug-in's name in the registry.
constexpr const char PLUGIN_NAME[] = "Dijkstra shortest paths";

/// Parameters, in: 0-based node indices.
constexpr const char SOURCES[] = "paths::sources"; ///< std::vector<unsigned int>
constexpr const char PAIRS[] = "paths::pairs"; ///< std::vector<unsigned int>: source, target, ...
constexpr const char THREADS[] = "paths::threads"; ///< unsigned int; 0: as many as may run
/// Results, out, one entry a query in the order given.
constexpr const char CHECKSUMS[] = "paths::checksums"; ///< std::vector<unsigned long long>
constexpr const char REACHED[] = "paths::reached";     ///< std::vector<unsigned long long>
constexpr const char DISTANCES[] = "paths::distances"; ///< std::vector<unsigned long long>
constexpr const char SECONDS[] = "paths::seconds";     ///< std::vector<double>, each search's
/// Result, out: the wall time of all the searches (double), the arc table's building left out.
constexpr const char WALL_SECONDS[] = "paths::wall_seconds";
/// Results, out, of the graph: the least and greatest arc weight (unsigned
/// long long), whether a search met a negative cycle (bool; never, on the
/// non-negative weights the plug-in takes) and the threads that ran.
constexpr const char MIN_WEIGHT[] = "paths::min_weight";
constexpr const char MAX_WEIGHT_OUT[] = "paths::max_weight";
constexpr const char NEGATIVE_CYCLE[] = "paths::negative_cycle";
constexpr const char THREADS_USED[] = "paths::threads_used";

/// A distance the search did not reach, in DISTANCES.
constexpr unsigned long long NOT_REACHED = ~0ULL;

} // namespace paths

/// Dijkstra's shortest paths on the graph's "weights", which must be whole
/// numbers from 0 to 4294967295 (anything else is refused, naming the arc):
/// from each of paths::sources over the whole graph (a checksum and a count
/// of the reached nodes each), or for each pair of paths::pairs searched
/// from both ends (a distance each). The queries run on several threads, one
/// query a thread at a time; each thread holds 4 bytes a node (12 once
/// distances outgrow 32 bits; twice that for pairs), the arc table 8 bytes an
/// arc and 4 a node (twice that for pairs, with the reversed arcs).
class ShortestPaths : public ovn::Algorithm {
public:
  /// context is null or an AlgorithmContext; nothing of it is kept but its three pointers.
  explicit ShortestPaths(const ovn::PluginContext* context);

  std::string name() const override { return paths::PLUGIN_NAME; }
  std::string group() const override { return "Graph"; }
  std::string author() const override { return "The Orvane DIMACS authors"; }
  std::string date() const override { return "04/01/2027"; }
  std::string info() const override {
    return "Shortest paths from sources and between pairs (Dijkstra, whole non-negative weights)";
  }
  std::string release() const override { return "1.0"; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }

  /// False when the context has no graph or data set.
  bool check(std::string& errorMessage) override;
  /// Answers the queries of the data set into it; false with the reason given
  /// to pluginProgress for a refused weight, an index beyond the graph, or no
  /// queries at all.
  bool run() override;
};

#endif
