#include "Export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>

#include <dimacs/ByteSink.h>
#include <dimacs/ThreadsParameter.h>

#include <orvane/DataSet.h>
#include <orvane/ExportModule.h>
#include <orvane/Graph.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginLister.h>
#include <orvane/Streams.h>

#include "Console.h"
#include "OutputCapture.h"
#include "OutputFile.h"
#include "ProgressBar.h"

namespace orvane::host {

namespace {

std::optional<std::uint64_t> regularFileSize(int fd) {
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    return static_cast<std::uint64_t>(st.st_size);
  return std::nullopt;
}

// The ExportModule registered under name, made with context; null when none.
std::unique_ptr<ovn::ExportModule> exportPlugin(const std::string& name,
                                                ovn::PluginContext* context) {
  std::unique_ptr<ovn::Plugin> plugin(
      ovn::PluginLister::getPluginObject(name, context, ovn::EXPORT_CATEGORY));
  if (dynamic_cast<ovn::ExportModule*>(plugin.get()) == nullptr)
    return nullptr;
  return std::unique_ptr<ovn::ExportModule>(static_cast<ovn::ExportModule*>(plugin.release()));
}

// A descriptor of its own for standard output, which the capture redirects
// while the plug-in runs.
class GraphDescriptor {
public:
  explicit GraphDescriptor(const OutputFile& out)
      : fd(out.isStandardOutput() ? ::dup(1) : out.fd()), owned(out.isStandardOutput()) {}
  GraphDescriptor(const GraphDescriptor&) = delete;
  GraphDescriptor& operator=(const GraphDescriptor&) = delete;
  ~GraphDescriptor() {
    if (owned && fd >= 0)
      ::close(fd);
  }
  const int fd;

private:
  const bool owned;
};

} // namespace

bool runExport(ovn::Graph& graph, const ExportRequest& request, ExportSummary& summary,
               ExportMessages& messages, std::string& error) {
  OutputFile& graphOut = *request.graphOut;
  summary = ExportSummary();
  summary.plugin = request.plugin;
  summary.cleaned = request.cleaning.cleansAnything();
  try {
    ovn::Graph* target = &graph;
    // A plug-in that cleans in its own pass gets the rules, not a subgraph.
    const bool pluginCleaning = request.cleaning.cleansAnything() && pluginCleans(request.plugin);
    if (request.cleaning.cleansAnything() && !pluginCleaning) {
      CleaningCounts counts;
      const std::vector<bool> keep = edgesToKeep(graph, request.cleaning, counts, request.threads);
      summary.droppedSelfLoops = counts.selfLoops;
      summary.droppedParallelArcs = counts.parallelArcs;
      if (counts.selfLoops + counts.parallelArcs > 0)
        target = keptSubgraph(graph, keep);
    }

    ovn::DataSet parameters;
    if (pluginCleaning)
      setCleaningParameters(request.cleaning, parameters);
    parameters.set<unsigned int>(dimacs::keys::EXPORT_THREADS, request.threads);
    if (request.coordinatesOut != nullptr) {
      // Written to the temporary file, named in messages and compressed as the target.
      parameters.set<std::string>(export_keys::COORDINATES, request.coordinatesOut->writingPath());
      parameters.set<std::string>(export_keys::COORDINATES_NAME, request.coordinatesOut->path());
    }
    if (request.placed != nullptr)
      parameters.set<std::vector<bool>>(export_keys::PLACED, *request.placed);
    if (request.exactCoordinates)
      parameters.set<dimacs::SharedExactCoordinates>(export_keys::EXACT_COORDINATES,
                                                     request.exactCoordinates);
    parameters.set<unsigned long long>(export_keys::ROUNDED_COORDINATES,
                                       request.roundedCoordinates);
    if (!request.comments.empty())
      parameters.set(export_keys::COMMENTS, request.comments);
    if (!request.coordinateComments.empty())
      parameters.set(export_keys::COORDINATE_COMMENTS, request.coordinateComments);
    for (const std::string& flag : request.flags)
      parameters.set<bool>(flag, true);
    for (const auto& [key, value] : request.texts)
      parameters.set<std::string>(key, value);
    if (request.problem != nullptr)
      dimacs::storeProblem(parameters, *request.problem);

    HostProgress progress(request.progressBar);
    ovn::AlgorithmContext context(target, &parameters, &progress);
    std::unique_ptr<ovn::ExportModule> plugin = exportPlugin(request.plugin, &context);
    if (!plugin) {
      error = "no export plug-in named \"" + request.plugin + "\"";
      return false;
    }

    const GraphDescriptor fd(graphOut);
    if (fd.fd < 0) {
      error = "cannot write " + graphOut.name() + ": " + std::strerror(errno);
      return false;
    }
    const dimacs::Compression compression = graphOut.isStandardOutput()
                                                ? dimacs::Compression::NONE
                                                : dimacs::compressionForName(graphOut.path());
    dimacs::ByteSink sink;
    sink.open(fd.fd, compression, request.threads, graphOut.name());
    // The file is synced before it replaces its target: the disk may as well
    // start on it while the rest is made.
    if (graphOut.replacesTarget())
      sink.writeBackAsWritten();
    bool written = false;
    {
      dimacs::SinkStreamBuf buffer(sink);
      std::ostream os(&buffer);
      // What the plug-in writes on standard output must not mix with the
      // graph when that goes there too.
      StdoutCapture capture;
      if (!capture.start(error))
        return false;
      std::ostringstream warningStream, errorStream;
      ovn::setWarningOutput(&warningStream);
      ovn::setErrorOutput(&errorStream);
      try {
        written = plugin->exportGraph(os);
        os.flush();
      } catch (...) {
        ovn::setWarningOutput(nullptr);
        ovn::setErrorOutput(nullptr);
        capture.stop();
        progress.clearLine();
        throw;
      }
      ovn::setWarningOutput(nullptr);
      ovn::setErrorOutput(nullptr);
      capture.stop();
      progress.clearLine();
      capture.forwardTo(standardError());
      // A plug-in that reports its warnings wrote the same texts on the stream.
      if (!parameters.get<std::vector<std::string>>(export_keys::WARNINGS, messages.warnings))
        messages.passedOn = warningStream.str();
      messages.passedOn += errorStream.str();
      written = written && !os.bad();
    }
    const bool finished = sink.finish();
    if (sink.failed() || !finished) {
      error = "cannot write " + graphOut.name() + ": " + sink.error();
      return false;
    }
    if (!written) {
      error = progress.error().empty()
                  ? "the export to " + graphOut.name() + " failed without giving a reason"
                  : progress.error();
      return false;
    }
    if (pluginCleaning) {
      const CleaningCounts counts = cleanedCounts(parameters);
      summary.droppedSelfLoops = counts.selfLoops;
      summary.droppedParallelArcs = counts.parallelArcs;
    }
    summary.graphFile =
        ExportedFile{graphOut.path(), dimacs::compressionName(compression), sink.bytesOut()};
    if (request.coordinatesOut != nullptr) {
      const OutputFile& co = *request.coordinatesOut;
      summary.coordinatesFile =
          ExportedFile{co.path(), dimacs::compressionName(dimacs::compressionForName(co.path())),
                       regularFileSize(co.fd())};
    }
    return true;
  } catch (const std::bad_alloc&) {
    error = "out of memory while exporting to " + graphOut.name();
  } catch (const std::exception& e) {
    error = "the export to " + graphOut.name() + " stopped on an exception: " + e.what();
  }
  return false;
}

} // namespace orvane::host
