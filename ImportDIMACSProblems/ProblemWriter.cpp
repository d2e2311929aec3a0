/*
 * Hands what one problem file says outside its arcs to the run's report and to standard output,
 * and looks up the graph properties its values go to. beginFile must come first and attach after
 * it, because beginFile resets the properties and nodeBase that attach sets. From then on the
 * indices of node records become graph ids by adding nodeBase. Warnings gather in pending until
 * flushWarnings or endFile prints them, while the report receives its copy at once.
 */
#include "ProblemWriter.h"

#include <iostream>

namespace problemimport {

using dimacs::ProblemKind;

// Starts from a default object, so nothing of an earlier kind with more arc values stays behind.
void KindProperties::obtain(ovn::Graph& graph, ProblemKind problemKind) {
  *this = KindProperties();
  kind = problemKind;
  const dimacs::ProblemKindInfo& info = dimacs::problemKindInfo(kind);
  arcValueCount = info.arcValueCount;
  for (unsigned k = 0; k < arcValueCount; ++k)
    arcValues[k] = graph.getProperty<ovn::DoubleProperty>(info.arcValues[k].property);
  // Where the n lines carry a value; the others' go to the report.
  if (info.nodeValue.property != nullptr)
    nodeValues = graph.getProperty<ovn::DoubleProperty>(info.nodeValue.property);
}

void ProblemWriter::beginFile(dimacs::ReadRecords& into, const std::string& name) {
  report = &into;
  file = name;
  properties = KindProperties();
  nodeBase = 0;
}

void ProblemWriter::endFile() {
  if (!pending.empty())
    flushWarnings();
  report = nullptr;
  file.clear();
}

void ProblemWriter::attach(const KindProperties& kindProperties, unsigned int firstNode) {
  properties = kindProperties;
  nodeBase = firstNode;
}

void ProblemWriter::terminal(std::uint32_t index, bool isSource) {
  if (report != nullptr)
    (isSource ? report->sourceNode : report->sinkNode) = nodeBase + index;
}

void ProblemWriter::firstSide(std::uint32_t index) {
  if (report == nullptr)
    return;
  if (!report->firstSide)
    report->firstSide.emplace();
  std::vector<bool>& side = *report->firstSide;
  // Widened before the sum, which could otherwise wrap at 32 bits. With nodeBase 10, index 4 marks
  // entry 14 and side grows to 15 entries.
  const std::size_t id = std::size_t(nodeBase) + index;
  if (id >= side.size())
    side.resize(id + 1, false);
  side[id] = true;
}

void ProblemWriter::unknownField(std::string_view token, std::string_view line,
                                 std::uint64_t lineNumber) {
  // The shortest-path import's words, so that a reader of both sees one text.
  static constexpr std::string_view HEAD = "[Warning] unknown field ";
  static constexpr std::string_view MIDDLE = "in line :\n";
  // Earlier messages may still wait in pending, so the report's view begins here. It is taken
  // before the line break is added, which only the printed text needs.
  const std::size_t start = pending.size();
  pending.append(HEAD).append(token).append(MIDDLE).append(line);
  if (report != nullptr)
    report->addWarning(dimacs::WARNING_UNKNOWN_FIELD, file, lineNumber,
                       std::string_view(pending).substr(start));
  pending.push_back('\n');
}

void ProblemWriter::warn(const char* kind, std::uint64_t lineNumber, std::string_view text) {
  const std::size_t start = pending.size();
  pending.append("[Warning] ").append(kind).append(": ").append(text);
  if (report != nullptr)
    report->addWarning(kind, file, lineNumber, std::string_view(pending).substr(start));
  pending.push_back('\n');
}

void ProblemWriter::flushWarnings() {
  if (!pending.empty()) {
    std::cout.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    pending.clear();
  }
  std::cout.flush();
}

} // namespace problemimport
