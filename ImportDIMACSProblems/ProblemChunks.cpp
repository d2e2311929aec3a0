#include "ProblemChunks.h"

#include <algorithm>

namespace problemimport {

namespace {

// Values of a kind are stored sparsely while at most one in so many of a
// chunk's is not 0 (lower bounds, mostly): their dense array is never touched.
constexpr unsigned int SPARSE_SHARE = 16;

} // namespace

ProblemChunk::ProblemChunk() {
  // The room of a usual chunk's records, taken before the threads start
  // (untouched room costs no memory): an arc line is some 16 bytes at least.
  const std::size_t arcs = dimacs::importChunkBytes() / 16 + 16;
  ends.reserve(2 * arcs);
  for (std::vector<double>& v : values)
    v.reserve(arcs);
}

void ProblemChunk::clear() {
  kind = dimacs::ProblemKind::NONE;
  ends.clear();
  for (unsigned k = 0; k < MAX_ARC_VALUES; ++k) {
    values[k].clear();
    wide[k] = false;
    nonZero[k] = 0;
    sparse[k] = false;
  }
  nodeRecords.clear();
  unknownLines.clear();
  unknownText.clear();
}

void ProblemChunk::unknown(std::string_view token, std::string_view line,
                           std::uint64_t lineNumber) {
  UnknownLine u{lineNumber, unknownText.size(), 0, 0};
  unknownText.append(token);
  u.tokenEnd = unknownText.size();
  unknownText.append(line);
  u.end = unknownText.size();
  unknownLines.push_back(u);
}

ChunkWriter::ChunkWriter(const Target& into, const std::function<void(std::uint64_t)>& report)
    : target(into), progress(report) {}

bool ChunkWriter::ordered(ProblemChunk& r, const dimacs::ChunkInfo& info,
                          dimacs::ChunkOrder& order) {
  // The head, and the nodes with it, is read before the first chunk is handed over.
  if (info.index == 0)
    nodeBase = *target.firstNode;
  ProblemWriter& out = *target.writer;
  if (!r.unknownLines.empty()) {
    const std::string_view text = r.unknownText;
    for (const ProblemChunk::UnknownLine& u : r.unknownLines)
      out.unknownField(text.substr(u.begin, u.tokenEnd - u.begin),
                       text.substr(u.tokenEnd, u.end - u.tokenEnd), info.firstLine + u.lineNumber);
    out.flushWarnings();
  }
  using What = ProblemChunk::NodeRecordKind;
  for (const ProblemChunk::NodeRecord& n : r.nodeRecords) {
    switch (n.what) {
    case What::SOURCE:
    case What::SINK:
      out.terminal(n.index, n.what == What::SOURCE);
      break;
    case What::SUPPLY:
      out.supply(n.index, n.value);
      break;
    case What::FIRST_SIDE:
      out.firstSide(n.index);
      break;
    case What::WEIGHT:
      out.nodeWeight(n.index, n.value);
      break;
    }
  }
  // Edges and their values: the next ids, filled by the parallel step. Growth
  // or widening moves an array, so the earlier fills must be over first.
  const unsigned int arcs = static_cast<unsigned int>(r.ends.size() / 2);
  if (arcs != 0) {
    if (!target.graph->rangeFits(arcs))
      order.drain();
    r.firstEdge = target.graph->addEdgeRange(arcs).id;
    const unsigned int end = r.firstEdge + arcs;
    const KindProperties& p = *target.properties;
    for (unsigned k = 0; k < p.arcValueCount; ++k)
      r.sparse[k] = std::uint64_t(r.nonZero[k]) * SPARSE_SHARE <= arcs &&
                    p.arcValues[k]->openSparseEdgeRange(r.firstEdge, end);
    for (unsigned k = 0; k < p.arcValueCount; ++k)
      if (!r.sparse[k] && p.arcValues[k]->edgeRangeMoves(end, r.wide[k])) {
        order.drain();
        break;
      }
    for (unsigned k = 0; k < p.arcValueCount; ++k)
      if (!r.sparse[k])
        p.arcValues[k]->openEdgeRange(r.firstEdge, end, r.wide[k]);
    edgesOpen = true;
  }
  progress.reached(info.bytesEnd);
  return true;
}

void ChunkWriter::parallel(ProblemChunk& r, const dimacs::ChunkInfo&) {
  const unsigned int arcs = static_cast<unsigned int>(r.ends.size() / 2);
  if (arcs == 0)
    return;
  target.graph->setEndsRange(ovn::edge(r.firstEdge), arcs, r.ends.data(), nodeBase);
  const KindProperties& p = *target.properties;
  for (unsigned k = 0; k < p.arcValueCount; ++k) {
    if (r.sparse[k])
      p.arcValues[k]->fillSparseEdgeValues(r.firstEdge, arcs, r.values[k].data());
    else
      p.arcValues[k]->fillEdgeValues(r.firstEdge, arcs, r.values[k].data());
  }
}

void ChunkWriter::finish(bool ok, std::uint64_t end) {
  if (edgesOpen) {
    const KindProperties& p = *target.properties;
    for (unsigned k = 0; k < p.arcValueCount; ++k)
      p.arcValues[k]->closeEdgeRange();
  }
  edgesOpen = false;
  // As the one-thread road: the last report comes with the end of the input.
  if (ok)
    progress.ended(end);
}

} // namespace problemimport
