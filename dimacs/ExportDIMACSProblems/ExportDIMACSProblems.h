#ifndef EXPORTDIMACSPROBLEMS_EXPORTDIMACSPROBLEMS_H
#define EXPORTDIMACSPROBLEMS_EXPORTDIMACSPROBLEMS_H

// The export of the other DIMACS problem files. The plug-in library registers
// its factory when it is loaded; this header is for the tests that drive the
// class directly.

#include <iosfwd>
#include <string>

#include <orvane/PluginHeaders.h>

#include <orvane/Release.h>

#include <dimacs/ImportReport.h>

/// Writes the context's graph as the DIMACS problem file of the kind the data
/// set value "dimacs::problem_kind" names: "max" (arc capacities from
/// "capacity", the terminals from "dimacs::source" and "dimacs::sink"), "min"
/// (arcs from "lowerBound", "capacity" and "cost", node supplies from
/// "supply"), "asn" (arc costs from "cost", the first side from
/// "dimacs::first_side"), "edge" or "col" (one `e` line an edge, node weights
/// from "weights"). All properties are ovn::DoubleProperty; the terminals are
/// node ids, the first side a std::vector<bool> by node id. Nodes get the
/// DIMACS ids 1..n in id order, edges are written in id order.
class ExportDIMACSProblems : public ovn::ExportModule {
public:
  /// context is null or an AlgorithmContext; nothing of it is kept but its three pointers.
  explicit ExportDIMACSProblems(const ovn::PluginContext* context);

  std::string name() const override { return "DIMACS problems (.max .min .asn .col)"; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Orvane DIMACS export authors"; }
  std::string date() const override { return "25/12/2026"; }
  std::string info() const override { return "Export DIMACS problems"; }
  /// Released with the imports of the same formats.
  std::string release() const override { return dimacs::PLUGIN_RELEASE; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }
  /// The extension of the kind the data set names ("col" for edge and col
  /// files); empty when it names none.
  std::string fileExtension() const override;

  /// Writes the problem file to os; false, with the reason given to
  /// pluginProgress, when the kind is missing or unknown, a property the kind
  /// writes is missing or not a double property, a value it writes is not
  /// finite, a terminal is not a node of the graph, or the stream fails.
  /// Every check comes before the first byte.
  bool exportGraph(std::ostream& os) override;

private:
  struct Run;
};

#endif
