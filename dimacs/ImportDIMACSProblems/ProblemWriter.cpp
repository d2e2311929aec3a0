/*
 * Maps a problem kind to the graph properties it fills and records terminals and first-side nodes
 * in the report, turning indices into node ids by adding nodeBase.
 */
#include "ProblemWriter.h"

namespace problemimport {

using dimacs::ProblemKind;

// Resets everything first, so a kind with fewer arc values keeps no pointers from an earlier one.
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
  ImportWriter::beginFile(into, name);
  // Until attach, nodeValues is null, so supply and nodeWeight must not be called.
  properties = KindProperties();
  nodeBase = 0;
}

void ProblemWriter::attach(const KindProperties& kindProperties, unsigned int firstNode) {
  properties = kindProperties;
  nodeBase = firstNode;
}

void ProblemWriter::terminal(std::uint32_t index, bool isSource) {
  if (dimacs::ReadRecords* records = report())
    (isSource ? records->sourceNode : records->sinkNode) = nodeBase + index;
}

void ProblemWriter::firstSide(std::uint32_t index) {
  dimacs::ReadRecords* records = report();
  if (records == nullptr)
    return;
  if (!records->firstSide)
    records->firstSide.emplace();
  std::vector<bool>& side = *records->firstSide;
  // Indexed by node id: with nodeBase 10, index 2 grows an empty vector to 13 entries and sets
  // entry 12, the rest false.
  const std::size_t id = std::size_t(nodeBase) + index;
  if (id >= side.size())
    side.resize(id + 1, false);
  side[id] = true;
}

} // namespace problemimport
