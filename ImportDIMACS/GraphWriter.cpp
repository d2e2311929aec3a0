#include "GraphWriter.h"

#include <algorithm>
#include <iostream>

namespace dimacsimport {

void GraphWriter::attach(ovn::DoubleProperty* nodeWeights, ovn::StringProperty* nodeLabels) {
  weights = nodeWeights;
  labels = nodeLabels;
}

void GraphWriter::beginFile(dimacs::ReadRecords& into, const std::string& name,
                            std::vector<bool>* marks) {
  report = &into;
  file = name;
  placed = marks;
}

void GraphWriter::endFile() {
  if (!pending.empty())
    flushWarnings();
  report = nullptr;
  file.clear();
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

void GraphWriter::unknownField(std::string_view token, std::string_view line,
                               std::uint64_t lineNumber) {
  static constexpr std::string_view HEAD = "[Warning] unknown field ";
  static constexpr std::string_view MIDDLE = "in line :\n";
  const std::size_t start = pending.size();
  pending.append(HEAD).append(token).append(MIDDLE).append(line);
  if (report != nullptr)
    report->addWarning(dimacs::WARNING_UNKNOWN_FIELD, file, lineNumber,
                       std::string_view(pending).substr(start));
  pending.push_back('\n');
}

void GraphWriter::flushWarnings() {
  if (!pending.empty()) {
    std::cout.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    pending.clear();
  }
  std::cout.flush();
}

} // namespace dimacsimport
