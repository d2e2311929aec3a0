#ifndef IMPORTDIMACSPROBLEMS_IMPORTDIMACSPROBLEMS_H
#define IMPORTDIMACSPROBLEMS_IMPORTDIMACSPROBLEMS_H

// The import of the DIMACS max-flow, min-cost flow, assignment and edge
// (coloring) files. The plug-in library registers its factory when it is
// loaded; this header is for the tests that drive the class directly.

#include <cstdint>
#include <string>

#include <orvane/PluginHeaders.h>

#include <dimacs/ImportReport.h>
#include <dimacs/ProblemGrammar.h>

#include <orvane/DoubleProperty.h>
#include <orvane/Release.h>

#include "ProblemWriter.h"

namespace problemimport {
struct ImportPool;
}

/// Reads one problem file into the context's graph: one node per DIMACS node,
/// one edge per arc (or edge) line. Arc values go to the edge properties
/// "capacity" (max, min), "lowerBound" (min) and "cost" (min, asn); node
/// values to "supply" (min) and "weights" (edge, col). The kind, the
/// max-flow terminals and the assignment's first side are values of the report.
class ImportDIMACSProblems : public ovn::ImportModule {
public:
  /// context is null or an AlgorithmContext; nothing of it is kept but its three pointers.
  explicit ImportDIMACSProblems(const ovn::PluginContext* context);
  ~ImportDIMACSProblems() override;

  std::string name() const override { return "DIMACS problems (.max .min .asn .col)"; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Orvane DIMACS import authors"; }
  std::string date() const override { return "25/12/2026"; }
  std::string info() const override { return "Import DIMACS problems"; }
  std::string release() const override { return dimacs::PLUGIN_RELEASE; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }

  /// Reads "file::filename" ("-" is standard input; compressed files are read
  /// as their content). On the first rejected line, or a file that cannot be
  /// read, the framework's text goes to pluginProgress, "FILE:LINE: reason" to
  /// ovn::warning(), and the result is false; what was read before stays.
  /// After every run what was read is stored in dataSet under the "dimacs::"
  /// keys (dimacs::storeReport). A count that cannot be allocated throws
  /// std::bad_alloc or std::length_error.
  bool importGraph() override;

private:
  struct GraphSink;
  bool run();
  bool readFile(const std::string& path);
  // False, with the reason, when a property the import may fill exists with
  // another value type; nothing is created.
  bool checkProperties(std::string& errorText) const;
  // Whether the threads can give the one-thread result: nobody listens to
  // the properties the import may fill.
  bool parallelFits() const;
  // The problem line: nodes, properties, the edge reservation.
  void takeProblem(dimacs::ProblemKind kind, std::uint32_t count, std::int64_t arcsDeclared);
  // The warnings about the file as a whole, once it is read.
  void warnAboutFile(std::uint64_t problemLine);
  void storeReport();

  // The id of the node of index 0: the problem line's nodes have consecutive ids.
  unsigned int firstNode = 0;
  problemimport::KindProperties properties;
  // Most edges the problem line may reserve: what the file can hold.
  unsigned int edgeReserveLimit;
  dimacs::State lineState;
  problemimport::ProblemWriter writer;
  // Of the run going on; its counts come from lineState when it is stored.
  dimacs::ReadRecords report;
};

#endif
