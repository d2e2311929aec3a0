// The METIS graph export (.graph): the undirected adjacency METIS reads, one
// line of 1-based neighbours a node, with edge and node weights when the
// graph has them, formatted on every thread.

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include <orvane/Release.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <ostream>
#include <string>

#include <dimacs/ImportReport.h>
#include <dimacs/Threads.h>
#include <dimacs/ThreadsParameter.h>

#include "ArcView.h"
#include "BlockOutput.h"
#include "NumberText.h"

namespace {

using exportcommon::Adjacency;
using exportcommon::ArcValues;
using exportcommon::ArcView;
using exportcommon::Side;

constexpr std::size_t BLOCK_NODES = 1 << 14;
// METIS counts nodes and edges in 32-bit integers.
constexpr std::uint64_t MAX_COUNT = INT32_MAX;
const char FORMAT[] = "METIS (.graph)";

// How a directed graph becomes undirected: no way (it must be symmetric),
// or the weight of an edge whose two arcs differ.
enum class Merge : unsigned char { NONE, SMALLER, LARGER, EITHER };

class ExportMETIS : public ovn::ExportModule {
public:
  explicit ExportMETIS(const ovn::PluginContext* context) : ovn::ExportModule(context) {
    addInParameter<std::string>(exportcommon::keys::VALUE,
                                "The arc value written as the edge weight: for a min-cost "
                                "flow file lowerBound, capacity or cost; else the kind's one.",
                                "", false);
    addInParameter<std::string>(exportcommon::keys::UNDIRECTED,
                                "How a directed graph that is not symmetric becomes "
                                "undirected: an edge wherever an arc goes either way, "
                                "weighing the smaller, the larger or either (the earlier "
                                "arc's) weight of its two arcs; when empty it is refused.",
                                "", false);
    addInParameter<bool>(exportcommon::keys::DROP_VALUES,
                         "Leave out the values METIS cannot hold instead of failing.", "false",
                         false);
    addInParameter<bool>(exportcommon::keys::DROP_LABELS,
                         "Leave out the node labels instead of failing.", "false", false);
    addInParameter<unsigned int>(dimacs::keys::EXPORT_THREADS, dimacs::EXPORT_THREADS_HELP, "0",
                                 false);
    addInParameter<std::string>(exportcommon::keys::SOURCE_FILE,
                                "The file read, named in the comment line.", "", false);
  }
  std::string name() const override { return FORMAT; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Orvane DIMACS export authors"; }
  std::string date() const override { return "04/01/2027"; }
  std::string info() const override { return "Export METIS graph"; }
  std::string release() const override { return dimacs::PLUGIN_RELEASE; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }
  std::string fileExtension() const override { return "graph"; }

  bool exportGraph(std::ostream& os) override;
};

// One node's entries with the same neighbour: the arcs between the two.
struct Group {
  std::uint64_t begin, end;
};

struct Run {
  ArcView& view;
  const Adjacency& adjacency;
  Merge merge;

  bool outAt(std::uint32_t u, const Adjacency::Entry& e) const {
    return view.undirected || view.from(e.arc) == u;
  }
  // The group starting at i of node u.
  Group groupAt(std::uint32_t u, std::uint64_t i) const {
    std::uint64_t j = i + 1;
    while (j < adjacency.start[u + std::size_t(1)] &&
           adjacency.entries[j].node == adjacency.entries[i].node)
      ++j;
    return {i, j};
  }
  // The edge weight of a group that passed the checks.
  double weight(const Group& g) const {
    const Adjacency::Entry& a = adjacency.entries[g.begin];
    if (g.end - g.begin == 1)
      return view.value(0, a.arc);
    const Adjacency::Entry& b = adjacency.entries[g.begin + 1];
    const double x = view.value(0, a.arc), y = view.value(0, b.arc);
    switch (merge) {
    case Merge::SMALLER:
      return std::min(x, y);
    case Merge::LARGER:
      return std::max(x, y);
    default:
      return a.arc < b.arc ? x : y; // the earlier arc's
    }
  }
  // Why node u's lists cannot be written, or "".
  std::string problemAt(std::uint32_t u) const {
    const bool weighted = !view.values.empty();
    for (std::uint64_t i = adjacency.start[u]; i < adjacency.start[u + std::size_t(1)];) {
      const Group g = groupAt(u, i);
      i = g.end;
      const Adjacency::Entry& first = adjacency.entries[g.begin];
      if (first.node == u)
        return view.arcName(first.arc) + " is a self-loop, which " + FORMAT +
               " cannot hold; drop them with --drop-self-loops.";
      // Two arcs the same way between the two nodes are parallel.
      unsigned outs = 0, ins = 0;
      std::uint64_t firstOut = g.end, firstIn = g.end;
      for (std::uint64_t k = g.begin; k < g.end; ++k) {
        const bool out = outAt(u, adjacency.entries[k]);
        std::uint64_t& seen = out ? firstOut : firstIn;
        if (seen != g.end)
          return view.arcName(adjacency.entries[k].arc) + " repeats " +
                 view.arcName(adjacency.entries[seen].arc) + "; " + FORMAT +
                 " holds one edge between two nodes: keep one with --parallel-arcs first, "
                 "last or least.";
        seen = k;
        (out ? outs : ins) += 1;
      }
      if (!view.undirected && (outs == 0 || ins == 0) && merge == Merge::NONE)
        return view.arcName(first.arc) + " has no reverse arc; " + FORMAT +
               " holds an undirected graph: give --undirected smaller, larger or either to "
               "make an edge of every arc.";
      if (!weighted)
        continue;
      if (!view.undirected && g.end - g.begin == 2 && merge == Merge::NONE) {
        const double x = view.value(0, first.arc),
                     y = view.value(0, adjacency.entries[g.begin + 1].arc);
        if (!(x == y))
          return view.arcName(first.arc) + " has the " + view.valueNames[0] + " " +
                 exportcommon::numberText(x) + " and its reverse " + exportcommon::numberText(y) +
                 "; a METIS edge has one weight: give "
                 "--undirected smaller, larger or either to choose it.";
      }
      const double w = weight(g);
      if (!exportcommon::wholeIn(w, 1, MAX_COUNT))
        return view.arcName(first.arc) + " has the " + view.valueNames[0] + " " +
               exportcommon::numberText(w) +
               "; METIS edge weights are whole numbers from 1 "
               "to 2147483647.";
    }
    if (view.nodeWeights != nullptr) {
      const double w = view.nodeWeights->getNodeValue(view.nodeAt(u));
      if (!exportcommon::wholeIn(w, 0, MAX_COUNT))
        return view.nodeName(u) + " has the weight " + exportcommon::numberText(w) +
               "; METIS node weights are whole numbers from 0 to 2147483647.";
    }
    return std::string();
  }
};

bool ExportMETIS::exportGraph(std::ostream& os) {
  return exportcommon::runExport(graph, pluginProgress, dataSet, [&](ArcView& view) {
    const unsigned threads = dimacs::chooseThreads(dimacs::exportThreads(dataSet));
    if (!view.open({FORMAT, ArcValues::ONE, true}, threads))
      return false;
    std::string mergeText;
    if (!view.textParameter(exportcommon::keys::UNDIRECTED, mergeText))
      return false;
    Merge merge = Merge::NONE;
    if (mergeText == "smaller")
      merge = Merge::SMALLER;
    else if (mergeText == "larger")
      merge = Merge::LARGER;
    else if (mergeText == "either")
      merge = Merge::EITHER;
    else if (!mergeText.empty())
      return view.fail("\"" + mergeText + "\" in \"" + exportcommon::keys::UNDIRECTED +
                       "\": give smaller, larger or either.");
    const std::size_t n = view.nodeCount;
    if (n > MAX_COUNT)
      return view.fail("The graph has " + std::to_string(n) + " nodes; " + FORMAT +
                       " holds 2147483647 at most.");
    Adjacency adjacency;
    exportcommon::buildAdjacency(view, Side::BOTH, threads, adjacency);
    const Run run{view, adjacency, merge};
    const std::size_t bad = dimacsexport::firstInParallel(n, threads, [&](std::size_t u) {
      return !run.problemAt(static_cast<std::uint32_t>(u)).empty();
    });
    if (bad < n)
      return view.fail(run.problemAt(static_cast<std::uint32_t>(bad)));
    // Each edge is a group at both of its ends.
    std::atomic<std::uint64_t> groups{0};
    exportcommon::inParts(n, threads, [&](std::size_t begin, std::size_t end) {
      std::uint64_t count = 0;
      for (std::size_t u = begin; u < end; ++u)
        for (std::uint64_t i = adjacency.start[u]; i < adjacency.start[u + 1];
             i = run.groupAt(static_cast<std::uint32_t>(u), i).end)
          ++count;
      groups += count;
    });
    const std::uint64_t edges = groups / 2;
    if (edges == 0)
      return view.fail(std::string("The graph has no edges; METIS reads no graph without one "
                                   "(its tools refuse \"") +
                       std::to_string(n) + " 0\").");
    if (edges > MAX_COUNT)
      return view.fail("The graph has " + std::to_string(edges) + " edges; " + FORMAT +
                       " holds 2147483647 at most.");
    const bool edgeWeights = !view.values.empty(), nodeWeights = view.nodeWeights != nullptr;
    std::string head = "% METIS graph written by the Orvane METIS export";
    if (!view.sourceFile.empty()) {
      std::string name = view.sourceFile;
      std::replace(name.begin(), name.end(), '\n', '?');
      std::replace(name.begin(), name.end(), '\r', '?');
      head += " from " + name;
    }
    head += "\n" + std::to_string(n) + ' ' + std::to_string(edges);
    if (edgeWeights || nodeWeights)
      head += std::string(" ") + (nodeWeights ? "1" : "") + (edgeWeights ? "1" : "0");
    head += '\n';
    exportcommon::StepProgress progress(*pluginProgress, n);
    const bool ok =
        exportcommon::writeText(os, head.data(), head.size()) &&
        exportcommon::writeBlocks(
            os, n, BLOCK_NODES, threads,
            [&](std::size_t begin, std::size_t end, dimacsexport::Text& text) {
              for (std::size_t u = begin; u < end; ++u) {
                const std::uint64_t size = adjacency.start[u + 1] - adjacency.start[u];
                char* p = text.room((size + 1) * (2 * dimacsexport::MAX_NUMBER_CHARS + 2) + 1);
                bool first = true;
                if (nodeWeights) {
                  p = dimacsexport::writeUnsigned(
                      p,
                      static_cast<std::uint32_t>(view.nodeWeights->getNodeValue(view.nodeAt(u))));
                  first = false;
                }
                for (std::uint64_t i = adjacency.start[u]; i < adjacency.start[u + 1];) {
                  const Group g = run.groupAt(static_cast<std::uint32_t>(u), i);
                  i = g.end;
                  if (!first)
                    *p++ = ' ';
                  first = false;
                  p = dimacsexport::writeUnsigned(p, adjacency.entries[g.begin].node + 1);
                  if (edgeWeights) {
                    *p++ = ' ';
                    // Checked whole, from 1 to 2^31-1, as the node weights from 0.
                    p = dimacsexport::writeUnsigned(p, static_cast<std::uint32_t>(run.weight(g)));
                  }
                }
                *p++ = '\n';
                text.setEnd(p);
              }
            },
            progress);
    return progress.end(os, ok, "graph");
  });
}

class ExportMETISFactory : public ovn::FactoryInterface {
public:
  ExportMETISFactory() { ovn::PluginLister::registerPlugin(this); }
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new ExportMETIS(context);
  }
};

} // namespace

// Registers the plug-in when the library is loaded.
static ExportMETISFactory ExportMETISFactoryInitializer;
