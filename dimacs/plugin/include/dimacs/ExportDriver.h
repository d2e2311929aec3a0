#ifndef DIMACS_EXPORTDRIVER_H
#define DIMACS_EXPORTDRIVER_H

// What the two DIMACS exports share: the frame one export runs in (the steps
// in their order, out of memory and other exceptions reported), the texts of
// its failures, the progress, the one loop that formats lines in blocks on
// every thread and hands them over in order, and the factory that registers a
// plug-in when its library is loaded. Each export keeps what it writes.

#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include <orvane/DataSet.h>
#include <orvane/Graph.h>
#include <orvane/Plugin.h>
#include <orvane/PluginLister.h>
#include <orvane/PluginProgress.h>

#include <dimacs/NumberText.h>
#include <dimacs/OrderedBlocks.h>

#include "ElementOrder.h"

namespace dimacs {

/// Lines a block holds: big enough that a block is worth a worker's trip,
/// small enough that a few blocks a thread stay in the cache's neighbourhood.
constexpr std::size_t EXPORT_BLOCK_LINES = 1 << 16;
/// Digits of a DIMACS id at most.
constexpr std::size_t MAX_ID_CHARS = 10;
/// The ids a DIMACS file may use: the reader takes a problem line of up to INT_MAX nodes.
constexpr unsigned int MAX_EXPORT_NODES = INT_MAX;

/// v as the exports write it, as a string (for messages).
std::string realText(double v);

/// One export of a graph: a plug-in derives its run and fills in the steps;
/// run() takes them in order. Nothing is written before write().
class ExportRun : public exportcommon::ElementOrder {
public:
  ExportRun(ovn::Graph& g, ovn::PluginProgress& p, ovn::DataSet* d)
      : graph(g), progress(p), dataSet(d) {}
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;
  virtual ~ExportRun() = default;

  /// The steps and then stored(ok): the threads chosen, readParameters(),
  /// the node count checked, the elements listed, check(), write(os), the
  /// progress finished. False, with the reason reported, when a step fails or
  /// throws (out of memory: "Not enough memory to export the graph.").
  bool run(std::ostream& os);

  ovn::Graph& graph;
  ovn::PluginProgress& progress;
  ovn::DataSet* dataSet;
  /// Chosen before the first step.
  unsigned threads = 1;
  /// Lines the export writes in all, for the progress; check() sets it.
  std::uint64_t total = 0;
  /// Lines written on a thread of the export's own (the calling thread's are
  /// counted by lineOut); the calling thread alone reports progress.
  std::atomic<std::uint64_t> doneBeside{0};

  /// Reports text as the export's error; false.
  bool fail(const std::string& text);
  /// The parameter key into value, left as it is when absent; of another
  /// type: "Parameter "KEY" must be a TYPE." reported and false.
  template <typename T> bool parameter(const char* key, T& value, const char* typeName) {
    if (dataSet == nullptr || !dataSet->exist(key) || dataSet->get<T>(key, value))
      return true;
    return fail(std::string("Parameter \"") + key + "\" must be a " + typeName + ".");
  }
  /// The data set value key into into; present says whether there is one. Of
  /// another type: "The data set value "KEY" must be TYPE." reported and false.
  template <typename T> bool value(const char* key, T& into, bool& present, const char* typeName) {
    present = dataSet != nullptr && dataSet->exist(key);
    if (!present || dataSet->get<T>(key, into))
      return true;
    return fail(std::string("The data set value \"") + key + "\" must be " + typeName + ".");
  }

  /// The k-th node of the file as messages name it: "node 7 (DIMACS id 3)".
  std::string nodeName(std::size_t k) const;

  /// Lines 0..count-1 in blocks of EXPORT_BLOCK_LINES: format(begin, end,
  /// text) makes a block's text on up to threads threads, emit(text, lines)
  /// takes the blocks in order on the calling thread. False once emit
  /// returns false; an exception of either reaches the caller.
  bool inBlocks(std::size_t count,
                const std::function<void(std::size_t, std::size_t, Text&)>& format,
                const std::function<bool(const Text&, std::size_t)>& emit);
  /// Writes a block of lines to os and counts them; false once os fails.
  bool lineOut(std::ostream& os, const Text& text, std::size_t lines);
  /// Writes the head of a file to os; false once os fails.
  static bool headOut(std::ostream& os, const std::string& head);
  /// "Writing the FILE failed WHERE: the output stream reports an error.", reported; false.
  bool streamFailed(const char* file, const std::string& where);
  /// Where a stream failed among the arcs: "after 3 of 7 arcs" (lines: " arcs", " edges").
  static std::string after(std::uint64_t done, std::uint64_t count, const char* lines);

  /// Counts lines written on the calling thread; reports at most every 100 ms.
  void stepDone(std::uint64_t lines);
  /// Reports the lines written so far on every thread, at most every 100 ms.
  void reportProgress();

protected:
  /// The parameters and the properties; nothing of the graph's elements known yet.
  virtual bool readParameters() = 0;
  /// With the elements listed: what the file cannot say, refused; total set.
  virtual bool check() = 0;
  virtual bool write(std::ostream& os) = 0;
  /// After every run that got to its steps, ok or not: the report fields.
  virtual void stored(bool ok) { (void)ok; }

private:
  bool steps(std::ostream& os);

  std::uint64_t done = 0;
  std::chrono::steady_clock::time_point lastProgress;
};

/// The frame of a DIMACS export's exportGraph: without a progress object,
/// "PLUGIN::exportGraph: no progress object; nothing is exported" on the
/// error stream; without a graph, "No graph to export."; else a Run of the
/// graph run to the end.
template <class Run>
bool runExport(const char* plugin, ovn::Graph* graph, ovn::PluginProgress* progress,
               ovn::DataSet* dataSet, std::ostream& os);

/// Whether an export may start: false, with the reason given, when progress
/// or graph is missing.
bool mayExport(const char* plugin, const ovn::Graph* graph, ovn::PluginProgress* progress);

template <class Run>
bool runExport(const char* plugin, ovn::Graph* graph, ovn::PluginProgress* progress,
               ovn::DataSet* dataSet, std::ostream& os) {
  if (!mayExport(plugin, graph, progress))
    return false;
  Run run(*graph, *progress, dataSet);
  return run.run(os);
}

/// Builds Plugin objects for the registry; a static one registers the plug-in
/// when its library is loaded, until the process ends.
template <class Plugin> class ExportFactory : public ovn::FactoryInterface {
public:
  ExportFactory() { ovn::PluginLister::registerPlugin(this); }
  ExportFactory(const ExportFactory&) = delete;
  ExportFactory& operator=(const ExportFactory&) = delete;
  ~ExportFactory() = default;
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new Plugin(context);
  }
};

} // namespace dimacs

#endif
