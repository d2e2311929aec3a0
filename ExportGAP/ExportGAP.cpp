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

#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>

#include <dimacs/ImportReport.h>
#include <dimacs/Threads.h>
#include <dimacs/ThreadsParameter.h>

#include "ArcView.h"
#include "BlockOutput.h"

namespace {

using exportcommon::Adjacency;
using exportcommon::ArcValues;
using exportcommon::ArcView;
using exportcommon::Side;

constexpr std::size_t BLOCK_ITEMS = 1 << 16;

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
    if (style.weighted)
      addInParameter<std::string>(exportcommon::keys::VALUE,
                                  "The arc value written as the weight: for a min-cost flow "
                                  "file lowerBound, capacity or cost; else the kind's one.",
                                  "", false);
    addInParameter<bool>(exportcommon::keys::DROP_VALUES,
                         "Leave out the values the graph cannot hold instead of failing.", "false",
                         false);
    addInParameter<bool>(exportcommon::keys::DROP_LABELS,
                         "Leave out the node labels instead of failing.", "false", false);
    addInParameter<unsigned int>(dimacs::keys::EXPORT_THREADS, dimacs::EXPORT_THREADS_HELP, "0",
                                 false);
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

// Offsets and neighbours of one adjacency, in blocks.
bool writeLists(std::ostream& os, const ArcView& view, const Adjacency& adjacency, bool weighted,
                unsigned threads, exportcommon::StepProgress& progress) {
  const std::size_t n = view.nodeCount;
  const std::size_t entries = adjacency.entries.size();
  const std::size_t entryBytes = weighted ? 8 : 4;
  return exportcommon::writeBlocks(
             os, n + 1, BLOCK_ITEMS, threads,
             [&](std::size_t begin, std::size_t end, dimacsexport::Text& text) {
               char* p = text.room((end - begin) * 8);
               for (std::size_t u = begin; u < end; ++u)
                 p = putLE(p, adjacency.start[u], 8);
               text.setEnd(p);
             },
             progress) &&
         exportcommon::writeBlocks(
             os, entries, BLOCK_ITEMS, threads,
             [&](std::size_t begin, std::size_t end, dimacsexport::Text& text) {
               char* p = text.room((end - begin) * entryBytes);
               for (std::size_t i = begin; i < end; ++i) {
                 const Adjacency::Entry& e = adjacency.entries[i];
                 p = putLE(p, e.node, 4);
                 if (weighted)
                   p = putLE(
                       p,
                       static_cast<std::uint32_t>(static_cast<std::int32_t>(view.value(0, e.arc))),
                       4);
               }
               text.setEnd(p);
             },
             progress);
}

bool ExportGAP::exportGraph(std::ostream& os) {
  return exportcommon::runExport(graph, pluginProgress, dataSet, [&](ArcView& view) {
    const unsigned threads = dimacs::chooseThreads(dimacs::exportThreads(dataSet));
    if (!view.open(
            {style.name, style.weighted ? ArcValues::ONE : ArcValues::NONE, false, style.twin},
            threads))
      return false;
    const std::size_t n = view.nodeCount, m = view.edgeCount;
    if (n > std::size_t(INT32_MAX))
      return view.fail("The graph has " + std::to_string(n) + " nodes; " + style.name +
                       " holds 2147483647 at most (int32 ids).");
    if (style.weighted) {
      if (view.values.empty())
        return view.fail(std::string("The arcs have no values to write as GAP's weights: "
                                     "write ") +
                         style.twin + ".");
      const std::size_t bad = dimacsexport::firstInParallel(m, threads, [&](std::size_t k) {
        return !exportcommon::wholeIn(view.value(0, k), INT32_MIN, INT32_MAX);
      });
      if (bad < m)
        return view.fail(view.arcName(bad) + " has the " + view.valueNames[0] + " " +
                         exportcommon::numberText(view.value(0, bad)) + "; " + style.name +
                         " holds whole weights from -2147483648 to 2147483647 (int32); .mtx and "
                         ".edges hold any value.");
    }
    const bool directed = !view.undirected;
    Adjacency adjacency;
    exportcommon::buildAdjacency(view, directed ? Side::OUT : Side::BOTH, threads, adjacency);
    // GAP's own builder sorts each list and leaves out self-loops and
    // repeated neighbours; a graph it loads whole must be so already.
    const std::size_t badNode = dimacsexport::firstInParallel(n, threads, [&](std::size_t u) {
      for (std::uint64_t i = adjacency.start[u]; i < adjacency.start[u + 1]; ++i) {
        const Adjacency::Entry& e = adjacency.entries[i];
        if (e.node == u || (i > adjacency.start[u] && adjacency.entries[i - 1].node == e.node))
          return true;
      }
      return false;
    });
    if (badNode < n) {
      for (std::uint64_t i = adjacency.start[badNode]; i < adjacency.start[badNode + 1]; ++i) {
        const Adjacency::Entry& e = adjacency.entries[i];
        if (e.node == badNode)
          return view.fail(view.arcName(e.arc) + " is a self-loop, which a graph GAP builds "
                                                 "never holds; drop them with --drop-self-loops.");
        if (i > adjacency.start[badNode] && adjacency.entries[i - 1].node == e.node)
          return view.fail(view.arcName(e.arc) + " repeats " +
                           view.arcName(adjacency.entries[i - 1].arc) +
                           ", which a graph GAP builds never holds; keep one of them with "
                           "--parallel-arcs first, last or least.");
      }
    }
    const std::uint64_t listed = adjacency.entries.size();
    exportcommon::StepProgress progress(*pluginProgress,
                                        (directed ? 2 : 1) * (std::uint64_t(n) + 1 + listed));
    char head[17];
    head[0] = directed ? 1 : 0;
    putLE(putLE(head + 1, listed, 8), n, 8);
    bool ok = exportcommon::writeText(os, head, sizeof head) &&
              writeLists(os, view, adjacency, style.weighted, threads, progress);
    if (ok && directed) {
      exportcommon::buildAdjacency(view, Side::IN, threads, adjacency);
      ok = writeLists(os, view, adjacency, style.weighted, threads, progress);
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
