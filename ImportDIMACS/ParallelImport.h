#ifndef IMPORTDIMACS_PARALLELIMPORT_H
#define IMPORTDIMACS_PARALLELIMPORT_H

// The import of one file on several threads, with the result of the one-thread
// road: chunks of lines are parsed into buffers (ChunkRecords) on all threads
// and written into the graph in file order, their edges, weights and points
// by the bulk fills of the core, from the threads that parsed them.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/LayoutProperty.h>
#include <orvane/StringProperty.h>

#include <dimacs/ChunkedParse.h>
#include <dimacs/ExactCoordinates.h>
#include <dimacs/ImportChunks.h>
#include <dimacs/ImportSizing.h>

#include "GraphWriter.h"

namespace dimacsimport {

/// The records of one chunk, in the order they came.
struct ChunkRecords {
  std::vector<std::uint32_t> ends; // source and target index of each arc
  std::vector<double> weights;     // one per arc (0 when it has none)
  bool allWeighted = true;
  std::vector<unsigned char> weighted; // by arc, 1 when weighted; unused while allWeighted
  bool wide = false;                   // a weight needs more than a 32-bit integer
  struct NodeLine {
    std::uint32_t index;
    double weight;
    bool hasLabel;
    std::size_t labelBegin, labelEnd; // in labelText
  };
  std::vector<NodeLine> nodeLines;
  std::string labelText;
  std::vector<std::uint32_t> pointIds; // node indices, then node ids once placed
  std::vector<ovn::Coord> points;
  std::uint32_t pointMin = ~0u, pointMax = 0;
  bool pointsInARow = true; // pointIds[k] == pointIds[0] + k
  // The points that a float does not hold exactly: how many, and when
  // keepRounded (set once, when the buffer is made) their place in points and
  // their x, y as read.
  unsigned int rounded = 0;
  bool keepRounded = false;
  std::vector<std::uint32_t> roundedAt;
  std::vector<double> roundedValues;
  dimacs::UnknownLines unknownLines; // the lines handed to unknown()
  // Where the ordered step put the chunk, for its parallel step.
  unsigned int firstEdge = 0;
  unsigned int pointFirst = 0, pointLast = 0;

  ChunkRecords();
  void clear();
  void problem(std::uint32_t, std::int64_t) {} // never: chunks follow the problem line
  void arc(std::uint32_t source, std::uint32_t target, bool hasWeight, double weight);
  void node(std::uint32_t index, double weight, bool hasLabel, std::string_view label);
  void coordinate(std::uint32_t index, double x, double y);
  void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    unknownLines.add(token, line, lineNumber);
  }
};

// The two records of almost every line, inlined into the reader's loop.
inline void ChunkRecords::arc(std::uint32_t source, std::uint32_t target, bool hasWeight,
                              double weight) {
  if (!hasWeight && allWeighted) {
    weighted.assign(weights.size(), 1);
    allWeighted = false;
  }
  if (!allWeighted)
    weighted.push_back(hasWeight ? 1 : 0);
  ends.push_back(source);
  ends.push_back(target);
  weights.push_back(hasWeight ? weight : 0.0);
  wide = wide || (hasWeight && !ovn::DoubleValueArray::isNarrow(weight));
}

inline void ChunkRecords::coordinate(std::uint32_t index, double x, double y) {
  if (!pointIds.empty() && index != pointIds.front() + pointIds.size())
    pointsInARow = false;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (dimacs::ExactCoordinates::roundedAsFloats(x, fx, y, fy)) {
    ++rounded;
    if (keepRounded) {
      roundedAt.push_back(static_cast<std::uint32_t>(points.size()));
      roundedValues.push_back(x);
      roundedValues.push_back(y);
    }
  }
  pointIds.push_back(index);
  points.emplace_back(fx, fy, 0.0f);
  pointMin = std::min(pointMin, index);
  pointMax = std::max(pointMax, index);
}

/// The threads and chunk buffers of one import, shared by its two files.
/// keepExact: the buffers keep the exact values of the points a float rounds.
struct ImportPool {
  explicit ImportPool(bool keepExact = false);
  dimacs::ChunkPool<ChunkRecords> chunks;
};

/// What the chunks are written into: edges, weights and points by the bulk
/// fills, node lines, placed marks and warnings through writer.
struct Target {
  ovn::Graph* graph;
  const unsigned int* firstNode; // the node of index k is node(*firstNode + k)
  ovn::DoubleProperty* weights;
  ovn::StringProperty* labels;
  ovn::LayoutProperty* layout;
  GraphWriter* writer;
  // For a file read beside another: asked before each chunk is written, false
  // to stop reading (it may wait); and called once before the first chunk
  // that writes points.
  std::function<bool(const ChunkRecords&)> admit;
  std::function<void()> beforePoints;
  // The file's own coordinates, when asked for (else null), by node id.
  dimacs::ExactCoordinates* exact = nullptr;
  // Coordinate lines a float holds rounded, counted here when not null (by
  // the ordered step: one thread at a time).
  unsigned long long* rounded = nullptr;
};

/// Whether the threads can give the one-thread result for target: nobody
/// listens to its properties (their notifications come in one order only).
bool parallelFits(const Target& target);

/// Reads source into target as dimacs::parse would through a sink writing to
/// target, with headSink taking the head of a graph file (see parseChunked);
/// progress(consumed bytes) from time to time.
template <class HeadSink>
dimacs::ChunkedResult importInParallel(const Target& target, dimacs::ByteSource& source,
                                       dimacs::State& state, HeadSink& headSink, unsigned threads,
                                       ImportPool& pool,
                                       const std::function<void(std::uint64_t)>& progress);

/// Writes chunks into a target; the steps of parseChunked.
class ChunkWriter : dimacs::ChunkSteps {
public:
  ChunkWriter(const Target& into, const std::function<void(std::uint64_t)>& report);
  ~ChunkWriter();
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  bool ordered(ChunkRecords& r, const dimacs::ChunkInfo& info, dimacs::ChunkOrder& order);
  void parallel(ChunkRecords& r, const dimacs::ChunkInfo& info);
  /// Ends the bulk fills; call after the last step, ok when the input was
  /// read to its end (at byte end).
  void finish(bool ok, std::uint64_t end);

private:
  // Room in the exact table for the ids below high, widened when the chunk needs it.
  void prepareExact(const ChunkRecords& r, unsigned int high, dimacs::ChunkOrder& order);

  Target target;
  unsigned int pointsEnd = 0; // slots of the layout handed out to chunks so far
  bool edgesOpen = false, pointsOpen = false;
  bool pointsSeen = false;
};

template <class HeadSink>
dimacs::ChunkedResult importInParallel(const Target& target, dimacs::ByteSource& source,
                                       dimacs::State& state, HeadSink& headSink, unsigned threads,
                                       ImportPool& pool,
                                       const std::function<void(std::uint64_t)>& progress) {
  ChunkWriter writer(target, progress);
  return dimacs::importChunks(dimacs::ShortestPathGrammar(), source, state, headSink, threads,
                              pool.chunks, writer);
}

} // namespace dimacsimport

#endif
