#ifndef IMPORTDIMACSPROBLEMS_PROBLEMCHUNKS_H
#define IMPORTDIMACSPROBLEMS_PROBLEMCHUNKS_H

// The problem import of one file on several threads, with the result of the
// one-thread road: chunks of lines are parsed into buffers (ProblemChunk) on
// all threads and written into the graph in file order, their edges and arc
// values by the bulk fills of the core, from the threads that parsed them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/UninitializedAllocator.h>

#include <dimacs/ChunkedParse.h>
#include <dimacs/ImportChunks.h>
#include <dimacs/ImportSizing.h>
#include <dimacs/ProblemGrammar.h>

#include "ProblemWriter.h"

namespace problemimport {

/// The records of one chunk, in the order they came.
struct ProblemChunk {
  // The kind of the lines being parsed: it says how many values an arc has.
  dimacs::ProblemKind kind = dimacs::ProblemKind::NONE;
  // The arcs, written by index into arrays of room() arcs (grown when full):
  // their source and target indices, and the k-th value of each as a 32-bit
  // integer. A value that is not one (a real, past 32 bits, -0) stands as 0
  // there and in full in reals[k], which makes its column wide.
  std::uint32_t arcs = 0;
  template <class T> using Column = std::vector<T, ovn::UninitializedAllocator<T>>;
  Column<std::uint32_t> ends;
  Column<std::int32_t> integers[MAX_ARC_VALUES];
  struct Real {
    std::uint32_t arc;
    double value;
  };
  std::vector<Real> reals[MAX_ARC_VALUES];
  bool wide[MAX_ARC_VALUES] = {false, false, false}; // reals[k] is not empty
  unsigned int nonZero[MAX_ARC_VALUES] = {0, 0, 0};  // values other than +0
  enum class NodeRecordKind : unsigned char { SOURCE, SINK, SUPPLY, FIRST_SIDE, WEIGHT };
  struct NodeRecord {
    std::uint32_t index;
    NodeRecordKind what;
    double value;
  };
  std::vector<NodeRecord> nodeRecords;
  dimacs::UnknownLines unknownLines; // the lines handed to unknown()
  // Where the ordered step put the chunk's edges, and which values go to a
  // sparse fill, for its parallel step.
  unsigned int firstEdge = 0;
  bool sparse[MAX_ARC_VALUES] = {false, false, false};

  ProblemChunk();
  void clear();
  std::uint32_t room() const { return static_cast<std::uint32_t>(integers[0].size()); }
  void problem(dimacs::ProblemKind, std::uint32_t, std::int64_t) {} // never: chunks follow it
  // The usual lines: every value a 32-bit integer. Inlined, the count is a
  // constant: this runs for every arc.
  DIMACS_ALWAYS_INLINE void arcIntegers(std::uint32_t source, std::uint32_t target,
                                        const std::int32_t* v, unsigned count) {
    const std::uint32_t n = takeArc(source, target);
    if (count == 3)
      putIntegers<3>(n, v);
    else
      putIntegers<1>(n, v);
  }
  void arc(std::uint32_t source, std::uint32_t target, const double* v) {
    const std::uint32_t n = takeArc(source, target);
    if (v == nullptr) // a kind whose arcs have no values
      return;
    for (unsigned k = 0; k < dimacs::arcValueCount(kind); ++k)
      putReal(k, n, v[k]);
  }
  void terminal(std::uint32_t index, bool isSource) {
    nodeRecords.push_back({index, isSource ? NodeRecordKind::SOURCE : NodeRecordKind::SINK, 0.0});
  }
  void supply(std::uint32_t index, double v) {
    nodeRecords.push_back({index, NodeRecordKind::SUPPLY, v});
  }
  void firstSide(std::uint32_t index) {
    nodeRecords.push_back({index, NodeRecordKind::FIRST_SIDE, 0.0});
  }
  void nodeWeight(std::uint32_t index, double v) {
    nodeRecords.push_back({index, NodeRecordKind::WEIGHT, v});
  }
  void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    unknownLines.add(token, line, lineNumber);
  }

private:
  DIMACS_ALWAYS_INLINE std::uint32_t takeArc(std::uint32_t source, std::uint32_t target) {
    if (arcs == room())
      grow();
    std::uint32_t* const e = ends.data() + 2 * std::size_t(arcs);
    e[0] = source;
    e[1] = target;
    return arcs++;
  }
  template <unsigned N>
  DIMACS_ALWAYS_INLINE void putIntegers(std::uint32_t n, const std::int32_t* v) {
    for (unsigned k = 0; k < N; ++k) {
      integers[k][n] = v[k];
      nonZero[k] += v[k] != 0 ? 1 : 0;
    }
  }
  void putReal(unsigned k, std::uint32_t n, double v);
  void grow();
};

/// The problem grammar, telling a chunk's buffer the kind of the lines it
/// takes, and noting the problem line's number (read on the calling thread,
/// always in the head).
class ChunkGrammar {
public:
  template <class Sink>
  DIMACS_ALWAYS_INLINE const char* fastLine(const char* p, const char* end, bool toLineFeed,
                                            dimacs::State& state, Sink& sink) const {
    noteKind(sink, state);
    return grammar.fastLine(p, end, toLineFeed, state, sink);
  }
  template <class Sink>
  bool line(std::string_view text, dimacs::State& state, Sink& sink,
            dimacs::Rejection& rejection) const {
    noteKind(sink, state);
    const bool before = state.kind == 0;
    const bool ok = grammar.line(text, state, sink, rejection);
    if (before && state.kind != 0)
      problemLine = state.line;
    return ok;
  }
  bool standsAlone(const dimacs::State& state) const { return grammar.standsAlone(state); }

  /// The problem line's number, 0 until it is read.
  std::uint64_t problemLineNumber() const { return problemLine; }

private:
  template <class Sink> static void noteKind(Sink& sink, const dimacs::State& state) {
    if constexpr (std::is_same_v<Sink, ProblemChunk>)
      sink.kind = static_cast<dimacs::ProblemKind>(state.kind);
  }

  dimacs::ProblemGrammar grammar;
  // Written by the head's lines only: a chunk never holds an accepted problem line.
  mutable std::uint64_t problemLine = 0;
};

/// What the chunks are written into: edges and arc values by the bulk fills,
/// node records and warnings through writer.
struct Target {
  ovn::Graph* graph;
  const unsigned int* firstNode;    // the node of index k is node(*firstNode + k)
  const KindProperties* properties; // set by the problem line, before the first chunk
  ProblemWriter* writer;
};

/// Writes chunks into a target; the steps of parseChunked.
class ChunkWriter : dimacs::ChunkSteps {
public:
  ChunkWriter(const Target& into, const std::function<void(std::uint64_t)>& report);
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  bool ordered(ProblemChunk& r, const dimacs::ChunkInfo& info, dimacs::ChunkOrder& order);
  void parallel(ProblemChunk& r, const dimacs::ChunkInfo& info);
  /// Ends the bulk fills; call after the last step, ok when the input was
  /// read to its end (at byte end).
  void finish(bool ok, std::uint64_t end);

private:
  Target target;
  bool edgesOpen = false;
};

/// The threads and chunk buffers of one import.
struct ImportPool {
  dimacs::ChunkPool<ProblemChunk> chunks;
};

/// Reads source into target as parseSource would through headSink writing
/// to target, with headSink taking the head (see parseChunked); progress
/// (consumed bytes) from time to time.
template <class HeadSink>
dimacs::ChunkedResult importInParallel(const ChunkGrammar& grammar, const Target& target,
                                       dimacs::ByteSource& source, dimacs::State& state,
                                       HeadSink& headSink, unsigned threads, ImportPool& pool,
                                       const std::function<void(std::uint64_t)>& progress) {
  ChunkWriter writer(target, progress);
  return dimacs::importChunks(grammar, source, state, headSink, threads, pool.chunks, writer);
}

} // namespace problemimport

#endif
