#ifndef ORVANE_IMPORT_SUMMARY_H
#define ORVANE_IMPORT_SUMMARY_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace ovn {
class Graph;
}

namespace orvane::host {

/// One input file as the host saw it before the import.
struct InputFile {
  std::string path;
  std::uint64_t bytes = 0; ///< 0 when the file could not be examined
};

/// What the figures of an imported graph are.
struct GraphFigures {
  unsigned int nodes = 0;
  unsigned int edges = 0;
  unsigned int labelledNodes = 0; ///< nodes whose label differs from the default
  unsigned int placedNodes = 0;   ///< nodes whose position differs from the default
  bool hasEdges = false;          ///< the weight figures below are meaningful
  double weightMin = 0, weightMax = 0, weightSum = 0;
  bool hasNodes = false; ///< the bounding box below is meaningful
  double boxMin[3] = {0, 0, 0};
  double boxMax[3] = {0, 0, 0};
};

/// One pass over the nodes and one over the edges of graph. Weights are the
/// edges' "weights" values (a NaN weight is left out of min and max);
/// the box spans the "viewLayout" positions of all nodes.
GraphFigures computeFigures(const ovn::Graph& graph);

/// A picture written of the graph.
struct Picture {
  std::string path;
  unsigned int width = 0, height = 0;
};

/// Everything a run reports.
struct RunReport {
  std::string plugin;
  InputFile graphFile;
  std::optional<InputFile> coordinatesFile;
  bool ok = false;
  std::string error; ///< the plug-in's error text when !ok
  unsigned int warnings = 0;
  double seconds = 0;
  std::uint64_t peakMemoryBytes = 0;
  GraphFigures figures;
  std::optional<Picture> picture;

  std::uint64_t bytes() const;
  /// Input megabytes (10^6 bytes) per second; 0 when no time was measured.
  double megabytesPerSecond() const;
};

/// The human-readable summary, one figure a line.
void writeSummary(const RunReport& report, std::ostream& out);
/// The report as one JSON object.
nlohmann::json reportJson(const RunReport& report);

/// Highest resident set size of this process so far, in bytes.
std::uint64_t peakMemoryBytes();

} // namespace orvane::host

#endif
