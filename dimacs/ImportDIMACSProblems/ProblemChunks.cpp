#include "ProblemChunks.h"

#include <algorithm>

namespace problemimport {

namespace {

// Values of a kind are stored sparsely while at most one in so many of a
// chunk's is not 0 (lower bounds, mostly): their dense array is never touched.
constexpr unsigned int SPARSE_SHARE = 16;

} // namespace

ProblemChunk::ProblemChunk() {
  // The room of a usual chunk's arcs, taken before the threads start
  // (untouched room costs no memory): an arc line is some 16 bytes at least.
  const std::size_t usual = dimacs::importChunkBytes() / 16 + 16;
  ends.resize(2 * usual);
  for (Column<std::int32_t>& v : integers)
    v.resize(usual);
}

void ProblemChunk::clear() {
  kind = dimacs::ProblemKind::NONE;
  arcs = 0;
  for (unsigned k = 0; k < MAX_ARC_VALUES; ++k) {
    reals[k].clear();
    wide[k] = false;
    nonZero[k] = 0;
    sparse[k] = false;
  }
  nodeRecords.clear();
  unknownLines.clear();
}

void ProblemChunk::grow() {
  const std::size_t more = std::max<std::size_t>(2 * std::size_t(room()), 16);
  ends.resize(2 * more);
  for (Column<std::int32_t>& v : integers)
    v.resize(more);
}

void ProblemChunk::putReal(unsigned k, std::uint32_t n, double v) {
  if (ovn::DoubleValueArray::isNarrow(v)) {
    integers[k][n] = static_cast<std::int32_t>(v);
    nonZero[k] += v != 0 ? 1 : 0;
    return;
  }
  integers[k][n] = 0;
  reals[k].push_back({n, v});
  wide[k] = true;
  ++nonZero[k]; // -0 included: not +0
}

ChunkWriter::ChunkWriter(const Target& into, const std::function<void(std::uint64_t)>& report)
    : ChunkSteps(report), target(into) {}

bool ChunkWriter::ordered(ProblemChunk& r, const dimacs::ChunkInfo& info,
                          dimacs::ChunkOrder& order) {
  ProblemWriter& out = *target.writer;
  beginChunk(info, *target.firstNode, r.unknownLines, out);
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
  const unsigned int arcs = r.arcs;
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
  endChunk(info);
  return true;
}

void ChunkWriter::parallel(ProblemChunk& r, const dimacs::ChunkInfo&) {
  const unsigned int arcs = r.arcs;
  if (arcs == 0)
    return;
  target.graph->setEndsRange(ovn::edge(r.firstEdge), arcs, r.ends.data(), nodeBase);
  const KindProperties& p = *target.properties;
  for (unsigned k = 0; k < p.arcValueCount; ++k) {
    ovn::DoubleProperty& values = *p.arcValues[k];
    const std::int32_t* const integers = r.integers[k].data();
    if (r.wide[k]) {
      // The rare column with values other than 32-bit integers, as doubles.
      std::vector<double> all(integers, integers + arcs);
      for (const ProblemChunk::Real& x : r.reals[k])
        all[x.arc] = x.value;
      if (r.sparse[k])
        values.fillSparseEdgeValues(r.firstEdge, arcs, all.data());
      else
        values.fillEdgeValues(r.firstEdge, arcs, all.data());
    } else if (r.sparse[k]) {
      if (r.nonZero[k] != 0) // else every id reads 0 already
        values.fillSparseEdgeIntegers(r.firstEdge, arcs, integers);
    } else {
      values.fillEdgeIntegers(r.firstEdge, arcs, integers);
    }
  }
}

void ChunkWriter::finish(bool ok, std::uint64_t end) {
  if (edgesOpen) {
    const KindProperties& p = *target.properties;
    for (unsigned k = 0; k < p.arcValueCount; ++k)
      p.arcValues[k]->closeEdgeRange();
  }
  edgesOpen = false;
  endInput(ok, end);
}

} // namespace problemimport
