#include "ParallelImport.h"

#include <algorithm>

namespace dimacsimport {

void ChunkRecords::clear() {
  ends.clear();
  weights.clear();
  weighted.clear();
  allWeighted = true;
  wide = false;
  nodeLines.clear();
  labelText.clear();
  pointIds.clear();
  points.clear();
  pointMin = ~0u;
  pointMax = 0;
  pointsInARow = true;
  rounded = 0;
  roundedAt.clear();
  roundedValues.clear();
  unknownLines.clear();
}

ChunkRecords::ChunkRecords() {
  // The room of a usual chunk's records, taken before the threads start
  // (untouched room costs no memory): growing it on every thread at once held
  // the process's memory map, and with it every thread's page faults. An arc
  // line of a road network is some 20 bytes, a coordinate line some 30.
  const std::size_t bytes = dimacs::importChunkBytes();
  const std::size_t arcs = bytes / 16 + 16;
  ends.reserve(2 * arcs);
  weights.reserve(arcs);
  const std::size_t lines = bytes / 24 + 16;
  pointIds.reserve(lines);
  points.reserve(lines);
}

void ChunkRecords::node(std::uint32_t index, double weight, bool hasLabel, std::string_view label) {
  NodeLine line{index, weight, hasLabel, labelText.size(), labelText.size()};
  if (hasLabel) {
    labelText.append(label);
    line.labelEnd = labelText.size();
  }
  nodeLines.push_back(line);
}

namespace {

// Whether the exact values of the chunk's points are integers an integral table holds.
bool exactIntegral(const ChunkRecords& r) {
  std::size_t next = 0;
  for (std::size_t k = 0; k < r.points.size(); ++k) {
    double x, y;
    if (next < r.roundedAt.size() && r.roundedAt[next] == k) {
      x = r.roundedValues[2 * next];
      y = r.roundedValues[2 * next + 1];
      ++next;
    } else {
      x = static_cast<double>(r.points[k][0]);
      y = static_cast<double>(r.points[k][1]);
    }
    if (!dimacs::ExactCoordinates::isInteger(x) || !dimacs::ExactCoordinates::isInteger(y))
      return false;
  }
  return true;
}

} // namespace

void ChunkWriter::prepareExact(const ChunkRecords& r, unsigned int high,
                               dimacs::ChunkOrder& order) {
  dimacs::ExactCoordinates& exact = *target.exact;
  const bool widen = exact.integral() && !exactIntegral(r);
  if (exact.size() >= high && !widen)
    return;
  // Growing or widening moves the table: the earlier chunks' writes end first.
  order.drain();
  if (widen)
    exact.widen();
  exact.grow(std::max<std::size_t>(high, target.graph->nodeCount()));
}

ImportPool::ImportPool(bool keepExact) {
  if (keepExact)
    chunks.prepare = [](ChunkRecords& r) {
      r.keepRounded = true;
      // Taken before the threads start, as the other records' room.
      r.roundedAt.reserve(r.points.capacity());
      r.roundedValues.reserve(2 * r.points.capacity());
    };
}

bool parallelFits(const Target& target) {
  return !target.weights->hasListeners() && !target.labels->hasListeners() &&
         !target.layout->hasListeners();
}

ChunkWriter::ChunkWriter(const Target& into, const std::function<void(std::uint64_t)>& report)
    : ChunkSteps(report), target(into) {}

ChunkWriter::~ChunkWriter() {}

bool ChunkWriter::ordered(ChunkRecords& r, const dimacs::ChunkInfo& info,
                          dimacs::ChunkOrder& order) {
  // A chunk that is not taken leaves its parallel step nothing to write.
  if (target.admit && !target.admit(r)) {
    r.clear();
    return false;
  }
  // What needs file order and is not a bulk fill goes through the writer, as
  // on the one-thread road.
  GraphWriter& out = *target.writer;
  beginChunk(info, *target.firstNode, r.unknownLines, out);
  const std::string_view labels = r.labelText;
  for (const ChunkRecords::NodeLine& line : r.nodeLines)
    out.nodeLine(ovn::node(nodeBase + line.index), line.weight, line.hasLabel,
                 labels.substr(line.labelBegin, line.labelEnd - line.labelBegin));
  // Edges and weights: the next ids, filled by the parallel step. Growth or
  // widening moves an array, so the earlier fills must be over first.
  const unsigned int arcs = static_cast<unsigned int>(r.weights.size());
  if (arcs != 0) {
    if (!target.graph->rangeFits(arcs))
      order.drain();
    r.firstEdge = target.graph->addEdgeRange(arcs).id;
    const unsigned int end = r.firstEdge + arcs;
    if (target.weights->edgeRangeMoves(end, r.wide))
      order.drain();
    target.weights->openEdgeRange(r.firstEdge, end, r.wide);
    edgesOpen = true;
  }
  // Points: the chunk owns the layout slots from the last chunk's end to its
  // highest id. A chunk that also goes below that end must come after the
  // earlier ones, which may set the same nodes.
  if (!r.points.empty()) {
    if (!pointsSeen) {
      pointsSeen = true;
      if (target.beforePoints)
        target.beforePoints();
    }
    const unsigned int low = nodeBase + r.pointMin;
    const unsigned int high = std::max(pointsEnd, nodeBase + r.pointMax + 1);
    if (low < pointsEnd)
      order.drain();
    if (target.layout->nodeRangeMoves(high, false))
      order.drain();
    target.layout->openNodeRange(pointsEnd, high, false);
    if (target.rounded != nullptr)
      *target.rounded += r.rounded;
    if (target.exact != nullptr)
      prepareExact(r, high, order);
    pointsOpen = true;
    r.pointFirst = pointsEnd;
    r.pointLast = high;
    pointsEnd = high;
    if (r.pointsInARow)
      out.markPlaced(nodeBase + r.pointIds.front(), nodeBase + r.pointIds.back() + 1);
    else
      for (std::uint32_t index : r.pointIds)
        out.markPlaced(nodeBase + index);
  }
  endChunk(info);
  return true;
}

void ChunkWriter::parallel(ChunkRecords& r, const dimacs::ChunkInfo&) {
  const unsigned int arcs = static_cast<unsigned int>(r.weights.size());
  if (arcs != 0) {
    target.graph->setEndsRange(ovn::edge(r.firstEdge), arcs, r.ends.data(), nodeBase);
    target.weights->fillEdgeValues(r.firstEdge, arcs, r.weights.data(),
                                   r.allWeighted ? nullptr : r.weighted.data());
  }
  if (!r.points.empty()) {
    for (std::uint32_t& index : r.pointIds)
      index += nodeBase;
    target.layout->fillNodeValues(r.pointFirst, r.pointLast, r.pointIds.data(), r.points.data(),
                                  static_cast<unsigned int>(r.points.size()));
    if (target.exact != nullptr) {
      std::size_t next = 0;
      for (std::size_t k = 0; k < r.points.size(); ++k) {
        if (next < r.roundedAt.size() && r.roundedAt[next] == k) {
          target.exact->set(r.pointIds[k], r.roundedValues[2 * next],
                            r.roundedValues[2 * next + 1]);
          ++next;
        } else {
          target.exact->set(r.pointIds[k], static_cast<double>(r.points[k][0]),
                            static_cast<double>(r.points[k][1]));
        }
      }
    }
  }
}

void ChunkWriter::finish(bool ok, std::uint64_t end) {
  if (edgesOpen)
    target.weights->closeEdgeRange();
  if (pointsOpen)
    target.layout->closeNodeRange();
  edgesOpen = pointsOpen = false;
  endInput(ok, end);
}

} // namespace dimacsimport
