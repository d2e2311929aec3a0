#ifndef IMPORTDIMACS_GRAPHWRITER_H
#define IMPORTDIMACS_GRAPHWRITER_H

// What both roads of the import write record by record, beside the edges and
// points: node lines (weight, label) and the marks of the nodes that got a
// coordinate line; the warnings are the shared writer's (dimacs::ImportWriter).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/Node.h>
#include <orvane/StringProperty.h>

#include <dimacs/ImportReport.h>
#include <dimacs/ImportWriter.h>

namespace dimacsimport {

class GraphWriter : public dimacs::ImportWriter {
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

private:
  ovn::DoubleProperty* weights = nullptr;
  ovn::StringProperty* labels = nullptr;
  std::vector<bool>* placed = nullptr;
};

} // namespace dimacsimport

#endif
