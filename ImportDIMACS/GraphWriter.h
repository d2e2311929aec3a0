#ifndef IMPORTDIMACS_GRAPHWRITER_H
#define IMPORTDIMACS_GRAPHWRITER_H

// What both roads of the import write record by record, beside the edges and
// points: node lines (weight, label), the marks of the nodes that got a
// coordinate line, and the warnings (on standard output and as values of the
// run's report). The one-thread road calls it from its sink, the chunk road
// from its ordered step: either way in file order, on one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/Node.h>
#include <orvane/StringProperty.h>

#include <dimacs/ImportReport.h>
#include <dimacs/WarningBuffer.h>

namespace dimacsimport {

class GraphWriter {
public:
  /// Where node lines go; set before any line is written.
  void attach(ovn::DoubleProperty* weights, ovn::StringProperty* labels);

  /// Starts a file of a run: warnings are recorded in report with file as
  /// their file (the name messages give it); when placed is not null, the
  /// nodes that get a coordinate line are marked there, by node id.
  void beginFile(dimacs::ReadRecords& report, const std::string& file, std::vector<bool>* placed);
  /// Ends it: warnings are only written again, and nothing is marked (treatLine).
  void endFile();

  void nodeLine(ovn::node n, double weight, bool hasLabel, std::string_view label);

  void markPlaced(unsigned int id) {
    if (placed == nullptr)
      return;
    if (id >= placed->size())
      placed->resize(std::size_t(id) + 1, false);
    (*placed)[id] = true;
  }
  /// Marks the ids first..end-1.
  void markPlaced(unsigned int first, unsigned int end);

  /// A line whose kind the reader does not know, lineNumber 1-based in the
  /// file: the framework's text is recorded in the report during a file, and
  /// written to std::cout by the next flushWarnings (or endFile).
  void unknownField(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    warnings.unknownField(token, line, lineNumber);
  }
  /// Writes the warnings since the last call to std::cout, in one piece, and flushes it.
  void flushWarnings() { warnings.flush(); }

private:
  ovn::DoubleProperty* weights = nullptr;
  ovn::StringProperty* labels = nullptr;
  dimacs::WarningBuffer warnings;
  std::vector<bool>* placed = nullptr;
};

} // namespace dimacsimport

#endif
