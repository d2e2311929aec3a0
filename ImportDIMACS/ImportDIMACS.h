#ifndef IMPORTDIMACS_IMPORTDIMACS_H
#define IMPORTDIMACS_IMPORTDIMACS_H

// The DIMACS shortest-path import. The plug-in library registers its factory
// when it is loaded; this header is for the tests that drive the class directly.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/PluginHeaders.h>

#include <dimacs/ExactCoordinates.h>
#include <dimacs/ImportReport.h>
#include <dimacs/Reader.h>

#include <orvane/DoubleProperty.h>
#include <orvane/LayoutProperty.h>
#include <orvane/Release.h>
#include <orvane/StringProperty.h>

#include "GraphWriter.h"

namespace dimacsimport {
struct ImportPool;
class CoordinatesBeside;
} // namespace dimacsimport

/// Reads a DIMACS graph file (.gr) and an optional coordinate file (.co) into
/// the context's graph: one node per DIMACS node, one edge per arc, weights in
/// "weights", labels in "viewLabel", positions in "viewLayout".
class ImportDIMACS : public ovn::ImportModule {
public:
  /// context is null or an AlgorithmContext; nothing of it is kept but its three pointers.
  explicit ImportDIMACS(const ovn::PluginContext* context);
  ~ImportDIMACS() override;

  std::string name() const override { return "DIMACS (.gr .co)"; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Orvane DIMACS import authors"; }
  std::string date() const override { return "07/12/2010"; }
  std::string info() const override { return "Import DIMACS"; }
  std::string release() const override { return dimacs::PLUGIN_RELEASE; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }

  /// Reads "file::filename", then "file::coordinates" if named ("-" is standard
  /// input; compressed files are read as their content). On the first
  /// rejected line, or a file that cannot be read, the framework's text goes
  /// to pluginProgress, "FILE:LINE: reason" to ovn::warning(), and the result
  /// is false; what was read before stays. After every run what was read
  /// (counts, warnings, threads, the failure) is stored in dataSet under the
  /// "dimacs::" keys (dimacs::storeReport). When "file::exact_coordinates" is
  /// true, the coordinates as the files wrote them go there too, under
  /// dimacs::keys::EXACT_COORDINATES (a dimacs::SharedExactCoordinates).
  /// "file::threads" (an unsigned int) caps the threads of every part of the
  /// run; absent or 0, ORVANE_THREADS does (dimacs::chooseThreads).
  /// A count that cannot be allocated throws std::bad_alloc or std::length_error.
  bool importGraph() override;

  /// One line without its line feed: from the graph file (coord false) or the
  /// coordinate file (coord true). True when accepted (also when only warned
  /// about), false when the line is an error; a rejected line changes nothing.
  /// Warnings go to std::cout only: the line belongs to no file.
  /// Needs the properties (see obtainProperties).
  bool treatLine(std::string str, bool coord);

  /// Fetches or creates "viewLabel", "weights" and "viewLayout" in graph.
  /// False, with the reason in errorText and nothing created, when one of them
  /// exists with another value type. importGraph calls it first.
  bool obtainProperties(std::string& errorText);

private:
  struct GraphSink;
  // Feeds every line of one file to the reader; false after reporting the reason.
  // The graph file's, on several threads, starts beside (if not null) on the coordinate file.
  bool readFile(const std::string& path, bool coord, std::uint64_t& bytesDone,
                std::uint64_t bytesTotal, dimacsimport::ImportPool& pool,
                dimacsimport::CoordinatesBeside* beside);
  // The coordinate file read beside the graph file, once that one was read.
  bool takeBeside(const std::string& path, dimacsimport::CoordinatesBeside& beside,
                  std::uint64_t& bytesDone, std::uint64_t bytesTotal,
                  dimacsimport::ImportPool& pool);
  // Notes the end of a file's reading in the report; on a failure, reports it.
  bool noteRead(const std::string& path, const std::string& name, bool coord,
                const dimacs::ParseResult& r, bool sizeChanged);
  // The body of importGraph; the caller stores what was read in the data set.
  bool run();
  void storeReport();
  // What the reader must know of the graph before a line of either file.
  void takeGraphState(dimacs::State& state, bool coord) const;

  // The run's "file::threads" (0: ORVANE_THREADS, else all), which every
  // thread count of the run is chosen from.
  unsigned requestedThreads = 0;
  // Threads decompressing the graph file (as requested), fewer when the
  // coordinate file decompresses beside it.
  unsigned graphDecodeThreads = 0;
  std::vector<ovn::node> nodes; // entry k-1: the node of DIMACS id k
  // The id of nodes[0]: the problem line's nodes have consecutive ids, so
  // nodes[k] is node(firstNode + k), which the threads use while the table fills.
  unsigned int firstNode;
  ovn::DoubleProperty* weights;
  ovn::StringProperty* labels;
  ovn::LayoutProperty* layout;
  // Most edges the problem line may reserve: what the graph file can hold.
  unsigned int edgeReserveLimit;
  // What the reader knows between lines, across treatLine calls and a run's files.
  dimacs::State lineState;
  // Node lines, placed marks and warnings, on both roads.
  dimacsimport::GraphWriter writer;
  // Of the run going on; its counts come from lineState when it is stored.
  dimacs::ReadRecords report;
  // The files' own coordinates, when "file::exact_coordinates" asks for them.
  std::shared_ptr<dimacs::ExactCoordinates> exact;
  // Coordinate lines the layout holds rounded, on every road (one writer at a time).
  unsigned long long rounded = 0;
};

#endif
