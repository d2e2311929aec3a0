#ifndef IMPORTDIMACSPROBLEMS_PROBLEMWRITER_H
#define IMPORTDIMACSPROBLEMS_PROBLEMWRITER_H

// What both roads of the problem import write record by record, beside the
// edges and their values: the node records of each kind (terminals, supplies,
// first side, weights); the warnings are the shared writer's
// (dimacs::ImportWriter).

#include <cstdint>
#include <string>
#include <string_view>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>

#include <dimacs/ImportReport.h>
#include <dimacs/ImportWriter.h>
#include <dimacs/ProblemGrammar.h>
#include <dimacs/ProblemKinds.h>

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

class ProblemWriter : public dimacs::ImportWriter {
public:
  /// Starts a file: warnings are recorded in report with file as their file
  /// (the name messages give it).
  void beginFile(dimacs::ReadRecords& report, const std::string& file);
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

private:
  KindProperties properties;
  unsigned int nodeBase = 0;
};

} // namespace problemimport

#endif
