// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include <dimacs/ImportDriver.h>

#include <orvane/Streams.h>

namespace dimacs {

bool driveImport(const char* who, ovn::PluginProgress* progress, ovn::DataSet* dataSet,
                 ReadRecords& report, State& lineState, bool coordinates,
                 const ImportSteps& steps) {
  if (progress == nullptr) {
    ovn::error() << who << "::importGraph: no progress object; nothing is imported" << std::endl;
    return false;
  }
  if (dataSet == nullptr) {
    progress->reportError("No parameter set: nothing is imported.");
    return false;
  }
  // Every figure the import gives is there after any run, empty or not;
  // threads only once a file was opened, the others only with what brings them.
  report = ReadRecords();
  report.declaredNodes = report.declaredArcs = 0;
  report.graphBytes = 0;
  if (coordinates)
    report.coordinateBytes = 0;
  report.sizeChanged = false;
  report.warningCount = 0;
  lineState = State();
  // A file numbered from 0, when the caller says so.
  bool zeroBased = false;
  dataSet->get<bool>("file::zero_based", zeroBased);
  lineState.firstId = zeroBased ? 0 : 1;
  if (steps.prepare)
    steps.prepare();
  const bool ok = steps.run();
  steps.store();
  // The data set holds it now; the warnings and the marks need not stay twice.
  report = ReadRecords();
  return ok;
}

bool inputsFit(const std::string& file, const ovn::Graph* graph, ovn::PluginProgress& progress) {
  if (file.empty()) {
    progress.reportError("Filename is empty.");
    return false;
  }
  if (graph == nullptr) {
    progress.reportError("No graph to import into.");
    return false;
  }
  return true;
}

bool openInput(ByteSource& source, const std::string& path, unsigned threads, ReadRecords& report,
               std::optional<std::string>& compression, ovn::PluginProgress& progress) {
  if (!source.open(path, threads)) {
    report.noteError(path, 0, source.reason(), true);
    progress.reportError(source.error());
    return false;
  }
  compression = compressionName(source.compression());
  return true;
}

bool endInput(const ParseResult& r, const std::string& path, const std::string& name,
              ReadRecords& report, ovn::PluginProgress& progress) {
  if (r.ok)
    return true;
  const Rejection& rejection = r.rejection;
  report.noteError(path, rejection.line, rejection.reason, r.sourceFailed);
  ovn::warning() << name << ':' << std::to_string(rejection.line) << ": " << rejection.reason
                 << std::endl;
  progress.reportError(importErrorText(path, rejection.line, rejection.reason, r.sourceFailed));
  return false;
}

void takeCounts(ReadRecords& report, const Counts& c) {
  report.problemLine = c.problemLines > 0;
  report.arcs = c.arcs;
  report.nodeLines = c.nodeLines;
  report.comments = c.comments;
  report.unknownLines = c.unknown;
}

} // namespace dimacs
