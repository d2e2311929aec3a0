// The GAP serialized-graph exports (.sg, .wsg): the graph as the compressed
// sparse rows the GAP benchmark suite loads without building, written on
// every thread. Two plug-ins in one library, without and with weights.
//
// The layout, little-endian: a byte that is 1 for a directed graph; int64
// the neighbour entries that follow (the arcs of a directed graph, twice the
// edges of an undirected one, where each edge is in both ends' lists); int64
// the nodes n; int64 offsets[n + 1]; the neighbours, int32 ids (.sg) or
// int32 id and int32 weight pairs (.wsg), each node's in id order; and for a
// directed graph the incoming lists the same way (offsets, then the sources).

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include <orvane/Release.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <dimacs/ImportReport.h>

#include "ArcStream.h"
#include "ArcView.h"
#include "BlockOutput.h"
#include "ExportParameters.h"

namespace {

using exportcommon::Adjacency;
using exportcommon::ArcValues;
using exportcommon::ArcView;
using exportcommon::eachBlock;
using exportcommon::firstArcFrom;
using exportcommon::InDegrees;
using exportcommon::KeptArcs;
using exportcommon::ListChunk;
using exportcommon::ListedAt;
using exportcommon::outEntries;

constexpr std::size_t BLOCK_ITEMS = 1 << 16;
// Nodes whose lists make one block of output.
constexpr std::size_t BLOCK_NODES = 1 << 14;

// Little-endian whatever the machine.
char* putLE(char* p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    *p++ = static_cast<char>((v >> (8 * i)) & 0xff);
  return p;
}

struct Style {
  const char* name;
  const char* extension;
  const char* info;
  bool weighted;
  const char* twin;
};

const Style SG{"GAP serialized graph (.sg)", "sg", "Export GAP serialized graph", false, ".wsg"};
const Style WSG{"GAP weighted serialized graph (.wsg)", "wsg",
                "Export GAP weighted serialized graph", true, ".sg"};

class ExportGAP : public ovn::ExportModule {
public:
  ExportGAP(const ovn::PluginContext* context, const Style& s)
      : ovn::ExportModule(context), style(s) {
    exportcommon::declareFormatParameters(
        *this, {style.weighted ? "The arc value written as the weight" : nullptr, false,
                "the graph cannot hold", true, false});
    addInParameter<unsigned int>(exportcommon::keys::CHUNK_BYTES, exportcommon::CHUNK_BYTES_HELP,
                                 "0", false);
  }
  std::string name() const override { return style.name; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Orvane DIMACS export authors"; }
  std::string date() const override { return "04/01/2027"; }
  std::string info() const override { return style.info; }
  std::string release() const override { return dimacs::PLUGIN_RELEASE; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }
  std::string fileExtension() const override { return style.extension; }

  bool exportGraph(std::ostream& os) override;

private:
  const Style& style;
};

// Arc k's weight as GAP's int32, checked whole and in range before.
std::uint32_t weightBits(const ArcView& view, std::size_t k) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(view.value(0, k)));
}

// The offsets of one side's lists, from their counts.
bool writeOffsets(std::ostream& os, const InDegrees& degrees, std::size_t n, unsigned threads,
                  exportcommon::StepProgress& progress) {
  return exportcommon::writeBlocks(
      os, n + 1, BLOCK_ITEMS, threads,
      [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
        char* p = text.room((end - begin) * 8);
        std::uint64_t at = degrees.beforeBlock(begin / InDegrees::BLOCK);
        for (std::size_t u = begin; u < end; ++u) {
          p = putLE(p, at, 8);
          if (u < n)
            at += degrees.of(u);
        }
        text.setEnd(p);
      },
      progress);
}

// One side's offsets and lists (by at, counted in degrees), the lists
// gathered a chunk of nodes at a time unless chunk holds them already.
bool writeSide(std::ostream& os, const ArcView& view, const KeptArcs& kept,
               const InDegrees& degrees, const std::vector<std::size_t>& bounds, ListedAt at,
               bool weighted, unsigned threads, ListChunk& chunk,
               exportcommon::StepProgress& progress) {
  const std::size_t entryBytes = weighted ? 8 : 4;
  bool ok = writeOffsets(os, degrees, view.nodeCount, threads, progress);
  for (std::size_t c = 0; ok && c + 1 < bounds.size(); ++c) {
    if (!(chunk.first == bounds[c] && chunk.last == bounds[c + 1] && !chunk.start.empty()))
      exportcommon::gatherLists(view, kept, degrees, at, bounds[c], bounds[c + 1], threads, chunk);
    ok = exportcommon::writeBlocks(
        os, bounds[c + 1] - bounds[c], BLOCK_NODES, threads,
        [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
          const Adjacency::Entry* const from = chunk.begin(bounds[c] + begin);
          const Adjacency::Entry* const to = chunk.begin(bounds[c] + end);
          char* p = text.room(static_cast<std::size_t>(to - from) * entryBytes);
          for (const Adjacency::Entry* e = from; e != to; ++e) {
            p = putLE(p, e->node, 4);
            if (weighted)
              p = putLE(p, weightBits(view, e->arc), 4);
          }
          text.setEnd(p);
        },
        progress);
  }
  chunk.release();
  return ok;
}

// Why the adjacency of node u (its entries begin..end, in neighbour order)
// cannot be written, or "".
std::string listProblem(const ArcView& view, std::uint32_t u, const Adjacency::Entry* begin,
                        const Adjacency::Entry* end) {
  for (const Adjacency::Entry* e = begin; e != end; ++e) {
    if (e->node == u)
      return view.arcName(e->arc) + " is a self-loop, which a graph GAP builds "
                                    "never holds; drop them with --drop-self-loops.";
    if (e != begin && e[-1].node == e->node)
      return view.arcName(e->arc) + " repeats " + view.arcName(e[-1].arc) +
             ", which a graph GAP builds never holds; keep one of them with "
             "--parallel-arcs first, last or least.";
  }
  return std::string();
}

// A directed graph whose arcs come grouped by source, written from the
// graph's own arrays: each node's outgoing lists read in place, the incoming
// ones gathered a chunk of nodes at a time.
bool writeStreamed(std::ostream& os, ArcView& view, const KeptArcs& kept, bool weighted,
                   unsigned threads, ovn::PluginProgress& plugin) {
  const std::size_t n = view.nodeCount;
  const std::size_t entryBytes = weighted ? 8 : 4;
  // Per block of offsets, the kept arcs of its nodes; and the first node
  // whose list GAP would not load.
  const std::size_t blocks = n / BLOCK_ITEMS + 1;
  std::vector<std::uint64_t> base(blocks + 1, 0);
  std::atomic<std::size_t> bad{n};
  eachBlock(blocks, threads, [&](std::size_t b) {
    const std::size_t first = b * BLOCK_ITEMS, last = std::min(n, first + BLOCK_ITEMS);
    std::size_t k = first < last ? firstArcFrom(view, static_cast<std::uint32_t>(first)) : 0;
    // With the self-loops and parallel arcs gone no list can fail: the kept
    // arcs counted from their bits.
    if (kept.cleansAll()) {
      const std::size_t end =
          last < n ? firstArcFrom(view, static_cast<std::uint32_t>(last)) : view.edgeCount;
      base[b + 1] = kept.keptIn(k, end);
      return;
    }
    std::vector<Adjacency::Entry> list;
    std::uint64_t count = 0;
    for (std::size_t u = first; u < last; ++u) {
      k = outEntries(view, kept, static_cast<std::uint32_t>(u), k, list);
      count += list.size();
      for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].node == u || (i > 0 && list[i - 1].node == list[i].node)) {
          std::size_t seen = bad.load();
          while (u < seen && !bad.compare_exchange_weak(seen, u)) {
          }
          break;
        }
    }
    base[b + 1] = count;
  });
  if (bad < n) {
    std::vector<Adjacency::Entry> list;
    const auto u = static_cast<std::uint32_t>(bad.load());
    outEntries(view, kept, u, firstArcFrom(view, u), list);
    return view.fail(listProblem(view, u, list.data(), list.data() + list.size()));
  }
  for (std::size_t b = 0; b < blocks; ++b)
    base[b + 1] += base[b];
  const std::uint64_t listed = base[blocks];
  exportcommon::StepProgress progress(plugin, 4 * std::uint64_t(n) + 2);
  char head[17];
  head[0] = 1;
  putLE(putLE(head + 1, listed, 8), n, 8);
  bool ok =
      exportcommon::writeText(os, head, sizeof head) &&
      exportcommon::writeBlocks(
          os, n + 1, BLOCK_ITEMS, threads,
          [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
            char* p = text.room((end - begin) * 8);
            std::uint64_t at = base[begin / BLOCK_ITEMS];
            std::size_t k = begin < n ? firstArcFrom(view, static_cast<std::uint32_t>(begin)) : 0;
            for (std::size_t u = begin; u < end; ++u) {
              p = putLE(p, at, 8);
              for (; k < view.edgeCount && view.from(k) == u; ++k)
                at += kept.kept(k) ? 1 : 0;
            }
            text.setEnd(p);
          },
          progress) &&
      exportcommon::writeBlocks(
          os, n, BLOCK_NODES, threads,
          [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
            std::vector<Adjacency::Entry> list;
            std::size_t k = firstArcFrom(view, static_cast<std::uint32_t>(begin));
            // Room for every arc of the block's nodes at once.
            const std::size_t arcs =
                (end < n ? firstArcFrom(view, static_cast<std::uint32_t>(end)) : view.edgeCount) -
                k;
            char* p = text.room(arcs * entryBytes);
            for (std::size_t u = begin; u < end; ++u) {
              // Written as they come while their targets do not go down (as
              // a rule); else again from the node's sorted list.
              char* const from = p;
              const std::size_t first = k;
              std::uint32_t last = 0;
              bool inOrder = true;
              for (; k < view.edgeCount && view.from(k) == u && inOrder; ++k) {
                if (!kept.kept(k))
                  continue;
                const std::uint32_t t = view.to(k);
                inOrder = t >= last;
                last = t;
                p = putLE(p, t, 4);
                if (weighted)
                  p = putLE(p, weightBits(view, k), 4);
              }
              if (inOrder)
                continue;
              p = from;
              k = outEntries(view, kept, static_cast<std::uint32_t>(u), first, list);
              for (const Adjacency::Entry& e : list) {
                p = putLE(p, e.node, 4);
                if (weighted)
                  p = putLE(p, weightBits(view, e.arc), 4);
              }
            }
            text.setEnd(p);
          },
          progress);
  // The incoming offsets from the counts, then the lists a chunk of nodes
  // within the budget at a time.
  InDegrees degrees;
  if (ok)
    degrees.count(view, kept, threads);
  ok = ok && writeOffsets(os, degrees, n, threads, progress);
  const std::vector<std::size_t> bounds =
      exportcommon::planInChunks(degrees, n, exportcommon::chunkBudget(view.dataSet));
  exportcommon::InChunk chunk;
  for (std::size_t c = 0; ok && c + 1 < bounds.size(); ++c) {
    exportcommon::gatherIn(view, kept, degrees, bounds[c], bounds[c + 1], threads, chunk);
    ok = exportcommon::writeBlocks(
        os, bounds[c + 1] - bounds[c], BLOCK_NODES, threads,
        [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
          char* p = text.room((chunk.start[end] - chunk.start[begin]) * entryBytes);
          for (std::size_t i = chunk.start[begin]; i < chunk.start[end]; ++i) {
            const std::uint32_t arc = chunk.arcs[i];
            p = putLE(p, view.from(arc), 4);
            if (weighted)
              p = putLE(p, weightBits(view, arc), 4);
          }
          text.setEnd(p);
        },
        progress);
  }
  chunk.release();
  return progress.end(os, ok, "graph");
}

bool ExportGAP::exportGraph(std::ostream& os) {
  return exportcommon::runExport(graph, pluginProgress, dataSet, [&](ArcView& view) {
    const unsigned threads = exportcommon::chosenThreads(dataSet);
    if (!view.open(
            {style.name, style.weighted ? ArcValues::ONE : ArcValues::NONE, false, style.twin},
            threads))
      return false;
    const std::size_t n = view.nodeCount, m = view.edgeCount;
    if (n > std::size_t(INT32_MAX))
      return view.fail("The graph has " + std::to_string(n) + " nodes; " + style.name +
                       " holds 2147483647 at most (int32 ids).");
    KeptArcs kept;
    if (!kept.open(view, threads))
      return false;
    if (style.weighted) {
      if (view.values.empty())
        return view.fail(std::string("The arcs have no values to write as GAP's weights: "
                                     "write ") +
                         style.twin + ".");
      const std::size_t bad = exportcommon::firstWhere(m, threads, [&](std::size_t k) {
        return kept.kept(k) && !exportcommon::wholeIn(view.value(0, k), INT32_MIN, INT32_MAX);
      });
      if (bad < m)
        return view.fail(view.arcName(bad) + " has the " + view.valueNames[0] + " " +
                         exportcommon::numberText(view.value(0, bad)) + "; " + style.name +
                         " holds whole weights from -2147483648 to 2147483647 (int32); .mtx and "
                         ".edges hold any value.");
    }
    const bool directed = !view.undirected;
    if (directed && kept.groupedBySource(view, threads))
      return writeStreamed(os, view, kept, style.weighted, threads, *pluginProgress);
    // Else each side's lists (the out and in lists of a directed graph, an
    // undirected one's both ends) gathered a chunk of nodes at a time.
    const ListedAt side = directed ? ListedAt::SOURCE : ListedAt::BOTH;
    const std::size_t budget =
        exportcommon::chunkBudget(dataSet, exportcommon::UNGROUPED_CHUNK_BYTES);
    InDegrees degrees;
    degrees.count(view, kept, threads, side);
    std::vector<std::size_t> bounds =
        exportcommon::planInChunks(degrees, n, budget, sizeof(Adjacency::Entry));
    ListChunk chunk;
    // GAP's own builder sorts each list and leaves out self-loops and
    // repeated neighbours; a graph it loads whole must be so already. What
    // the cleaning dropped both of needs no look.
    if (!kept.cleansAll())
      for (std::size_t c = 0; c + 1 < bounds.size(); ++c) {
        exportcommon::gatherLists(view, kept, degrees, side, bounds[c], bounds[c + 1], threads,
                                  chunk);
        const std::size_t first = bounds[c];
        const std::size_t bad =
            exportcommon::firstWhere(bounds[c + 1] - first, threads, [&](std::size_t i) {
              const auto u = static_cast<std::uint32_t>(first + i);
              return !listProblem(view, u, chunk.begin(u), chunk.end(u)).empty();
            });
        if (bad < bounds[c + 1] - first) {
          const auto u = static_cast<std::uint32_t>(first + bad);
          return view.fail(listProblem(view, u, chunk.begin(u), chunk.end(u)));
        }
      }
    const std::uint64_t listed = degrees.total();
    exportcommon::StepProgress progress(*pluginProgress,
                                        (directed ? 2 : 1) * (std::uint64_t(n) + 1 + n));
    char head[17];
    head[0] = directed ? 1 : 0;
    putLE(putLE(head + 1, listed, 8), n, 8);
    bool ok =
        exportcommon::writeText(os, head, sizeof head) &&
        writeSide(os, view, kept, degrees, bounds, side, style.weighted, threads, chunk, progress);
    if (ok && directed) {
      degrees.count(view, kept, threads, ListedAt::TARGET);
      bounds = exportcommon::planInChunks(degrees, n, budget, sizeof(Adjacency::Entry));
      ok = writeSide(os, view, kept, degrees, bounds, ListedAt::TARGET, style.weighted, threads,
                     chunk, progress);
    }
    return progress.end(os, ok, "graph");
  });
}

class ExportGAPFactory : public ovn::FactoryInterface {
public:
  explicit ExportGAPFactory(const Style& s) : style(s) { ovn::PluginLister::registerPlugin(this); }
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new ExportGAP(context, style);
  }

private:
  const Style& style;
};

} // namespace

// Registers the two plug-ins when the library is loaded.
static ExportGAPFactory ExportSGFactoryInitializer(SG);
static ExportGAPFactory ExportWSGFactoryInitializer(WSG);
