#include "GraphWriter.h"

#include <algorithm>

namespace dimacsimport {

void GraphWriter::attach(ovn::DoubleProperty* nodeWeights, ovn::StringProperty* nodeLabels) {
  weights = nodeWeights;
  labels = nodeLabels;
}

void GraphWriter::beginFile(dimacs::ReadRecords& into, const std::string& name,
                            std::vector<bool>* marks) {
  ImportWriter::beginFile(into, name);
  placed = marks;
}

void GraphWriter::endFile() {
  ImportWriter::endFile();
  placed = nullptr;
}

void GraphWriter::nodeLine(ovn::node n, double weight, bool hasLabel, std::string_view label) {
  weights->setNodeValue(n, weight);
  if (hasLabel)
    labels->setNodeValue(n, std::string(label));
}

void GraphWriter::markPlaced(unsigned int first, unsigned int end) {
  if (placed == nullptr || first >= end)
    return;
  if (end > placed->size())
    placed->resize(end, false);
  std::fill(placed->begin() + first, placed->begin() + end, true);
}

} // namespace dimacsimport
