#ifndef EXPORTCOMMON_ARCVIEW_H
#define EXPORTCOMMON_ARCVIEW_H

// What the exports to other tools' formats share: the graph's arcs in order
// with 0-based ids, the values of its kind, and the checks of what a format
// cannot hold, each refused before the first byte unless a parameter lets it
// go. The DIMACS import leaves the kind in "dimacs::problem_kind" (none for a
// shortest-path file).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <dimacs/ParallelFor.h>

#include <orvane/DataSet.h>
#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/PluginProgress.h>
#include <orvane/UninitializedAllocator.h>

#include "ElementOrder.h"

namespace exportcommon {

/// The parameters the format exports read.
namespace keys {
constexpr const char VALUE[] = "export::value";             ///< string: the arc value written
constexpr const char DROP_VALUES[] = "export::drop_values"; ///< bool: leave out what does not fit
constexpr const char DROP_LABELS[] = "export::drop_labels"; ///< bool: leave out the labels
constexpr const char UNDIRECTED[] = "export::undirected";   ///< string: smaller, larger, either
constexpr const char SOURCE_FILE[] = "export::source_file"; ///< string: named in a comment
/// bool: leave the self-loops out
constexpr const char DROP_SELF_LOOPS[] = "export::drop_self_loops";
/// string: first, last or least: one arc of each set with the same ends stays
constexpr const char PARALLEL_ARCS[] = "export::parallel_arcs";
/// unsigned long long, set by the export: the arcs the two rules left out
constexpr const char DROPPED_SELF_LOOPS[] = "export::dropped_self_loops";
constexpr const char DROPPED_PARALLEL_ARCS[] = "export::dropped_parallel_arcs";
} // namespace keys

enum class Kind : unsigned char { SP, MAX, MIN, ASN, EDGE, COL };

/// How many arc values a format's line or entry holds.
enum class ArcValues : unsigned char {
  NONE, ///< none: values there are refused unless dropped
  ONE,  ///< one: the kind's only value, or the one "export::value" names
  ALL   ///< every value of the kind, in the DIMACS line's order
};

/// What a format holds, for the checks.
struct FormatNeeds {
  const char* format; ///< how messages call it: "Matrix Market (.mtx)"
  ArcValues arcValues;
  bool nodeWeights;                   ///< it holds a node weight (METIS)
  const char* weightedTwin = nullptr; ///< the suffix of the same format with values, if any
};

class ArcView : public exportcommon::ElementOrder {
public:
  ArcView(ovn::Graph& g, ovn::PluginProgress& p, ovn::DataSet* d)
      : graph(g), progress(p), dataSet(d) {}

  /// Reads the kind, the parameters and the properties, and refuses what
  /// needs says the format cannot hold; false with the reason reported.
  bool open(const FormatNeeds& needs, unsigned threads);

  ovn::Graph& graph;
  ovn::PluginProgress& progress;
  ovn::DataSet* dataSet;

  Kind kind = Kind::SP;
  const char* kindWord = "sp";
  /// Edge and coloring files: an edge has no direction.
  bool undirected = false;
  /// The arc values written, in column order, with their names.
  std::vector<const ovn::DoubleProperty*> values;
  std::vector<std::string> valueNames;
  /// The node weight written (METIS), or null.
  const ovn::DoubleProperty* nodeWeights = nullptr;
  std::string sourceFile;
  bool dropValues = false;

  /// The 0-based ends of the k-th arc in order.
  std::uint32_t from(std::size_t k) const { return dimacsId(graph.source(edgeAt(k))) - 1; }
  std::uint32_t to(std::size_t k) const { return dimacsId(graph.target(edgeAt(k))) - 1; }
  double value(std::size_t column, std::size_t k) const {
    return values[column]->getEdgeValue(edgeAt(k));
  }
  /// The k-th arc as messages name it: "arc 3 -> 7 (the 12th arc, 1-based ids)".
  std::string arcName(std::size_t k) const;
  std::string nodeName(std::size_t k) const;
  /// A text parameter, "" when absent; false (reported) when of another type.
  bool textParameter(const char* key, std::string& value);

  bool fail(const std::string& text) {
    progress.reportError(text);
    return false;
  }

private:
  bool readKind();
  bool chooseValues(const FormatNeeds& needs);
  bool checkNodeValues(const FormatNeeds& needs, unsigned threads);
};

/// The frame every format's export runs in: without a graph or a progress
/// object, "No graph to export."; else body(view) on a view of the graph, and
/// out of memory or any other exception thrown in it reported as the
/// export's error. body returns false once it has reported why.
template <class Body>
bool runExport(ovn::Graph* graph, ovn::PluginProgress* progress, ovn::DataSet* dataSet,
               Body&& body) {
  if (progress == nullptr || graph == nullptr) {
    if (progress != nullptr)
      progress->reportError("No graph to export.");
    return false;
  }
  ArcView view(*graph, *progress, dataSet);
  try {
    return body(view);
  } catch (const std::bad_alloc&) {
    return view.fail("Not enough memory to export the graph.");
  } catch (const std::exception& e) {
    return view.fail(std::string("The export failed: ") + e.what());
  }
}

/// v as a whole number in [low, high].
inline bool wholeIn(double v, double low, double high) {
  return v >= low && v <= high && static_cast<double>(static_cast<long long>(v)) == v;
}

/// A double as the exports write it: digits for a whole number, else the
/// shortest text that reads back to the same bits.
std::string numberText(double v);

/// The entries of the lists the CSR and METIS formats write: a neighbour and
/// the position of the arc.
struct Adjacency {
  struct Entry {
    std::uint32_t node;
    std::uint32_t arc;
  };
};

/// The first exception of the threads of a parallel loop, rethrown on the
/// calling thread once they have all stopped.
class FirstFailure {
public:
  template <typename Work> void run(const Work& work) {
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock);
      if (!failure)
        failure = std::current_exception();
    }
  }
  void rethrow() {
    if (failure)
      std::rethrow_exception(failure);
  }

private:
  std::mutex lock;
  std::exception_ptr failure;
};

/// Runs work(begin, end) over 0..count-1 cut into up to threads parts; a part
/// whose thread cannot start runs on the calling thread. An exception of a
/// part reaches the caller once every part has stopped.
template <typename Work> void inParts(std::size_t count, unsigned threads, const Work& work) {
  const auto parts = static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(threads, count / (1 << 16))));
  dimacs::parallelFor(count, parts,
                      [&work](unsigned, std::size_t begin, std::size_t end) { work(begin, end); });
}

/// The first i in 0..count-1 for which found(i), or count, looked for on up
/// to threads threads: each part stops at its first find, and once an earlier
/// part has one. found is called inline, as the scans over every arc need.
template <typename Found>
std::size_t firstWhere(std::size_t count, unsigned threads, const Found& found) {
  std::atomic<std::size_t> best(count);
  inParts(count, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if ((i & 1023) == 0 && best.load(std::memory_order_relaxed) < begin)
        return;
      if (found(i)) {
        std::size_t seen = best.load();
        while (i < seen && !best.compare_exchange_weak(seen, i)) {
        }
        return;
      }
    }
  });
  return best.load();
}

} // namespace exportcommon

#endif
