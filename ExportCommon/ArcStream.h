#ifndef EXPORTCOMMON_ARCSTREAM_H
#define EXPORTCOMMON_ARCSTREAM_H

// The compressed-row exports' arcs without a copy of the graph: which arcs
// the cleaning keeps (a bit an arc), each node's kept arcs read from the
// graph's own end array when the arcs come grouped by source (as DIMACS files
// list them), and the arcs into a range of nodes gathered a chunk at a time
// within a fixed budget of memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <orvane/DataSet.h>
#include <orvane/UninitializedAllocator.h>

#include "ArcView.h"

namespace exportcommon {

namespace keys {
/// unsigned int: bytes the gathered lists of a chunk of nodes may take; 0 or
/// absent: DEFAULT_CHUNK_BYTES, or UNGROUPED_CHUNK_BYTES where the arcs do not
/// come grouped by source
constexpr const char CHUNK_BYTES[] = "export::chunk_bytes";
} // namespace keys

constexpr std::size_t DEFAULT_CHUNK_BYTES = std::size_t(128) << 20;
/// Arcs in any order need their out lists gathered too, on top of the whole
/// graph's arrays: chunks half the size keep the export's peak within a tenth
/// of the import's on a road network.
constexpr std::size_t UNGROUPED_CHUNK_BYTES = DEFAULT_CHUNK_BYTES / 2;

/// The parameter's help, as the compressed-row exports declare it.
constexpr const char CHUNK_BYTES_HELP[] =
    "Bytes the lists of a chunk of nodes may take at once (0: 128 MiB, 64 MiB for arcs not "
    "grouped by source): less memory, more passes over the arcs; the file written is the same.";

/// The chunk budget under "export::chunk_bytes" in data: fallback when data
/// is null or the key is absent, 0 or holds no unsigned int.
std::size_t chunkBudget(const ovn::DataSet* data, std::size_t fallback = DEFAULT_CHUNK_BYTES);

/// Offsets and counts a node: in huge pages where there are any, as the
/// threads step them at random.
using NodeCounts = std::vector<std::uint32_t, ovn::UninitializedAllocator<std::uint32_t>>;

/// Which end of an arc lists it: its source (the neighbour is the target),
/// its target, both ends (a self-loop twice), or the smaller of the two (each
/// arc once, as the cleaning takes an undirected edge).
enum class ListedAt : unsigned char { SOURCE, TARGET, BOTH, SMALLER };

/// Which arc of a set with the same ends stays.
enum class ParallelRule : unsigned char { KEEP_ALL, FIRST, LAST, LEAST };

/// The arcs left after "export::drop_self_loops" and "export::parallel_arcs":
/// self-loops go first when asked; of a set of arcs with the same source and
/// target (the same two ends for an undirected graph) the first, the last or
/// the one of least "weights" value (ties to the first, NaN never the least)
/// stays. One bit an arc; none when nothing is cleaned.
class KeptArcs {
public:
  /// Reads the rules and marks the arcs on up to threads threads; the counts
  /// go to the data set as "export::dropped_*". False with the reason reported.
  bool open(ArcView& view, unsigned threads);

  bool kept(std::size_t k) const { return bits.empty() || ((bits[k >> 6] >> (k & 63)) & 1) != 0; }
  /// The kept arcs among begin..end-1.
  std::size_t keptIn(std::size_t begin, std::size_t end) const;
  /// Whether the self-loops and the parallel arcs both went: no list then
  /// holds either.
  bool cleansAll() const { return dropSelfLoops && rule != ParallelRule::KEEP_ALL; }
  /// Whether the arcs' sources are in nondecreasing order, as
  /// exportcommon::groupedBySource tells; known without a look when the
  /// cleaning of a directed graph has looked.
  bool groupedBySource(const ArcView& view, unsigned threads) const;
  bool dropSelfLoops = false;
  ParallelRule rule = ParallelRule::KEEP_ALL;
  std::uint64_t droppedSelfLoops = 0, droppedParallelArcs = 0;

private:
  void markGroups(const ArcView& view, unsigned threads, bool undirected);
  std::vector<std::uint64_t> bits;
  std::size_t budget = UNGROUPED_CHUNK_BYTES;
  // 1 grouped by source, 0 not, -1 not looked at.
  signed char sourceOrder = -1;
};

/// Runs work(b) for every b in 0..blocks-1 on up to threads threads, each
/// thread taking the next block left; a thread that cannot start leaves its
/// share to the others.
void eachBlock(std::size_t blocks, unsigned threads, const std::function<void(std::size_t)>& work);

/// Whether the arcs of view come with their sources in nondecreasing order
/// (looked at on every thread): then node u's arcs are a run of arc indices.
bool groupedBySource(const ArcView& view, unsigned threads);

/// In a view grouped by source, the first arc whose source is u or later.
std::size_t firstArcFrom(const ArcView& view, std::uint32_t u);

/// In a view grouped by source, node u's kept arcs from k on, as entries
/// {target, arc} in (target, arc) order, put in into (cleared first); returns
/// the first arc after u's.
std::size_t outEntries(const ArcView& view, const KeptArcs& kept, std::uint32_t u, std::size_t k,
                       std::vector<Adjacency::Entry>& into);

/// The number of kept arcs into each node, counted in one scan of the arcs:
/// a byte a node, the counts from 255 up kept beside; with the sums of
/// blocks of nodes, so that a node's first incoming entry is found at once.
class InDegrees {
public:
  /// Nodes a block sums.
  static constexpr std::size_t BLOCK = 1 << 12;

  /// The kept arcs listed at each node (by at).
  void count(const ArcView& view, const KeptArcs& kept, unsigned threads,
             ListedAt at = ListedAt::TARGET);
  std::uint32_t of(std::size_t v) const { return small[v] < 255 ? small[v] : large(v); }
  /// The kept arcs into the nodes before the block's first node.
  std::uint64_t beforeBlock(std::size_t b) const { return blockStart[b]; }
  std::uint64_t total() const { return blockStart.back(); }
  void release();

private:
  std::uint32_t large(std::size_t v) const;
  std::vector<std::uint8_t, ovn::UninitializedAllocator<std::uint8_t>> small;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> big; // by node
  std::vector<std::uint64_t> blockStart;
};

/// The kept arcs into the nodes first..last-1: node first + i's are
/// arcs[start[i]] .. arcs[start[i + 1] - 1], in arc order.
struct InChunk {
  std::size_t first = 0, last = 0;
  NodeCounts start;
  std::vector<std::uint32_t, ovn::UninitializedAllocator<std::uint32_t>> arcs;
  void release() {
    start = {};
    arcs = {};
  }
};

/// Node ranges [bounds[i], bounds[i + 1]) covering 0..n whose counted arcs
/// (entryBytes each) and offsets fit budget bytes each (at least a block of
/// nodes each).
std::vector<std::size_t> planInChunks(const InDegrees& degrees, std::size_t n, std::size_t budget,
                                      std::size_t entryBytes = 4);

/// Gathers the kept arcs into first..last-1 (first at a block's start) on up
/// to threads threads: one scan of the arcs, then each node's sorted; the
/// same for any count. into's arrays are reused when their capacity holds
/// the chunk (so they may be reserved beforehand), else freed first.
void gatherIn(const ArcView& view, const KeptArcs& kept, const InDegrees& degrees,
              std::size_t first, std::size_t last, unsigned threads, InChunk& into);

/// The lists of the nodes first..last-1 in any arc order: node first + i's
/// entries {neighbour, arc} are entries[start[i]] .. entries[start[i + 1] - 1],
/// in (neighbour, arc) order.
struct ListChunk {
  std::size_t first = 0, last = 0;
  NodeCounts start;
  std::vector<Adjacency::Entry, ovn::UninitializedAllocator<Adjacency::Entry>> entries;
  const Adjacency::Entry* begin(std::size_t u) const { return entries.data() + start[u - first]; }
  const Adjacency::Entry* end(std::size_t u) const { return entries.data() + start[u - first + 1]; }
  void release() {
    start = {};
    entries = {};
  }
};

/// Gathers the lists (by at, of the kept arcs; degrees counted so) of the
/// nodes first..last-1 (first at a block's start) on up to threads threads:
/// one scan of the arcs, then each node's sorted; the same for any count.
/// into's arrays are freed first unless their capacity holds the chunk.
void gatherLists(const ArcView& view, const KeptArcs& kept, const InDegrees& degrees, ListedAt at,
                 std::size_t first, std::size_t last, unsigned threads, ListChunk& into);

} // namespace exportcommon

#endif
