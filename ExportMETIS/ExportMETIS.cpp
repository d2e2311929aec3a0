// The METIS graph export (.graph): the undirected adjacency METIS reads, one
// line of 1-based neighbours a node, with edge and node weights when the
// graph has them, formatted on every thread.

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include <orvane/Release.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dimacs/ImportReport.h>
#include <dimacs/NumberText.h>

#include "ArcStream.h"
#include "ArcView.h"
#include "BlockOutput.h"
#include "ExportParameters.h"

namespace {

using exportcommon::Adjacency;
using exportcommon::ArcValues;
using exportcommon::ArcView;
using exportcommon::eachBlock;
using exportcommon::KeptArcs;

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
    exportcommon::declareFormatParameters(
        *this, {"The arc value written as the edge weight", true, "METIS cannot hold", true, true});
    addInParameter<unsigned int>(exportcommon::keys::CHUNK_BYTES, exportcommon::CHUNK_BYTES_HELP,
                                 "0", false);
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

using Entry = Adjacency::Entry;

// A block's lines written at a cursor into its text, the room taken a large
// piece at a time rather than a line at a time.
class LineOut {
public:
  explicit LineOut(dimacs::Text& t) : text(t) {}
  ~LineOut() {
    if (at != nullptr)
      text.setEnd(at);
  }
  LineOut(const LineOut&) = delete;
  LineOut& operator=(const LineOut&) = delete;
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(limit - at) < n) {
      if (at != nullptr)
        text.setEnd(at);
      const std::size_t piece = std::max<std::size_t>(n, PIECE);
      at = text.room(piece);
      limit = at + piece;
    }
    return at;
  }
  char* at = nullptr;

private:
  static constexpr std::size_t PIECE = 1 << 16;
  dimacs::Text& text;
  char* limit = nullptr;
};

struct Run {
  ArcView& view;
  Merge merge;

  bool outAt(std::uint32_t u, const Entry& e) const {
    return view.undirected || view.from(e.arc) == u;
  }
  // The end of the group of entries with the same neighbour starting at i:
  // the arcs between the two nodes.
  static const Entry* groupEnd(const Entry* i, const Entry* end) {
    const Entry* j = i + 1;
    while (j < end && j->node == i->node)
      ++j;
    return j;
  }
  // The edge weight of a group that passed the checks.
  double weight(const Entry* g, const Entry* end) const {
    if (end - g == 1)
      return view.value(0, g->arc);
    const double x = view.value(0, g[0].arc), y = view.value(0, g[1].arc);
    switch (merge) {
    case Merge::SMALLER:
      return std::min(x, y);
    case Merge::LARGER:
      return std::max(x, y);
    default:
      return g[0].arc < g[1].arc ? x : y; // the earlier arc's
    }
  }
  static std::uint64_t groups(const Entry* begin, const Entry* end) {
    std::uint64_t count = 0;
    for (const Entry* i = begin; i < end; i = groupEnd(i, end))
      ++count;
    return count;
  }
  // Why node u's lists (its entries begin..end in neighbour order) cannot be
  // written, or "".
  std::string problemAt(std::uint32_t u, const Entry* begin, const Entry* end) const {
    const bool weighted = !view.values.empty();
    for (const Entry* g = begin; g < end;) {
      const Entry* const gEnd = groupEnd(g, end);
      const Entry& first = *g;
      if (first.node == u)
        return view.arcName(first.arc) + " is a self-loop, which " + FORMAT +
               " cannot hold; drop them with --drop-self-loops.";
      // Two arcs the same way between the two nodes are parallel.
      unsigned outs = 0, ins = 0;
      const Entry *firstOut = gEnd, *firstIn = gEnd;
      for (const Entry* k = g; k < gEnd; ++k) {
        const bool out = outAt(u, *k);
        const Entry*& seen = out ? firstOut : firstIn;
        if (seen != gEnd)
          return view.arcName(k->arc) + " repeats " + view.arcName(seen->arc) + "; " + FORMAT +
                 " holds one edge between two nodes: keep one with --parallel-arcs first, "
                 "last or least.";
        seen = k;
        (out ? outs : ins) += 1;
      }
      if (!view.undirected && (outs == 0 || ins == 0) && merge == Merge::NONE)
        return view.arcName(first.arc) + " has no reverse arc; " + FORMAT +
               " holds an undirected graph: give --undirected smaller, larger or either to "
               "make an edge of every arc.";
      if (weighted) {
        if (!view.undirected && gEnd - g == 2 && merge == Merge::NONE) {
          const double x = view.value(0, first.arc), y = view.value(0, g[1].arc);
          if (!(x == y))
            return view.arcName(first.arc) + " has the " + view.valueNames[0] + " " +
                   exportcommon::numberText(x) + " and its reverse " + exportcommon::numberText(y) +
                   "; a METIS edge has one weight: give "
                   "--undirected smaller, larger or either to choose it.";
        }
        const double w = weight(g, gEnd);
        if (!exportcommon::wholeIn(w, 1, MAX_COUNT))
          return view.arcName(first.arc) + " has the " + view.valueNames[0] + " " +
                 exportcommon::numberText(w) +
                 "; METIS edge weights are whole numbers from 1 "
                 "to 2147483647.";
      }
      g = gEnd;
    }
    if (view.nodeWeights != nullptr) {
      const double w = view.nodeWeights->getNodeValue(view.nodeAt(u));
      if (!exportcommon::wholeIn(w, 0, MAX_COUNT))
        return view.nodeName(u) + " has the weight " + exportcommon::numberText(w) +
               "; METIS node weights are whole numbers from 0 to 2147483647.";
    }
    return std::string();
  }
  // Node u's line, into out.
  void writeLine(std::uint32_t u, const Entry* begin, const Entry* end, LineOut& out) const {
    const bool edgeWeights = !view.values.empty(), nodeWeights = view.nodeWeights != nullptr;
    const auto size = static_cast<std::size_t>(end - begin);
    char* p = out.room((size + 1) * (2 * dimacs::MAX_NUMBER_CHARS + 2) + 1);
    bool first = true;
    if (nodeWeights) {
      p = dimacs::writeUnsigned(
          p, static_cast<std::uint32_t>(view.nodeWeights->getNodeValue(view.nodeAt(u))));
      first = false;
    }
    for (const Entry* g = begin; g < end;) {
      const Entry* const gEnd = groupEnd(g, end);
      if (!first)
        *p++ = ' ';
      first = false;
      p = dimacs::writeUnsigned(p, g->node + 1);
      if (edgeWeights) {
        *p++ = ' ';
        // Checked whole, from 1 to 2^31-1, as the node weights from 0.
        p = dimacs::writeUnsigned(p, static_cast<std::uint32_t>(weight(g, gEnd)));
      }
      g = gEnd;
    }
    *p++ = '\n';
    out.at = p;
  }
};

// Each node's entries of a graph whose arcs come grouped by source: the
// kept arcs out of it read in place, those into it from the gathered chunk.
class StreamedLists {
public:
  StreamedLists(const ArcView& v, const KeptArcs& k, const exportcommon::InChunk& c)
      : view(v), kept(k), chunk(c) {}
  // Starts at node u (of the chunk).
  void seek(std::uint32_t u) { arc = exportcommon::firstArcFrom(view, u); }
  // Node u's entries, u the one after the last asked (or the one sought).
  void next(std::uint32_t u) {
    arc = exportcommon::outEntries(view, kept, u, arc, out);
    const std::size_t i = u - chunk.first;
    in.clear();
    for (std::uint32_t j = chunk.start[i]; j < chunk.start[i + 1]; ++j) {
      const std::uint32_t a = chunk.arcs[j];
      in.push_back({view.from(a), a});
    }
    both.resize(out.size() + in.size());
    std::merge(out.begin(), out.end(), in.begin(), in.end(), both.begin(),
               [](const Entry& a, const Entry& b) {
                 return a.node != b.node ? a.node < b.node : a.arc < b.arc;
               });
  }
  const Entry* begin() const { return both.data(); }
  const Entry* end() const { return both.data() + both.size(); }

private:
  const ArcView& view;
  const KeptArcs& kept;
  const exportcommon::InChunk& chunk;
  std::size_t arc = 0;
  std::vector<Entry> out, in, both;
};

// With the parallel arcs cleaned away and the two directions of a pair made
// one edge (or an undirected view), a node's lists can fail only on a kept
// self-loop or a weight out of range, and the edges are the kept arcs less
// the pairs of nodes linked both ways: one scan of the arcs (and of the node
// weights) tells both, without the lists. False when it finds an arc or a
// node that could fail: the lists then say which, if any.
bool countWithoutLists(const ArcView& view, const KeptArcs& kept, std::uint64_t keptArcs,
                       unsigned threads, std::uint64_t& edges) {
  const std::size_t m = view.edgeCount;
  const bool weighted = !view.values.empty();
  std::atomic<bool> sound{true};
  std::atomic<std::uint64_t> pairs{0};
  // Blocks taken as threads come free: the searches make some slower than others.
  constexpr std::size_t BLOCK_ARCS = 1 << 16;
  eachBlock((m + BLOCK_ARCS - 1) / BLOCK_ARCS, threads, [&](std::size_t b) {
    if (!sound.load(std::memory_order_relaxed))
      return;
    const std::size_t begin = b * BLOCK_ARCS, end = std::min(m, begin + BLOCK_ARCS);
    std::uint64_t count = 0;
    // firstOf[w - lowNode - 1]: the first arc from w or a later node, for the
    // nodes lowNode < w <= highNode, whose arcs start in the block (none when
    // an undirected view looks for no reverse, or when the block's nodes are
    // too far apart for a table).
    const std::uint32_t lowNode = view.from(begin);
    std::uint32_t highNode = view.from(end - 1);
    if (view.undirected || highNode - lowNode > 4 * (end - begin))
      highNode = lowNode;
    std::vector<std::uint32_t> firstOf(highNode - lowNode);
    for (std::size_t k = begin + 1; k < end && highNode > lowNode; ++k)
      for (std::uint32_t w = view.from(k - 1) + 1; w <= view.from(k); ++w)
        firstOf[w - lowNode - 1] = static_cast<std::uint32_t>(k);
    for (std::size_t k = begin; k < end; ++k) {
      if (!kept.kept(k))
        continue;
      const std::uint32_t u = view.from(k), v = view.to(k);
      if (u == v || (weighted && !exportcommon::wholeIn(view.value(0, k), 1, MAX_COUNT))) {
        sound = false;
        return;
      }
      if (u > v || view.undirected)
        continue;
      // The reverse among v's arcs: where they start is in the block's table
      // when v's arcs start in the block (v is near, as a rule); else found
      // in steps doubling from here, then halving.
      std::size_t low = k + 1, high = low, step = 1;
      if (v > lowNode && v <= highNode) {
        low = high = firstOf[v - lowNode - 1];
        step = 0;
      }
      while (step > 0 && high < m && view.from(high) < v) {
        low = high + 1;
        high += step;
        step *= 2;
      }
      high = std::min(high, m);
      while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (view.from(mid) < v)
          low = mid + 1;
        else
          high = mid;
      }
      for (std::size_t j = low; j < m && view.from(j) == v; ++j)
        if (view.to(j) == u && kept.kept(j)) {
          ++count;
          break;
        }
    }
    pairs += count;
  });
  if (sound && view.nodeWeights != nullptr)
    exportcommon::inParts(view.nodeCount, threads, [&](std::size_t begin, std::size_t end) {
      for (std::size_t u = begin; u < end && sound.load(std::memory_order_relaxed); ++u)
        if (!exportcommon::wholeIn(view.nodeWeights->getNodeValue(view.nodeAt(u)), 0, MAX_COUNT))
          sound = false;
    });
  edges = keptArcs - pairs;
  return sound;
}

bool ExportMETIS::exportGraph(std::ostream& os) {
  return exportcommon::runExport(graph, pluginProgress, dataSet, [&](ArcView& view) {
    const unsigned threads = exportcommon::chosenThreads(dataSet);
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
    KeptArcs kept;
    if (!kept.open(view, threads))
      return false;
    const Run run{view, merge};
    const bool streamed = kept.groupedBySource(view, threads);
    // Streamed: the arcs into the nodes gathered a chunk at a time, once to
    // check and count, once to write (once in all when one chunk holds them);
    // counted without the lists, once to write: the first chunk gathered
    // while the arcs are counted, each next one while the one before is
    // written (two at once: a third of the budget each). Else each node's
    // list (the arcs at either end) gathered a chunk of nodes at a time, once
    // to check and count, once to write (once in all for a single chunk).
    std::vector<std::size_t> bounds{0, n};
    exportcommon::ListChunk lists;
    exportcommon::InChunk chunk, next;
    exportcommon::InDegrees degrees;
    std::uint64_t edges = 0;
    bool mayCount = false, counted = false;
    const std::size_t budget =
        exportcommon::chunkBudget(dataSet, streamed ? exportcommon::DEFAULT_CHUNK_BYTES
                                                    : exportcommon::UNGROUPED_CHUNK_BYTES);
    if (streamed) {
      degrees.count(view, kept, threads);
      mayCount = kept.rule != exportcommon::ParallelRule::KEEP_ALL &&
                 (view.undirected || merge != Merge::NONE);
      bounds = exportcommon::planInChunks(degrees, n,
                                          mayCount ? std::max<std::size_t>(1, budget / 3) : budget);
      // Both chunks' arrays taken here at once, the largest chunk's size:
      // the gathering threads then take no memory of their own.
      if (mayCount && bounds.size() > 2) {
        std::size_t nodes = 0, arcs = 0;
        const auto before = [&](std::size_t u) {
          const std::size_t b =
              (u + exportcommon::InDegrees::BLOCK - 1) / exportcommon::InDegrees::BLOCK;
          return static_cast<std::size_t>(degrees.beforeBlock(b));
        };
        for (std::size_t c = 0; c + 1 < bounds.size(); ++c) {
          nodes = std::max(nodes, bounds[c + 1] - bounds[c]);
          arcs = std::max(arcs, before(bounds[c + 1]) - before(bounds[c]));
        }
        for (exportcommon::InChunk* slot : {&chunk, &next}) {
          slot->start.reserve(nodes + 1);
          slot->arcs.reserve(arcs);
        }
      }
    } else {
      degrees.count(view, kept, threads, exportcommon::ListedAt::BOTH);
      bounds = exportcommon::planInChunks(degrees, n, budget, sizeof(Entry));
    }
    // A chunk's gathering on threads of its own, beside the count or the
    // writing of the chunk before; joined however the export ends.
    struct Ahead {
      std::thread thread;
      std::exception_ptr failure;
      void wait() {
        if (thread.joinable())
          thread.join();
        if (failure)
          std::rethrow_exception(std::exchange(failure, nullptr));
      }
      ~Ahead() {
        if (thread.joinable())
          thread.join();
      }
      // Runs gather there; without a thread the chunk is gathered when needed.
      void start(const std::function<void()>& gather) {
        try {
          thread = std::thread([this, gather] {
            try {
              gather();
            } catch (...) {
              failure = std::current_exception();
            }
          });
        } catch (const std::system_error&) {
          // No thread: gathered when needed.
        }
      }
    } ahead;
    if (mayCount) {
      ahead.start([&] {
        exportcommon::gatherIn(view, kept, degrees, bounds[0], bounds[1], threads, chunk);
      });
      counted = countWithoutLists(view, kept, degrees.total(), threads, edges);
      ahead.wait();
      if (!counted)
        next.release();
    }
    const auto adjacent = [&](std::size_t u) {
      return std::make_pair(lists.begin(u), lists.end(u));
    };
    const auto gather = [&](std::size_t c) {
      if (streamed &&
          !(chunk.first == bounds[c] && chunk.last == bounds[c + 1] && !chunk.start.empty()))
        exportcommon::gatherIn(view, kept, degrees, bounds[c], bounds[c + 1], threads, chunk);
      if (!streamed &&
          !(lists.first == bounds[c] && lists.last == bounds[c + 1] && !lists.start.empty()))
        exportcommon::gatherLists(view, kept, degrees, exportcommon::ListedAt::BOTH, bounds[c],
                                  bounds[c + 1], threads, lists);
    };
    // Each edge is a group at both of its ends.
    std::atomic<std::uint64_t> groups{0};
    // Counted without the lists when nothing in them can fail; else each
    // chunk gathered to check and count it, and again to write it.
    for (std::size_t c = 0; !counted && c + 1 < bounds.size(); ++c) {
      gather(c);
      const std::size_t first = bounds[c], last = bounds[c + 1];
      std::atomic<std::size_t> bad{last};
      eachBlock((last - first + BLOCK_NODES - 1) / BLOCK_NODES, threads, [&](std::size_t b) {
        const std::size_t from = first + b * BLOCK_NODES, to = std::min(last, from + BLOCK_NODES);
        std::uint64_t count = 0;
        StreamedLists streamedLists(view, kept, chunk);
        if (streamed)
          streamedLists.seek(static_cast<std::uint32_t>(from));
        for (std::size_t u = from; u < to; ++u) {
          const auto u32 = static_cast<std::uint32_t>(u);
          std::pair<const Entry*, const Entry*> list;
          if (streamed) {
            streamedLists.next(u32);
            list = {streamedLists.begin(), streamedLists.end()};
          } else {
            list = adjacent(u);
          }
          if (!run.problemAt(u32, list.first, list.second).empty()) {
            std::size_t seen = bad.load();
            while (u < seen && !bad.compare_exchange_weak(seen, u)) {
            }
            break;
          }
          count += Run::groups(list.first, list.second);
        }
        groups += count;
      });
      if (bad < last) {
        const auto u = static_cast<std::uint32_t>(bad.load());
        if (!streamed) {
          const auto list = adjacent(u);
          return view.fail(run.problemAt(u, list.first, list.second));
        }
        StreamedLists streamedLists(view, kept, chunk);
        streamedLists.seek(u);
        streamedLists.next(u);
        return view.fail(run.problemAt(u, streamedLists.begin(), streamedLists.end()));
      }
    }
    if (!counted)
      edges = groups / 2;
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
    bool ok = exportcommon::writeText(os, head.data(), head.size());
    for (std::size_t c = 0; ok && c + 1 < bounds.size(); ++c) {
      gather(c);
      if (counted && c + 2 < bounds.size())
        ahead.start([&, c] {
          exportcommon::gatherIn(view, kept, degrees, bounds[c + 1], bounds[c + 2], threads, next);
        });
      const std::size_t first = bounds[c];
      ok = exportcommon::writeBlocks(
          os, bounds[c + 1] - first, BLOCK_NODES, threads,
          [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
            LineOut out(text);
            StreamedLists streamedLists(view, kept, chunk);
            if (streamed)
              streamedLists.seek(static_cast<std::uint32_t>(first + begin));
            for (std::size_t u = first + begin; u < first + end; ++u) {
              const auto u32 = static_cast<std::uint32_t>(u);
              if (streamed) {
                streamedLists.next(u32);
                run.writeLine(u32, streamedLists.begin(), streamedLists.end(), out);
              } else {
                const auto list = adjacent(u);
                run.writeLine(u32, list.first, list.second, out);
              }
            }
          },
          progress);
      ahead.wait();
      if (c + 2 < bounds.size() && next.first == bounds[c + 1] && next.last == bounds[c + 2] &&
          !next.start.empty())
        std::swap(chunk, next);
    }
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
