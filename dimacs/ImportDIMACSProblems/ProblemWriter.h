#ifndef IMPORTDIMACSPROBLEMS_PROBLEMWRITER_H
#define IMPORTDIMACSPROBLEMS_PROBLEMWRITER_H

// What both roads of the problem import write record by record, beside the
// edges and their values: the node records of each kind (terminals, supplies,
// first side, weights) and the warnings, on standard output and as values of
// the run's report. The one-thread road calls it from its sink, the chunk road
// from its ordered step: either way in file order, on one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>

#include <dimacs/ImportReport.h>
#include <dimacs/ProblemGrammar.h>
#include <dimacs/ProblemKinds.h>
#include <dimacs/WarningBuffer.h>

namespace problemimport {

using dimacs::MAX_ARC_VALUES;

/// The properties a file's kind fills; null where the kind has none.
struct KindProperties {
  dimacs::ProblemKind kind = dimacs::ProblemKind::NONE;
  ovn::DoubleProperty* arcValues[MAX_ARC_VALUES] = {nullptr, nullptr, nullptr};
  unsigned arcValueCount = 0;
  // The value of the n lines: min's supplies, the node weights of edge and col.
  ovn::DoubleProperty* nodeValues = nullptr;

  /// Fetches or creates the properties of kind in graph, which must hold no
  /// property of those names of another type.
  void obtain(ovn::Graph& graph, dimacs::ProblemKind kind);
};

class ProblemWriter {
public:
  /// Starts a file: warnings are recorded in report with file as their file
  /// (the name messages give it).
  void beginFile(dimacs::ReadRecords& report, const std::string& file);
  /// Ends it: pending warnings are written, nothing more is recorded.
  void endFile();
  /// From the problem line on: the properties and the id of the node of index 0.
  void attach(const KindProperties& properties, unsigned int nodeBase);

  void terminal(std::uint32_t index, bool isSource);
  void supply(std::uint32_t index, double value) {
    properties.nodeValues->setNodeValue(ovn::node(nodeBase + index), value);
  }
  void firstSide(std::uint32_t index);
  void nodeWeight(std::uint32_t index, double weight) {
    properties.nodeValues->setNodeValue(ovn::node(nodeBase + index), weight);
  }

  /// A line whose kind the file's kind does not know, lineNumber 1-based in
  /// the file; written to std::cout by the next flushWarnings (or endFile).
  void unknownField(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    warnings.unknownField(token, line, lineNumber);
  }
  /// Any other warning: kind one of the report's warning kinds, text its words.
  void warn(const char* kind, std::uint64_t lineNumber, std::string_view text) {
    warnings.warn(kind, lineNumber, text);
  }
  /// Writes the warnings since the last call to std::cout, in one piece, and flushes it.
  void flushWarnings() { warnings.flush(); }

private:
  KindProperties properties;
  unsigned int nodeBase = 0;
  dimacs::WarningBuffer warnings;
};

} // namespace problemimport

#endif
