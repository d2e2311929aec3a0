// The run of orvane-import: the checks, the import through its plug-in, and
// the outputs, each a step that returns what the next ones need.

#include "Run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <dimacs/ImportReport.h>
#include <dimacs/ThreadsParameter.h>

#include <orvane/DataSet.h>
#include <orvane/ExportModule.h>
#include <orvane/Graph.h>
#include <orvane/ImportModule.h>
#include <orvane/LayoutProperty.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginLister.h>
#include <orvane/PluginLoader.h>
#include <orvane/Streams.h>

#include "Check.h"
#include "Console.h"
#include "Dump.h"
#include "Export.h"
#include "ExportFormats.h"
#include "GraphHead.h"
#include "GraphValues.h"
#include "Hints.h"
#include "KindConversion.h"
#include "KindDump.h"
#include "KindFigures.h"
#include "NetworkRender.h"
#include "OutputCapture.h"
#include "OutputFile.h"
#include "PluginInfo.h"
#include "ProgressBar.h"
#include "Provenance.h"
#include "Queries.h"
#include "Summary.h"

namespace host = orvane::host;

namespace orvane::host {

namespace {

const char USAGE[] = "usage: orvane-import [options] GRAPH.gr (--help lists the options)";

} // namespace

int usageError(const std::string& reason) {
  host::message(reason + "\n" + USAGE);
  return EXIT_USAGE;
}

int failure(const std::string& reason) {
  host::message(reason);
  return EXIT_FAILED;
}

namespace {

void warn(const std::string& text) {
  host::message("warning: " + text);
}

// Size of a regular file, 0 for anything else.
std::uint64_t regularFileBytes(const std::string& path) {
  struct stat st;
  if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return static_cast<std::uint64_t>(st.st_size);
  return 0;
}

host::InputFile examine(const std::string& path) {
  host::InputFile file;
  file.path = path;
  file.bytes = regularFileBytes(path);
  return file;
}

// Lines written on the framework's warning stream, shown as the host's own
// messages: "Warning: " from the core becomes "warning: ".
void showWarningStream(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty())
      continue;
    if (line.compare(0, 9, "Warning: ") == 0)
      line = "warning: " + line.substr(9);
    host::message(line);
  }
}

// Loads the plug-ins, writing the loader's complaints on standard error.
// False when the folder itself cannot be read (the reason is in error).
bool loadPlugins(const std::string& folder, std::string& error) {
  std::ostringstream complaints;
  ovn::setWarningOutput(&complaints);
  std::vector<ovn::PluginLoadError> errors;
  const bool ok = ovn::PluginLibraryLoader::loadPlugins(folder, errors);
  ovn::setWarningOutput(nullptr);
  if (!ok) {
    error = "cannot load plug-ins from " + folder + ": " +
            (errors.empty() ? std::string("unreadable folder") : errors.front().message);
    return false;
  }
  showWarningStream(complaints.str());
  return true;
}

// The plug-in's warnings as its report gives them, on standard error: each
// text as the plug-in wrote it, then how many it counted but did not keep.
void showWarnings(const dimacs::ReadRecords& read) {
  std::string batch;
  for (const dimacs::ImportWarning& w : read.warnings) {
    batch += w.text;
    batch += '\n';
    if (batch.size() >= (std::size_t(1) << 16)) {
      host::standardError().write(batch);
      batch.clear();
    }
  }
  host::standardError().write(batch);
  const unsigned long long count = read.warningCount.value_or(0);
  const unsigned long long kept = std::min<unsigned long long>(read.warnings.size(), count);
  const unsigned long long rest = count - kept;
  if (kept == 0 && rest > 0)
    host::message(std::to_string(rest) + (rest == 1 ? " warning" : " warnings") +
                  " not shown: the plug-in kept none of their texts");
  else if (rest > 0)
    host::message(std::to_string(rest) + (rest == 1 ? " more warning" : " more warnings") +
                  " not shown: the plug-in kept the first " + std::to_string(kept) + " of " +
                  std::to_string(count));
}

// What a plug-in without a report of its warnings wrote, passed on as it is.
void forwardOutput(const host::StdoutCapture& capture) {
  capture.forwardTo(host::standardError());
  if (capture.lostBytes() > 0)
    warn("the last " + std::to_string(capture.lostBytes()) + " of the " +
         std::to_string(capture.bytes()) +
         " bytes the plug-in wrote are lost: " + capture.lossReason());
}

// One of the files a run names, for the collision check.
struct NamedFile {
  std::string what; // how messages name it
  host::FileIdentity identity;
};

// Refuses two of the inputs, the outputs and standard output that are one file.
std::optional<std::string> findCollision(const Options& options) {
  if (options.graphPath == "-" && options.coordinatesPath == "-")
    return std::string("standard input given as both the graph and the coordinate file");
  std::vector<NamedFile> files;
  const auto input = [&files](const std::string& path, const char* role) {
    if (path.empty())
      return;
    if (path == "-")
      files.push_back({"standard input", host::identifyDescriptor(0)});
    else
      files.push_back({std::string(role) + " " + path, host::identifyPath(path)});
  };
  input(options.graphPath, "the graph file");
  input(options.coordinatesPath, "the coordinate file");
  std::string onStdout; // the output option writing to standard output
  for (const auto& [path, option] :
       {std::pair<const std::string&, const char*>{options.jsonPath, "--json"},
        {options.dumpPath, "--dump"},
        {options.renderPath, "--render"},
        {options.exportPath, "--export"},
        {options.exportCoordinatesPath, "--export-coordinates"}}) {
    if (path.empty())
      continue;
    if (path == "-") {
      if (!onStdout.empty())
        return onStdout + " - and " + option + " - both write to standard output";
      onStdout = option;
      files.push_back(
          {std::string("standard output (") + option + " -)", host::identifyDescriptor(1)});
    } else {
      files.push_back({"the output " + path + " of " + option, host::identifyPath(path)});
    }
  }
  if (onStdout.empty())
    files.push_back({"standard output", host::identifyDescriptor(1)});
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j)
      if (files[i].identity.sameFileAs(files[j].identity))
        return files[i].what + " and " + files[j].what + " are the same file";
  return std::nullopt;
}

// Boolean parameters of the export plug-in: what it may leave out rather than fail on.
const char EXPORT_DROP_LABELS[] = "export::drop_labels";
const char EXPORT_DROP_Z[] = "export::drop_z";

// Whether name is a loaded export plug-in.
bool isExportPlugin(const std::string& name) {
  return ovn::PluginLister::pluginExists(name, ovn::EXPORT_CATEGORY);
}

// The plug-in's error text folded to one line, for a message.
std::string oneLine(const std::string& text) {
  std::string line;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part);) {
    const std::size_t first = part.find_first_not_of(' ');
    if (first == std::string::npos)
      continue;
    if (!line.empty())
      line += ' ';
    line += part.substr(first);
  }
  return line;
}

bool quietHints = false; // -q silences the hints with the summary

// Advice beside a message, not a warning: -q leaves it out.
void hint(const std::string& text) {
  if (!quietHints)
    host::message("hint: " + text);
}

// A regular file at a path as it stood: which file it is and its size.
struct PathState {
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t bytes = 0;
};

PathState pathState(const std::string& path) {
  struct stat st;
  PathState state;
  if (!path.empty() && path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    state.regular = true;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.bytes = static_cast<std::uint64_t>(st.st_size);
  }
  return state;
}

// The input files' paths before the import and after it.
struct InputStates {
  PathState graphBefore, graphAfter, coordinatesBefore, coordinatesAfter;
};

// A gzip file read on one thread where more were there to read it: one
// stream cannot be cut; members that record their size can.
constexpr std::uint64_t ONE_STREAM_HINT_BYTES = std::uint64_t(64) << 20;

// Whether the gzip file at path starts with a member that records its size
// (the subfield BC, first in its extra field), as the reader splits them.
bool gzipMembersRecordSize(const std::string& path) {
  unsigned char p[18] = {};
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false; // a stream is not opened a second time
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  const ssize_t got = ::pread(fd, p, sizeof p, 0);
  ::close(fd);
  return got == static_cast<ssize_t>(sizeof p) && p[0] == 0x1f && p[1] == 0x8b && p[2] == 8 &&
         (p[3] & 4) != 0 && p[12] == 'B' && p[13] == 'C' && p[14] == 2 && p[15] == 0;
}

void hintOneStream(const host::RunReport& report, const Options& options,
                   const InputStates& states) {
  if (options.threads < 2)
    return;
  const std::pair<const host::InputFile*, const PathState*> files[] = {
      {&report.graphFile, &states.graphBefore},
      {report.coordinatesFile ? &*report.coordinatesFile : nullptr, &states.coordinatesBefore}};
  for (const auto& [file, state] : files)
    if (file != nullptr && file->compression == "gzip" && state->bytes > ONE_STREAM_HINT_BYTES &&
        !gzipMembersRecordSize(file->path)) {
      hint(file->path + " is one gzip stream, read on one thread; bgzip or --export FILE.gz "
                        "(members that record their size) read on every core");
      return;
    }
}

// Flags what looks wrong with the files that were read; each becomes a warning.
std::vector<std::string> fileWarnings(const host::RunReport& report, const Options& options,
                                      const InputStates& states) {
  std::vector<std::string> warnings;
  const dimacs::ReadRecords& read = report.read;
  // A file of carriage returns alone was read as one line: that, not its
  // counts, is what to say. Only a file whose counts are off is looked at again.
  const bool countsOff =
      !read.problemLine.value_or(true) ||
      (read.declaredArcs && *read.declaredArcs >= 0 &&
       read.arcs.value_or(report.figures.edges) != static_cast<std::uint64_t>(*read.declaredArcs));
  const bool carriageReturnsOnly =
      report.ok && countsOff && host::lookAtFile(options.graphPath).carriageReturnsOnly;
  if (carriageReturnsOnly)
    warnings.push_back(options.graphPath +
                       ": its lines end in carriage returns alone, which end no line here: the "
                       "file was read as one line (tr '\\r' '\\n' converts it)");
  // A failed import has its own error to show; these doubts are for one that succeeded.
  if (report.ok && read.problemLine.has_value() && !*read.problemLine && !carriageReturnsOnly)
    warnings.push_back(options.graphPath +
                       ": no problem line: is this a DIMACS shortest-path file?");
  std::uint64_t arcs = read.arcs.value_or(report.figures.edges);
  // Arcs read from a coordinate file are told apart (the plug-in counts them
  // apart), and the graph file held to its own count.
  if (report.ok && report.coordinatesFile && read.declaredArcs &&
      arcs != static_cast<std::uint64_t>(*read.declaredArcs))
    if (const std::optional<unsigned long long> extra = read.coordinateArcs;
        extra && *extra > 0 && *extra <= arcs) {
      warnings.push_back(options.coordinatesPath + ": " + std::to_string(*extra) +
                         (*extra == 1 ? " arc line in the coordinate file was read as an edge"
                                      : " arc lines in the coordinate file were read as edges"));
      arcs -= *extra;
    }
  // The import of the other kinds warns of a count mismatch itself.
  if (report.ok && !report.kind && read.declaredArcs && *read.declaredArcs >= 0 &&
      arcs != static_cast<std::uint64_t>(*read.declaredArcs) && !carriageReturnsOnly) {
    const bool fewer = arcs < static_cast<std::uint64_t>(*read.declaredArcs);
    // Without a problem line nothing was declared (the count stays 0).
    if (read.problemLine.value_or(true))
      warnings.push_back(options.graphPath + ": " + std::to_string(arcs) +
                         " arcs read where the problem line declares " +
                         std::to_string(*read.declaredArcs) +
                         (fewer ? ": the file may be cut short" : ""));
  }
  // A file renamed over the path was not the one read: its size says nothing
  // of what was read, which the plug-in's report says of the file it opened.
  const auto changed = [&](const std::string& path, const PathState& before,
                           const PathState& after) {
    if (before.regular && after.regular &&
        (before.device != after.device || before.inode != after.inode)) {
      warnings.push_back(path + ": it was replaced while it was read");
      return true;
    }
    if (before.regular && after.regular && before.bytes != after.bytes) {
      warnings.push_back(path + ": its size changed while it was read, from " +
                         std::to_string(before.bytes) + " to " + std::to_string(after.bytes) +
                         " bytes");
      return true;
    }
    return false;
  };
  bool seen = changed(options.graphPath, states.graphBefore, states.graphAfter);
  if (report.coordinatesFile)
    seen =
        changed(options.coordinatesPath, states.coordinatesBefore, states.coordinatesAfter) || seen;
  if (!seen && read.sizeChanged.value_or(false))
    warnings.push_back(options.graphPath +
                       (report.coordinatesFile ? " or its coordinate file" : "") +
                       ": a file changed size while it was read");
  return warnings;
}

// An output to write after the import: opened before it, committed at the end.
struct Outputs {
  host::OutputFile json, dump, render, exportGraph, exportCoordinates;
  bool anyOnStdout() const {
    return json.isStandardOutput() || dump.isStandardOutput() || render.isStandardOutput() ||
           exportGraph.isStandardOutput();
  }
};

bool openOutputs(const Options& options, Outputs& outputs, std::string& error) {
  return (options.jsonPath.empty() || outputs.json.open(options.jsonPath, error)) &&
         (options.dumpPath.empty() || outputs.dump.open(options.dumpPath, error)) &&
         (options.renderPath.empty() || outputs.render.open(options.renderPath, error)) &&
         (options.exportPath.empty() || outputs.exportGraph.open(options.exportPath, error)) &&
         (options.exportCoordinatesPath.empty() ||
          outputs.exportCoordinates.open(options.exportCoordinatesPath, error));
}

// Says why an output failed, but for standard output whose reader is gone
// when the process is to end by SIGPIPE for it (settleStandardOutput).
void sayOutputFailed(const host::OutputFile& out, const std::string& error) {
  if (out.isStandardOutput() && host::closedPipeEndsProcess() && host::readerGone(1))
    host::standardOutput().setFailed(EPIPE);
  else
    host::message(error);
}

// The error of a write to an output; standard output also records it.
std::string writeError(const host::OutputFile& out, int number) {
  if (out.isStandardOutput())
    host::standardOutput().setFailed(number);
  return "cannot write " + out.name() + ": " + std::strerror(number);
}

// Writes one output through fill; false with the reason when it fails.
template <typename Fill>
bool writeOutput(host::OutputFile& out, std::string& error, const Fill& fill) {
  try {
    host::FdWriter writer(out.fd());
    fill(writer);
    if (!writer.flush()) {
      error = writeError(out, writer.error());
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    error = "out of memory while writing " + out.name();
  } catch (const std::exception& e) {
    error = "cannot write " + out.name() + ": " + e.what();
  }
  return false;
}

bool writeJson(host::OutputFile& out, const host::RunReport& report, std::string& error) {
  return writeOutput(out, error, [&report](host::FdWriter& writer) {
    writer.put(host::reportJson(report).dump(2) + "\n");
  });
}

// A flow or assignment problem is dumped with its kind's own columns.
bool writeDump(host::OutputFile& out, const ovn::Graph& graph, const dimacs::ReadRecords& read,
               std::string& error) {
  return writeOutput(out, error, [&graph, &read](host::FdWriter& writer) {
    if (host::hasKindDump(read))
      host::writeKindDump(graph, read, writer);
    else
      host::writeDump(graph, writer);
  });
}

// The name of the graph file in messages.
std::string graphName(const Options& options) {
  return options.graphPath == "-" ? std::string("standard input") : options.graphPath;
}

// Chooses the import by the problem line of the graph file, unless --plugin
// did, and the export by the import's name, unless --export-plugin did. A
// usage error or a failure ends the run with its status; else -1.
int choosePlugins(Options& options, host::GraphHead& head) {
  if (!options.pluginGiven) {
    head = host::peekGraphHead(options.graphPath, options.threads);
    if (!head.kind.empty()) {
      const std::string what = graphName(options) + " is a " + host::kindTitle(head.kind) +
                               " file (p " + head.kind + ")";
      if (!options.coordinatesPath.empty())
        return usageError("--coordinates: " + what +
                          ", which takes no coordinate file (only a shortest-path file does)");
      if (!ovn::PluginLister::pluginExists(PROBLEMS_PLUGIN, ovn::IMPORT_CATEGORY))
        return failure(what + ", and no import plug-in \"" + PROBLEMS_PLUGIN + "\" in " +
                       options.pluginDir + " reads it (--plugin names another)");
      options.plugin = PROBLEMS_PLUGIN;
    }
  } else if (options.plugin == PROBLEMS_PLUGIN && !options.coordinatesPath.empty()) {
    return usageError(std::string("--coordinates: the import \"") + PROBLEMS_PLUGIN +
                      "\" reads no coordinate file");
  }
  // The export of the import's name writes what it read; a foreign import's
  // graph goes to the shortest-path export as before.
  if (!options.exportPluginGiven)
    options.exportPlugin = isExportPlugin(options.plugin) || options.plugin == PROBLEMS_PLUGIN
                               ? options.plugin
                               : DEFAULT_PLUGIN;
  // --export-kind chooses between the two exports of this format.
  if (!options.exportPluginGiven && !options.exportKindText.empty())
    options.exportPlugin = options.exportKindText == "sp" ? DEFAULT_PLUGIN : PROBLEMS_PLUGIN;
  return -1;
}

host::QueryRequest queryRequest(const Options& o) {
  host::QueryRequest r;
  r.graphPath = o.graphPath;
  r.queriesPath = o.queriesPath;
  r.answersPath = o.answersPath;
  r.timingsPath = o.timingsPath;
  r.makePath = o.makeQueriesPath;
  r.countText = o.countText;
  r.seedText = o.seedText;
  r.threads = o.threads;
  r.quiet = o.quiet;
  return r;
}

// The format options of the command line.
host::FormatOptions formatOptions(const Options& options) {
  host::FormatOptions format;
  format.value = options.exportValue;
  format.undirected = options.undirectedText;
  format.dropValues = options.dropValues;
  format.sourceFile = options.graphPath;
  return format;
}

// The export of --export's suffix, unless --export-plugin named one or the
// output is standard output; a suffix no export writes ends the run (status 2).
int chooseExportFormat(Options& options) {
  if (options.exportPath.empty())
    return -1;
  bool dimacs = true;
  if (!options.exportPluginGiven && options.exportPath != "-") {
    std::string error;
    const std::optional<host::ExportFormat> format = host::exportForName(options.exportPath, error);
    if (!format)
      return usageError(error);
    if (!format->plugin.empty())
      options.exportPlugin = format->plugin;
    dimacs = format->plugin.empty();
  } else {
    dimacs = options.exportPlugin == DEFAULT_PLUGIN || options.exportPlugin == PROBLEMS_PLUGIN;
  }
  if (const auto misuse =
          host::formatOptionMisuse(formatOptions(options), dimacs,
                                   !options.exportCoordinatesPath.empty(), options.exportPlugin))
    return usageError(*misuse);
  return -1;
}

// The checks before any file is read, and the runs that need no graph
// (--compare-answers, --list-plugins): a usage error, a failure or such a
// run ends the program with its status; else -1, with the plug-ins chosen
// and head holding what the look at the graph file found.
int prepare(Options& options, host::GraphHead& head) {
  std::string error;
  if (!options.compareAnswersPath.empty()) {
    if (options.graphPath.empty())
      return usageError("--compare-answers A.chk needs a second answer file B.chk");
    return host::compareAnswerFiles(options.compareAnswersPath, options.graphPath, options.quiet);
  }
  if (const std::optional<std::string> why = host::queryUsageError(queryRequest(options)))
    return usageError(*why);
  if (!loadPlugins(options.pluginDir, error))
    return usageError(error);
  if (options.listPlugins) {
    if (ovn::PluginLister::registeredCount() == 0)
      return failure("no plug-ins loaded from " + options.pluginDir);
    std::ostringstream list;
    host::writePluginList(list);
    host::standardOutput().write(list.str());
    return host::settleStandardOutput(EXIT_OK);
  }
  if (options.graphPath.empty())
    return usageError("a graph file is required");
  if (const int status = choosePlugins(options, head); status >= 0)
    return status;
  if (!ovn::PluginLister::pluginExists(options.plugin))
    return usageError("no plug-in named \"" + options.plugin + "\" in " + options.pluginDir);
  if (!options.renderPath.empty() && options.renderPath != "-" &&
      !orvane::host::hasPngExtension(options.renderPath))
    return usageError("--render writes PNG pictures: " + options.renderPath +
                      " does not end in .png");
  if (options.renderPath == "-" && ::isatty(1) == 1)
    return usageError("--render - would send a PNG picture to the terminal");
  if (const int status = chooseExportFormat(options); status >= 0)
    return status;
  // The kind options choose between the DIMACS exports; another format has its own.
  if (!options.exportKindText.empty() && options.exportPlugin != DEFAULT_PLUGIN &&
      options.exportPlugin != PROBLEMS_PLUGIN)
    return usageError(std::string(!options.weightFromText.empty() ? "--weight-from"
                                  : !options.sourceText.empty()   ? "--source"
                                  : !options.sinkText.empty()     ? "--sink"
                                                                  : "--export-kind") +
                      " chooses a DIMACS kind, not a file of the export \"" + options.exportPlugin +
                      "\" (--export-value chooses its arc value)");
  if (!options.exportPath.empty() && !isExportPlugin(options.exportPlugin))
    return usageError("no export plug-in named \"" + options.exportPlugin + "\" in " +
                      options.pluginDir);
  if (const std::optional<std::string> collision = findCollision(options))
    return usageError(*collision);
  return -1;
}

// What an import left for the outputs: the graph, the report, and what the
// export needs of the files read.
struct ImportOutcome {
  /// >= 0: the run ends with this status, before the import or any output.
  int endStatus = -1;
  std::unique_ptr<ovn::Graph> graph;
  host::RunReport report;
  InputStates states;
  /// The coordinates as the files hold them, when the export asked for them.
  dimacs::SharedExactCoordinates exactCoordinates;
  /// The sources' head comments, which the export writes again.
  std::vector<std::string> comments, coordinateComments;
  /// For a plug-in that does not say which nodes got a coordinate line:
  /// those away from the layout's default (see takeFigures).
  std::vector<bool> placedByPosition;

  /// Which nodes got a coordinate line, by node id.
  const std::vector<bool>& placed() const {
    return report.read.placed ? *report.read.placed : placedByPosition;
  }
};

// A failure of the import itself: the reason, with the hints that may
// explain it, unless the rejected line was shown already.
void sayImportFailed(const Options& options, host::RunReport& report, bool rejectionShown) {
  if (report.error.empty())
    report.error = "the import failed without giving a reason";
  // A file that could not be opened or read is named with the reason
  // alone; the framework's text for it stays in the JSON.
  const dimacs::ReadRecords& read = report.read;
  const bool fileNamed =
      read.errorIsReadFailure && !read.errorFile.empty() && !read.errorReason.empty();
  // Files given the wrong way round: a query or coordinate file read as the graph.
  const std::optional<std::string> queryHint =
      read.errorFile == options.graphPath ? host::queryFileHint(options.graphPath) : std::nullopt;
  if (queryHint)
    hint(*queryHint);
  else if (read.errorFile == options.graphPath && read.errorLine > 0 &&
           read.errorReason.find("'aux'") != std::string::npos)
    hint(options.graphPath + " looks like a coordinate file (p aux sp co); give the graph "
                             "file first and the coordinates with -c");
  if (!quietHints)
    if (const std::string zero = host::zeroBasedHint(options.graphPath, read);
        !zero.empty() && !options.zeroBased)
      hint(zero);
  if (!rejectionShown && fileNamed)
    host::message((read.errorFile == "-" ? std::string("standard input") : read.errorFile) + ": " +
                  read.errorReason);
  else if (!rejectionShown)
    host::message(oneLine(report.error));
}

// Runs the import plug-in on the files of options, and shows what it said:
// its warnings, what it wrote on the framework's streams, its failure.
ImportOutcome importStep(const Options& options, host::GraphHead& head) {
  ImportOutcome outcome;
  host::RunReport& report = outcome.report;
  std::string error;
  report.plugin = options.plugin;
  report.graphFile = examine(options.graphPath);
  if (!options.coordinatesPath.empty())
    report.coordinatesFile = examine(options.coordinatesPath);
  InputStates& states = outcome.states;
  states.graphBefore = pathState(options.graphPath);
  states.coordinatesBefore = pathState(options.coordinatesPath);

  outcome.graph.reset(ovn::newGraph());
  ovn::Graph* const graph = outcome.graph.get();
  ovn::DataSet parameters;
  parameters.set<std::string>("file::filename", options.graphPath);
  if (!options.coordinatesPath.empty())
    parameters.set<std::string>("file::coordinates", options.coordinatesPath);
  if (options.zeroBased)
    parameters.set<bool>("file::zero_based", true);
  parameters.set<unsigned int>(dimacs::keys::IMPORT_THREADS, options.threads);
  // An export writes the coordinates as the files hold them, not as the layout rounded them.
  if (!options.exportPath.empty())
    parameters.set<bool>("file::exact_coordinates", true);
  if (!options.exportPath.empty() && !options.dropComments) {
    outcome.comments = host::headComments(options.graphPath, head.streamHead);
    if (!options.exportCoordinatesPath.empty())
      outcome.coordinateComments = host::headComments(options.coordinatesPath);
  }
  host::HostProgress progress(!options.quiet && ::isatty(2));
  ovn::AlgorithmContext context(graph, &parameters, &progress);
  std::unique_ptr<ovn::Plugin> plugin(ovn::PluginLister::getPluginObject(options.plugin, &context));
  ovn::ImportModule* import = dynamic_cast<ovn::ImportModule*>(plugin.get());
  if (import == nullptr) {
    outcome.endStatus =
        usageError("plug-in \"" + options.plugin + "\" is not an import (its category is " +
                   (plugin ? plugin->category() : std::string("unknown")) + ")");
    return outcome;
  }

  // What the plug-in writes on standard output must not mix with this
  // program's own output: it is kept until the import is over.
  host::StdoutCapture capture;
  if (!capture.start(error)) {
    outcome.endStatus = failure(error);
    return outcome;
  }
  // The framework's streams are shown as this program's messages once the import is over.
  std::ostringstream warningStream, errorStream;
  ovn::setWarningOutput(&warningStream);
  ovn::setErrorOutput(&errorStream);
  // A pipe on standard input gave up its head to the look at the problem
  // line: the import reads it back from a pipe that replays those bytes and
  // then copies the rest as it comes, so that nothing read is lost.
  host::InputRelay relay;
  if (!head.streamHead.empty() && !relay.start(std::move(head.streamHead), error)) {
    ovn::setWarningOutput(nullptr);
    ovn::setErrorOutput(nullptr);
    capture.stop();
    outcome.endStatus = failure(error);
    return outcome;
  }
  const auto started = std::chrono::steady_clock::now();
  try {
    report.ok = import->importGraph();
    report.error = progress.error();
  } catch (const std::bad_alloc&) {
    report.ok = false;
    report.error = "out of memory while importing " + options.graphPath + " (after " +
                   std::to_string(graph->nodeCount()) + " nodes and " +
                   std::to_string(graph->edgeCount()) + " edges)";
  } catch (const std::length_error&) {
    report.ok = false;
    report.error = "the graph of " + options.graphPath + " is too large to hold in memory";
  } catch (const std::exception& e) {
    report.ok = false;
    report.error = std::string("the import stopped on an exception: ") + e.what();
  }
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  relay.stop();
  states.graphAfter = pathState(options.graphPath);
  states.coordinatesAfter = pathState(options.coordinatesPath);
  ovn::setWarningOutput(nullptr);
  ovn::setErrorOutput(nullptr);
  capture.stop();
  progress.clearLine();
  plugin.reset();
  report.read = dimacs::loadReport(parameters);
  parameters.get(dimacs::keys::EXACT_COORDINATES, outcome.exactCoordinates);
  report.threads =
      report.read.threads ? static_cast<unsigned int>(*report.read.threads) : options.threads;
  const auto readAs = [](host::InputFile& file, const std::optional<std::string>& compression,
                         const std::optional<unsigned long long>& bytes) {
    file.compression = compression.value_or("");
    if (bytes)
      file.decompressedBytes = *bytes;
    // A plain stream has no size to look at before: what the plug-in read stands for it.
    if (file.bytes == 0 && bytes && file.compression == "none")
      file.bytes = *bytes;
  };
  readAs(report.graphFile, report.read.graphCompression, report.read.graphBytes);
  if (report.coordinatesFile)
    readAs(*report.coordinatesFile, report.read.coordinateCompression, report.read.coordinateBytes);
  // A plug-in that reports its warnings has them shown from the report; what
  // another one wrote is passed on as it is, and not counted.
  if (report.read.warningCount) {
    showWarnings(report.read);
    report.warnings = *report.read.warningCount;
    // Up to 64 MiB of texts, needed no more.
    std::vector<dimacs::ImportWarning>().swap(report.read.warnings);
  } else {
    forwardOutput(capture);
  }

  // The framework's streams are passed on, not counted: the warning stream
  // carries the rejected line as FILE:LINE: reason, the error stream the
  // storage's consistency reports. The warnings are those of the report.
  const std::string streamText = warningStream.str();
  showWarningStream(streamText);
  const bool rejectionShown = !report.read.errorFile.empty() && !streamText.empty();
  showWarningStream(errorStream.str());
  if (!report.ok)
    sayImportFailed(options, report, rejectionShown);
  return outcome;
}

// The figures of what was read, and the doubts about the files read (each a
// warning), with the hints that go with them.
void takeFigures(const Options& options, ImportOutcome& outcome) {
  host::RunReport& report = outcome.report;
  const ovn::Graph& graph = *outcome.graph;
  // Which nodes got a coordinate line: as the plug-in says, or for one that
  // does not say, those away from the layout's default.
  if (!report.read.placed)
    outcome.placedByPosition = host::GraphValues(graph).placedByPosition();
  // The weights' and the positions' figures read every value (some 50 ms for
  // the 58 M arcs of a country): only for the summary and the JSON report.
  if ((report.ok && !options.quiet) || !options.jsonPath.empty()) {
    report.figures = host::computeFigures(graph, outcome.placed(), options.threads);
  } else {
    report.figures.nodes = graph.nodeCount();
    report.figures.edges = graph.edgeCount();
  }
  report.kind = host::computeKindFigures(graph, report.read, options.threads);
  report.fileWarnings = fileWarnings(report, options, outcome.states);
  if (report.ok && !quietHints && !options.coordinatesPath.empty())
    if (const std::optional<std::string> query =
            host::queryFileKind(host::lookAtFile(options.coordinatesPath).problemLine))
      hint(options.coordinatesPath + " is " + host::queryFileTitle(*query) +
           ", not a coordinate file: its lines placed no node; give the queries with --queries " +
           options.coordinatesPath);
  for (const std::string& w : report.fileWarnings)
    warn(w);
  hintOneStream(report, options, outcome.states);
}

// --check: the graph's figures, timed, into the report. A failed import
// leaves no graph to check: its check is null, not failed.
void checkStep(const Options& options, ImportOutcome& outcome) {
  host::RunReport& report = outcome.report;
  report.checkAsked = options.check;
  if (!options.check || !report.ok)
    return;
  const auto checkStarted = std::chrono::steady_clock::now();
  try {
    report.check = host::checkGraph(*outcome.graph, report.read,
                                    report.coordinatesFile ? &outcome.placed() : nullptr,
                                    report.kind ? &*report.kind : nullptr);
  } catch (const std::bad_alloc&) {
    warn("out of memory while checking the graph: no check");
  }
  report.checkSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - checkStarted).count();
}

// --render: the picture of the graph into out; false when none was written.
// A picture of a failed import would show an arbitrary part of the graph.
bool renderStep(const Options& options, ImportOutcome& outcome, host::OutputFile& out) {
  host::RunReport& report = outcome.report;
  std::string renderError;
  if (report.ok) {
    const ovn::LayoutProperty* layout =
        dynamic_cast<const ovn::LayoutProperty*>(outcome.graph->findProperty("viewLayout"));
    orvane::render::Result picture;
    if (layout != nullptr) {
      picture = orvane::render::renderToPng(*outcome.graph, *layout, &outcome.placed(), out.fd(),
                                            out.name(), options.renderSize, options.threads);
    } else {
      picture.status = orvane::render::Status::NO_COORDINATES;
      picture.message = "the graph has no \"viewLayout\" property to draw";
    }
    if (picture.status == orvane::render::Status::WRITTEN) {
      report.picture = host::Picture{options.renderPath, picture.width, picture.height};
      if (!picture.note.empty())
        hint(picture.note);
    } else
      renderError =
          picture.message.empty() ? "no picture written to " + out.name() : picture.message;
  } else {
    renderError = "no picture written to " + out.name() + ": the import failed";
  }
  if (renderError.empty())
    return true;
  out.abandon();
  if (report.ok)
    sayOutputFailed(out, renderError);
  if (report.ok && options.coordinatesPath.empty() && report.figures.placedNodes == 0)
    hint("--render draws the nodes at their coordinates: give the coordinate file with -c "
         "FILE.co");
  return false;
}

// --dump: every node and edge into out; false when it could not be written.
bool dumpStep(ImportOutcome& outcome, host::OutputFile& out) {
  std::string error;
  if (writeDump(out, *outcome.graph, outcome.report.read, error))
    return true;
  sayOutputFailed(out, error);
  out.abandon();
  return false;
}

// --export: the graph through the export plug-in, converted to another kind
// when asked (every value kept, or refused); false when nothing was written.
bool exportStep(const Options& options, ImportOutcome& outcome, Outputs& outputs) {
  host::RunReport& report = outcome.report;
  ovn::Graph& graph = *outcome.graph;
  if (report.ok) {
    std::string error;
    host::ExportRequest request;
    request.plugin = options.exportPlugin;
    request.graphOut = &outputs.exportGraph;
    request.coordinatesOut =
        options.exportCoordinatesPath.empty() ? nullptr : &outputs.exportCoordinates;
    request.placed = &outcome.placed();
    request.cleaning.dropSelfLoops = options.dropSelfLoops;
    request.cleaning.parallelArcs = options.parallelArcs;
    request.cleaning.undirected = report.kind && report.kind->undirected();
    if (options.dropLabels)
      request.flags.push_back(EXPORT_DROP_LABELS);
    if (options.dropZ)
      request.flags.push_back(EXPORT_DROP_Z);
    if (report.read.problemKind)
      request.problem = &report.read;
    if (options.exportPlugin != DEFAULT_PLUGIN && options.exportPlugin != PROBLEMS_PLUGIN)
      host::formatParameters(formatOptions(options), request.texts, request.flags);
    // A conversion to another kind keeps every value or is refused.
    dimacs::ReadRecords converted;
    const std::string from = options.plugin == DEFAULT_PLUGIN || options.plugin == PROBLEMS_PLUGIN
                                 ? report.read.problemKind.value_or("sp")
                                 : std::string();
    std::string to = options.exportKindText;
    if (to.empty())
      to = options.exportPlugin == DEFAULT_PLUGIN    ? "sp"
           : options.exportPlugin == PROBLEMS_PLUGIN ? report.read.problemKind.value_or("")
                                                     : "";
    std::optional<std::string> refusal;
    if (!from.empty() && !to.empty()) {
      host::KindChoice choice{to, options.weightFromText, std::nullopt, std::nullopt,
                              !options.exportCoordinatesPath.empty()};
      if (!options.sourceText.empty())
        choice.source = std::stoull(options.sourceText);
      if (!options.sinkText.empty())
        choice.sink = std::stoull(options.sinkText);
      refusal = host::conversionRefusal(from, to, choice, graph, report.read);
      if (!refusal) {
        if (!choice.weightFrom.empty())
          if (const std::optional<std::string> loss =
                  host::conversionLoss(from, to, graph, report.read)) {
            warn("the export leaves out " + *loss + ", which " +
                 (to == "sp" ? "a shortest-path file" : "the file") + " cannot hold");
            ++report.warnings;
          }
        host::applyConversion(from, to, choice, graph, report.read, converted);
        request.problem = to == "sp" ? nullptr : &converted;
      }
    }
    request.threads = options.threads;
    request.progressBar = !options.quiet && ::isatty(2);
    request.exactCoordinates = outcome.exactCoordinates;
    request.roundedCoordinates = report.read.roundedCoordinates.value_or(0);
    request.comments = std::move(outcome.comments);
    request.coordinateComments = std::move(outcome.coordinateComments);
    host::ExportSummary exported;
    host::ExportMessages messages;
    const bool written = !refusal && host::runExport(graph, request, exported, messages, error);
    if (refusal)
      error = *refusal;
    for (const std::string& w : messages.warnings)
      warn(w);
    report.warnings += messages.warnings.size();
    showWarningStream(messages.passedOn);
    if (written)
      report.exported = exported;
    else
      sayOutputFailed(outputs.exportGraph, host::withOptionNames(host::inOptionTerms(error)));
  }
  if (report.exported)
    return true;
  outputs.exportGraph.abandon();
  outputs.exportCoordinates.abandon();
  return false;
}

// --json: the report as one JSON object into out; false when it could not be written.
bool jsonStep(const host::RunReport& report, host::OutputFile& out) {
  std::string error;
  if (writeJson(out, report, error))
    return true;
  sayOutputFailed(out, error);
  out.abandon();
  return false;
}

// The summary, on standard error when standard output carries an output.
void summaryStep(const host::RunReport& report, bool machineOnStdout) {
  std::ostringstream summary;
  host::writeSummary(report, summary);
  (machineOnStdout ? host::standardError() : host::standardOutput()).write(summary.str());
}

// Everything is complete: only now do the files take the place of the old
// ones. False when one could not.
bool commitOutputs(Outputs& outputs) {
  bool ok = true;
  std::string error;
  for (host::OutputFile* out : {&outputs.exportGraph, &outputs.exportCoordinates, &outputs.render,
                                &outputs.dump, &outputs.json})
    if (!out->path().empty() && out->fd() >= 0 && !out->commit(error)) {
      host::message(error);
      ok = false;
    }
  return ok;
}

// The exit status of a run whose import gave report.
int endStatus(const Options& options, const host::RunReport& report, bool outputFailed) {
  int status = report.ok && !outputFailed ? EXIT_OK : EXIT_FAILED;
  if (options.strict && status == EXIT_OK) {
    if (const std::optional<std::string> why = host::strictFailure(report)) {
      host::message(*why);
      status = EXIT_FAILED;
    }
  }
  status = host::settleStandardOutput(status);
  if (host::standardError().failed())
    status = EXIT_FAILED;
  return status;
}

} // namespace

// The run: the checks, the import, then each output asked for, in turn.
int run(Options& options) {
  quietHints = options.quiet;
  host::GraphHead head;
  if (const int status = prepare(options, head); status >= 0)
    return status;
  Outputs outputs;
  if (std::string error; !openOutputs(options, outputs, error))
    return failure(error);
  const bool machineOnStdout = outputs.anyOnStdout();

  ImportOutcome outcome = importStep(options, head);
  if (outcome.endStatus >= 0)
    return outcome.endStatus;
  host::RunReport& report = outcome.report;
  takeFigures(options, outcome);
  checkStep(options, outcome);
  // After the check, which holds its own arrays for a while.
  report.peakMemoryBytes = host::peakMemoryBytes();

  bool outputFailed = false;
  if (report.ok && queryRequest(options).asked())
    outputFailed = host::runQueries(*outcome.graph, queryRequest(options)) != EXIT_OK;
  if (!options.renderPath.empty() && !renderStep(options, outcome, outputs.render))
    outputFailed = true;
  if (!options.dumpPath.empty() && !dumpStep(outcome, outputs.dump))
    outputFailed = true;
  if (!options.exportPath.empty() && !exportStep(options, outcome, outputs))
    outputFailed = true;
  if (!options.jsonPath.empty() && !jsonStep(report, outputs.json))
    outputFailed = true;
  if (report.ok && !options.quiet)
    summaryStep(report, machineOnStdout);
  if (!commitOutputs(outputs))
    outputFailed = true;
  return endStatus(options, report, outputFailed);
}

} // namespace orvane::host
