#ifndef DIMACS_IMPORTDRIVER_H
#define DIMACS_IMPORTDRIVER_H

// The driver both imports run: the checks before a run, the report every run
// leaves in the parameter set, the opening of a file and the end of its
// reading. Each import gives its own steps (what a run resets, reads and
// stores); the lines themselves go through its grammar and writer on the
// reader's roads, which this part never sees.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <orvane/DataSet.h>
#include <orvane/Graph.h>
#include <orvane/Plugin.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginLister.h>
#include <orvane/PluginProgress.h>

#include <dimacs/ByteSource.h>
#include <dimacs/ImportReport.h>
#include <dimacs/Reader.h>

/// The help text of an import's file parameter, naming the files it reads
/// ("(.gr/.co)"): a literal, so that its length is known at compile time.
#define DIMACS_FILE_PARAMETER_HELP(FILES)                                                          \
  "<!DOCTYPE html><html><head><style type=\"text/css\">"                                           \
  ".body { font-family: \"Segoe UI\", Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", "         \
  "\"Bitstream Vera Sans\", \"Trebuchet MS\", Verdana, \"Verdana Ref\", sans-serif; }"             \
  "    .paramtable { width: 100%; border: 0px; border-bottom: 1px solid #C9C9C9; padding: 5px; }"  \
  "    .help { font-style: italic; font-size: 90%; }"                                              \
  "</style></head><body>"                                                                          \
  "<table border=\"0\" class=\"paramtable\"><tr><td><b>type</b><td>pathname</td></tr></table>"     \
  "<p class=\"help\">This parameter indicates the pathname of the file" FILES " to import.</p>"    \
  "</body></html>"

namespace dimacs {

/// The steps of one import's run, between the driver's own.
struct ImportSteps {
  /// After the report and line state are fresh: what else a run starts from.
  std::function<void()> prepare;
  /// The run itself; false after reporting the failure.
  std::function<bool()> run;
  /// What was read, stored in the parameter set (storeReport).
  std::function<void()> store;
};

/// importGraph of an import named who: false, with the framework's text, when
/// there is no progress object or no parameter set. Otherwise report starts
/// as every run's does (with the coordinate file's figures when coordinates),
/// lineState afresh with its first id from "file::zero_based", then steps.
bool driveImport(const char* who, ovn::PluginProgress* progress, ovn::DataSet* dataSet,
                 ReadRecords& report, State& lineState, bool coordinates, const ImportSteps& steps);

/// Whether a run can start on file into graph; false after reporting why.
bool inputsFit(const std::string& file, const ovn::Graph* graph, ovn::PluginProgress& progress);

/// Opens path into source on threads; on a failure, notes it in report,
/// reports it and gives false. Else compression names the source's.
bool openInput(ByteSource& source, const std::string& path, unsigned threads, ReadRecords& report,
               std::optional<std::string>& compression, ovn::PluginProgress& progress);

/// The end of a file's reading, r its result and name what messages call it:
/// true when it was read to its end; on a rejected line or a read failure,
/// noted in report, "FILE:LINE: reason" to ovn::warning(), the framework's
/// text to progress, and false.
bool endInput(const ParseResult& r, const std::string& path, const std::string& name,
              ReadRecords& report, ovn::PluginProgress& progress);

/// The progress of one file of a run, told to the framework: done counts the
/// bytes of the run's files so far, from what it held when the file began,
/// of total (0 when unknown).
class InputProgress {
public:
  InputProgress(ovn::PluginProgress& framework, const ByteSource& input, std::uint64_t& runDone,
                std::uint64_t runTotal)
      : to(framework), source(input), done(runDone), before(runDone), total(runTotal) {}
  /// The one-thread road's hook: the bytes of the file consumed.
  void operator()(std::uint64_t consumed, std::uint64_t) {
    done = before + consumed;
    to.progress(done, total);
  }
  /// The chunk road's hook: the chunks handed over end at byte at of a plain
  /// file; of any other source the bytes it consumed are told.
  std::function<void(std::uint64_t)> chunks() {
    return [this](std::uint64_t at) {
      (*this)(source.isPlainRegularFile() ? at : source.consumed(), 0);
    };
  }

private:
  ovn::PluginProgress& to;
  const ByteSource& source;
  std::uint64_t& done;
  const std::uint64_t before, total;
};

/// Reads source through grammar: on the chunk road when onThreads (chunked,
/// given the chunk road's progress hook, runs it), else on this thread into
/// sink; either way the archive's damage is preferred to the line it cut.
template <class Grammar, class Sink, class Chunked>
ParseResult readInput(const Grammar& grammar, ByteSource& source, State& state, Sink& sink,
                      InputProgress& progress, bool onThreads, Chunked&& chunked) {
  ParseResult r =
      onThreads ? chunked(progress.chunks()) : parseSource(grammar, source, state, sink, progress);
  preferArchiveDamage(source, r);
  return r;
}

/// The counts of lines both imports store.
void takeCounts(ReadRecords& report, const Counts& counts);

/// Builds Plugin objects for the registry, which it joins when made.
template <class Plugin> class ImportFactory : public ovn::FactoryInterface {
public:
  ImportFactory() { ovn::PluginLister::registerPlugin(this); }
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new Plugin(context);
  }
};

} // namespace dimacs

#endif
