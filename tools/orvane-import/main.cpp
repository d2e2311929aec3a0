// orvane-import: loads the import plug-ins of a folder, runs one of them on a
// graph file and reports what it read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <dimacs/ImportReport.h>
#include <dimacs/Threads.h>
#include <dimacs/ThreadsParameter.h>

#include <orvane/DataSet.h>
#include <orvane/ExportModule.h>
#include <orvane/Graph.h>
#include <orvane/ImportModule.h>
#include <orvane/LayoutProperty.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginLister.h>
#include <orvane/PluginLoader.h>
#include <orvane/Release.h>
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
#include "PluginDir.h"
#include "PluginInfo.h"
#include "ProgressBar.h"
#include "Provenance.h"
#include "Queries.h"
#include "Summary.h"
#include "VersionNotice.h"

namespace host = orvane::host;

namespace {

const char PROGRAM[] = "orvane-import";
const char USAGE[] = "usage: orvane-import [options] GRAPH.gr (--help lists the options)";
const char DEFAULT_PLUGIN[] = "DIMACS (.gr .co)";
// The import of the other problem kinds, chosen by a file's problem line.
const char PROBLEMS_PLUGIN[] = "DIMACS problems (.max .min .asn .col)";
const char HELP_HEAD[] =
    "usage: orvane-import [options] GRAPH.gr\n"
    "       orvane-import [options] GRAPH.gr [-c CO] --export OUT.gr\n"
    "                     [--export-coordinates OUT.co]\n"
    "       orvane-import [options] GRAPH.gr --queries Q.ss|Q.p2p --answers OUT.chk\n"
    "                     [--timings OUT.res]\n"
    "       orvane-import [options] GRAPH.gr --make-queries OUT.ss|OUT.p2p --count K\n"
    "                     [--seed S]\n"
    "       orvane-import --compare-answers A.chk B.chk\n"
    "       orvane-import --list-plugins [--plugin-dir DIR]\n"
    "\n"
    "Imports a graph file through an Orvane import plug-in and reports what was read.\n"
    "GRAPH.gr is required; - reads standard input where the plug-in can.\n"
    "\n"
    "options:\n";
const char HELP_TAIL[] =
    "\n"
    "FILE - is standard output. A file output is written beside its target and\n"
    "renamed over it once complete: an existing file is replaced whole or not at all.\n"
    "An export is compressed as its name ends: .gz, .zst, .xz, .bz2; plain otherwise\n"
    "and on standard output. -- ends the options.\n";

enum ExitStatus { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

struct Options {
  // As given on the command line.
  std::string graphPath;
  std::string coordinatesPath;
  std::string plugin = DEFAULT_PLUGIN;
  std::string pluginDir;
  bool listPlugins = false;
  std::string jsonPath;
  std::string dumpPath;
  std::string renderPath;
  std::string sizeText;
  std::string exportPath;
  std::string exportCoordinatesPath;
  std::string exportPlugin = DEFAULT_PLUGIN;
  bool dropSelfLoops = false;
  std::string parallelArcsText;
  bool dropLabels = false;
  bool dropZ = false;
  std::string exportValue;
  std::string undirectedText;
  bool dropValues = false;
  bool dropComments = false;
  bool zeroBased = false;
  std::string exportKindText, weightFromText, sourceText, sinkText;
  bool check = false;
  bool strict = false;
  std::string threadsText;
  // The query options, handed to Queries.cpp.
  std::string queriesPath, answersPath, timingsPath, makeQueriesPath, countText, seedText;
  std::string compareAnswersPath;
  bool quiet = false;
  bool help = false;
  bool version = false;
  // Made of them.
  orvane::render::Size renderSize;
  host::ParallelArcs parallelArcs = host::ParallelArcs::KEEP_ALL;
  unsigned int threads = 1;       // what dimacs::chooseThreads gave
  bool pluginGiven = false;       // else the file's problem line chooses
  bool exportPluginGiven = false; // else the import's name does
};

// One option: how --help shows it and where the parser puts it.
struct OptionSpec {
  const char* shortName; // nullptr for none
  const char* longName;
  const char* valueName; // nullptr for a flag
  const char* help;      // wrapped to the width of the help; a line feed is a blank
  std::string Options::*value = nullptr;
  bool Options::*flag = nullptr;
  const char* needs = nullptr; // the long name of an option this one needs
};

// Every option, once: --help, the parser and the suggestions are made of it.
constexpr OptionSpec OPTIONS[] = {
    {"-c", "--coordinates", "FILE.co", "coordinate file (\"file::coordinates\")",
     &Options::coordinatesPath},
    {nullptr, "--zero-based", nullptr,
     "read a file whose node ids run from 0 (its id k is DIMACS id\nk+1 in an export)", nullptr,
     &Options::zeroBased},
    {nullptr, "--plugin", "NAME",
     "import plug-in to run (default: as the file's problem line says,\nthe problems import for "
     "p max, min, asn, edge and col, else\n\"DIMACS (.gr .co)\")",
     &Options::plugin},
    {nullptr, "--plugin-dir", "DIR",
     "folder to load plug-ins from (default: ../lib/orvane/plugins\nfrom the program's folder)",
     &Options::pluginDir},
    {nullptr, "--list-plugins", nullptr, "list the loaded plug-ins with their parameters and exit",
     nullptr, &Options::listPlugins},
    {nullptr, "--json", "FILE", "write the summary as one JSON object", &Options::jsonPath},
    {nullptr, "--dump", "FILE", "write every node and edge with its values", &Options::dumpPath},
    {nullptr, "--render", "FILE.png",
     "draw the graph from its coordinates after a successful import", &Options::renderPath},
    {nullptr, "--size", "WxH",
     "picture size for --render: WxH, W or xH (default 1600 on the\nlonger side, keeping the "
     "aspect ratio)",
     &Options::sizeText, nullptr, "--render"},
    {nullptr, "--export", "OUT.gr",
     "after a successful import, write the graph through the export\nplug-in (compressed as "
     "the name ends)",
     &Options::exportPath},
    {nullptr, "--export-coordinates", "OUT.co",
     "with --export, write the coordinates of the placed nodes too\n(needs -c)",
     &Options::exportCoordinatesPath, nullptr, "--export"},
    {nullptr, "--export-plugin", "NAME",
     "export plug-in to run (default: the one of the import's name,\nelse \"DIMACS (.gr .co)\")",
     &Options::exportPlugin, nullptr, "--export"},
    {nullptr, "--drop-self-loops", nullptr, "leave the self-loops out of the export", nullptr,
     &Options::dropSelfLoops, "--export"},
    {nullptr, "--parallel-arcs", "first|last|least",
     "export one arc of each set with the same source and target:\nthe first, the last, or the "
     "one of least weight (ties to the\nfirst)",
     &Options::parallelArcsText, nullptr, "--export"},
    {nullptr, "--drop-labels", nullptr,
     "export without the labels the graph file cannot carry\n(those with blanks)", nullptr,
     &Options::dropLabels, "--export"},
    {nullptr, "--drop-z", nullptr,
     "export the coordinates without their z, which the coordinate\nfile cannot carry", nullptr,
     &Options::dropZ, "--export"},
    {nullptr, "--export-value", "NAME",
     "the arc value an export of one value an arc writes (.mtx,\n.graph, .wel, .wsg, .edges): "
     "for a min-cost file lowerBound,\ncapacity or cost",
     &Options::exportValue, nullptr, "--export"},
    {nullptr, "--undirected", "smaller|larger|either",
     "make a directed graph undirected for .graph: an edge where an\narc goes either way, "
     "weighing the smaller, the larger or the\nearlier arc's weight",
     &Options::undirectedText, nullptr, "--export"},
    {nullptr, "--drop-values", nullptr,
     "export without the values the format cannot hold (node\nvalues, terminals, other arc "
     "values)",
     nullptr, &Options::dropValues, "--export"},
    {nullptr, "--export-kind", "KIND",
     "kind of file to export: sp, max, min, asn, edge or col\n(default: the kind read)",
     &Options::exportKindText, nullptr, "--export"},
    {nullptr, "--weight-from", "VALUE",
     "exporting another kind as shortest paths, the arc value to\nwrite as the weight: "
     "capacity, lowerBound or cost",
     &Options::weightFromText, nullptr, "--export"},
    {nullptr, "--source", "ID",
     "exporting a shortest-path file as max-flow, the DIMACS id\nof the source",
     &Options::sourceText, nullptr, "--export"},
    {nullptr, "--sink", "ID",
     "exporting a shortest-path file as max-flow, the DIMACS id\nof the sink", &Options::sinkText,
     nullptr, "--export"},
    {nullptr, "--drop-comments", nullptr,
     "export without the comment lines that head the files read\n(where they come from)", nullptr,
     &Options::dropComments, "--export"},
    {nullptr, "--check", nullptr,
     "report self-loops, parallel arcs, isolated nodes, strongly\nconnected components and "
     "weights, and whether the file passes",
     nullptr, &Options::check},
    {nullptr, "--queries", "Q.ss|Q.p2p",
     "after a successful import, answer the shortest-path queries of\nthis file (compressed or "
     "-) through the shortest-path plug-in",
     &Options::queriesPath},
    {nullptr, "--answers", "OUT.chk",
     "with --queries, write the answers: a checksum a source, a\ndistance a pair",
     &Options::answersPath, nullptr, "--queries"},
    {nullptr, "--timings", "OUT.res", "with --queries, write the mean time of a query",
     &Options::timingsPath, nullptr, "--queries"},
    {nullptr, "--make-queries", "OUT.ss|OUT.p2p",
     "after a successful import, write --count random queries for the\ngraph (the kind as "
     "the name ends)",
     &Options::makeQueriesPath},
    {nullptr, "--count", "K", "how many queries --make-queries writes", &Options::countText,
     nullptr, "--make-queries"},
    {nullptr, "--seed", "S",
     "the seed of --make-queries (default 0): the same seed, the same\nfile", &Options::seedText,
     nullptr, "--make-queries"},
    {nullptr, "--compare-answers", "A.chk",
     "compare the answer file A.chk with the file given as the operand\n(B.chk) and exit: 0 "
     "when they agree, 1 with the first difference",
     &Options::compareAnswersPath},
    {nullptr, "--strict", nullptr, "exit 1 on any warning and on a failed check", nullptr,
     &Options::strict},
    {nullptr, "--threads", "N",
     "threads for the import (default: ORVANE_THREADS, else every\nprocessor it may use; never "
     "more than those)",
     &Options::threadsText},
    {"-q", "--quiet", nullptr, "no progress bar and no summary", nullptr, &Options::quiet},
    {"-h", "--help", nullptr, "show this help and exit", nullptr, &Options::help},
    {"-V", "--version", nullptr, "show the version and exit", nullptr, &Options::version},
};

// Where the help of an option starts, and the width of a terminal it fits.
constexpr std::size_t HELP_COLUMN = 29;
constexpr std::size_t HELP_WIDTH = 80;

std::string helpText() {
  std::string text = HELP_HEAD;
  for (const OptionSpec& o : OPTIONS) {
    std::string line = "  ";
    if (o.shortName != nullptr)
      line += std::string(o.shortName) + ", ";
    line += o.longName;
    if (o.valueName != nullptr)
      line += std::string(" ") + o.valueName;
    line += std::string(line.size() + 2 <= HELP_COLUMN ? HELP_COLUMN - line.size() : 2, ' ');
    std::istringstream words(o.help);
    bool first = true;
    for (std::string word; words >> word; first = false) {
      const std::size_t lineStart = line.rfind('\n') + 1; // npos + 1 is 0
      if (!first && line.size() - lineStart + 1 + word.size() > HELP_WIDTH)
        line += "\n" + std::string(HELP_COLUMN, ' ');
      else if (!first)
        line += ' ';
      line += word;
    }
    text += line + '\n';
  }
  return text + HELP_TAIL;
}

int usageError(const std::string& reason) {
  host::message(reason + "\n" + USAGE);
  return EXIT_USAGE;
}

int failure(const std::string& reason) {
  host::message(reason);
  return EXIT_FAILED;
}

void warn(const std::string& text) {
  host::message("warning: " + text);
}

std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string nearestOption(const std::string& given) {
  const std::string name = given.substr(0, given.find('='));
  const char* best = OPTIONS[0].longName;
  std::size_t bestDistance = std::string::npos;
  for (const OptionSpec& option : OPTIONS) {
    const std::size_t d = editDistance(name, option.longName);
    if (d < bestDistance) {
      bestDistance = d;
      best = option.longName;
    }
  }
  return best;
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

// The run: the checks, the import, then each output asked for, in turn.
int run(Options& options) {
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

// CLI11's texts in this program's words.
std::string parseErrorText(const CLI::ParseError& e) {
  std::string text = e.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    const std::string option = text.substr(0, text.find(':'));
    return "option " + option + " needs a value";
  }
  if (!text.empty())
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The most --threads takes: more than any machine has; the count is cut to
// the processors anyway.
constexpr unsigned int MAX_THREADS = 999999999;

// A count from 1 to MAX_THREADS.
bool parseThreads(const std::string& text, unsigned int& threads) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  threads = static_cast<unsigned int>(std::stoul(text));
  return threads > 0;
}

// The parser, made of OPTIONS; the values land in options.
void addOptions(CLI::App& app, Options& options) {
  app.add_option("GRAPH.gr", options.graphPath);
  for (const OptionSpec& o : OPTIONS) {
    const std::string names =
        o.shortName != nullptr ? std::string(o.shortName) + "," + o.longName : o.longName;
    if (o.value != nullptr)
      app.add_option(names, options.*o.value);
    else
      app.add_flag(names, options.*o.flag);
  }
  for (const OptionSpec& o : OPTIONS)
    if (o.needs != nullptr)
      app.get_option(o.longName)->needs(app.get_option(o.needs));
}

const OptionSpec* findOption(const std::string& name) {
  for (const OptionSpec& o : OPTIONS)
    if (name == o.longName || (o.shortName != nullptr && name == o.shortName))
      return &o;
  return nullptr;
}

// What the parser lets pass: a value given to a flag (--check=yes) and an
// option given twice, whose second value would be lost without a word.
// Flags may be repeated: -q -q is still quiet.
std::optional<std::string> misusedOption(const std::vector<std::string>& args) {
  std::vector<const OptionSpec*> seen;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (arg.size() < 2 || arg[0] != '-')
      continue;
    const bool isLong = arg[1] == '-';
    const std::size_t equals = arg.find('=');
    const std::string name = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
    const OptionSpec* o = findOption(name);
    if (o == nullptr)
      continue;
    if (o->valueName == nullptr) {
      if (isLong && equals != std::string::npos)
        return std::string("option ") + o->longName + " takes no value";
      continue;
    }
    if (std::find(seen.begin(), seen.end(), o) != seen.end())
      return std::string("option ") + o->longName + " given twice";
    seen.push_back(o);
    // The value is the next argument unless it is joined to the name.
    if (isLong ? equals == std::string::npos : arg.size() == 2)
      ++k;
  }
  return std::nullopt;
}

// Whether the run writes anything on standard output.
bool writesStandardOutput(const Options& o) {
  return o.help || o.version || o.listPlugins || !o.quiet || o.jsonPath == "-" ||
         o.dumpPath == "-" || o.renderPath == "-" || o.exportPath == "-";
}

int start(int argc, char** argv) {
  // A closed standard descriptor would be taken by the next file opened, and
  // the output capture would then write into it: it is opened on /dev/null,
  // and a closed standard output refused below where it would be written.
  bool stdoutClosed = false;
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) {
      stdoutClosed = stdoutClosed || fd == 1;
      if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
        return EXIT_FAILED;
    }
  host::installSignalCleanup();
  Options options;
  CLI::App app{"", PROGRAM};
  app.set_help_flag();
  app.allow_extras();
  addOptions(app, options);
  // "--" ends the options: what follows are files whatever they look like.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const auto dashes = std::find(args.begin(), args.end(), "--");
  const std::vector<std::string> operands(dashes == args.end() ? dashes : dashes + 1, args.end());
  args.erase(dashes, args.end());
  std::optional<std::string> misuse = misusedOption(args);
  try {
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& e) {
    if (!misuse)
      misuse = parseErrorText(e);
  }
  if (!options.help && misuse) // --help wins over whatever else is wrong
    return usageError(*misuse);
  // As good as a failed write, which /dev/null in its place would hide.
  if (stdoutClosed && writesStandardOutput(options)) {
    host::message("standard output is closed");
    return EXIT_USAGE;
  }
  if (options.help || options.version) {
    host::standardOutput().write(options.help ? helpText()
                                              : std::string(PROGRAM) + " " + ORVANE_IMPORT_VERSION +
                                                    " (Orvane framework " + ORVANE_RELEASE + ")\n" +
                                                    host::VERSION_NOTICE);
    return host::settleStandardOutput(EXIT_OK);
  }
  // An empty name is no name: a script whose variable is unset must not
  // silently write (or read) nothing.
  // (The values checked below say what they take themselves.)
  for (const OptionSpec& o : OPTIONS)
    if (o.value != nullptr && o.value != &Options::threadsText && o.value != &Options::sizeText &&
        o.value != &Options::parallelArcsText && app.count(o.longName) > 0 &&
        (options.*o.value).empty())
      return usageError(std::string("option ") + o.longName + " needs a value, not an empty one");
  std::vector<std::string> files = app.remaining();
  for (const std::string& extra : files)
    if (extra.size() > 1 && extra[0] == '-')
      return usageError("unknown option " + extra + " (did you mean " + nearestOption(extra) +
                        "?)");
  files.insert(files.end(), operands.begin(), operands.end());
  if (options.graphPath.empty() && !files.empty()) {
    options.graphPath = files.front();
    files.erase(files.begin());
  }
  if (!files.empty())
    return usageError("one graph file only: " + files.front() + " is one too many");
  if (!options.parallelArcsText.empty()) {
    if (options.parallelArcsText == "first")
      options.parallelArcs = host::ParallelArcs::FIRST;
    else if (options.parallelArcsText == "last")
      options.parallelArcs = host::ParallelArcs::LAST;
    else if (options.parallelArcsText == "least")
      options.parallelArcs = host::ParallelArcs::LEAST;
    else
      return usageError("--parallel-arcs takes first, last or least, not \"" +
                        options.parallelArcsText + "\"");
  }
  if (!options.exportKindText.empty() && !host::isExportKind(options.exportKindText))
    return usageError("--export-kind takes sp, max, min, asn, edge or col, not \"" +
                      options.exportKindText + "\"");
  for (const auto& [text, option] :
       {std::pair<const std::string&, const char*>{options.sourceText, "--source"},
        {options.sinkText, "--sink"}})
    if (!text.empty() &&
        (text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
         std::stoull(text) == 0))
      return usageError(std::string(option) + " takes a DIMACS node id (1 or more), not \"" + text +
                        "\"");
  // The options of one conversion say its kind.
  if (options.exportKindText.empty() && app.count("--export-plugin") == 0) {
    if (!options.weightFromText.empty())
      options.exportKindText = "sp";
    else if (!options.sourceText.empty() || !options.sinkText.empty())
      options.exportKindText = "max";
  }
  if (options.exportCoordinatesPath == "-")
    return usageError("--export-coordinates needs a file name: the plug-in writes the "
                      "coordinates to a file, not to standard output");
  if (!options.exportCoordinatesPath.empty() && options.coordinatesPath.empty())
    return usageError("--export-coordinates needs a coordinate file read (-c): without one no "
                      "node is placed");
  if (!options.sizeText.empty() && !orvane::render::parseSize(options.sizeText, options.renderSize))
    return usageError("--size takes WxH, W or xH with sides 1.." +
                      std::to_string(orvane::render::MAX_SIDE) + ", not \"" + options.sizeText +
                      "\"");
  unsigned int requested = 0;
  if (app.count("--threads") > 0 && !parseThreads(options.threadsText, requested))
    return usageError("--threads takes a number of threads from 1 to " +
                      std::to_string(MAX_THREADS) + ", not \"" + options.threadsText + "\"");
  if (const std::string bad = dimacs::threadsSettingProblem();
      app.count("--threads") == 0 && !bad.empty())
    return usageError(bad.substr(0, bad.find(':')) + " (or give --threads N)");
  // Every part of the run is given this count (the plug-ins as their
  // "threads" parameter): --threads, else ORVANE_THREADS, else the processors.
  options.threads = dimacs::chooseThreads(requested);
  if (options.pluginDir.empty())
    options.pluginDir = host::defaultPluginDir(argv[0]);
  quietHints = options.quiet;
  options.pluginGiven = app.count("--plugin") > 0;
  options.exportPluginGiven = app.count("--export-plugin") > 0;
  return run(options);
}

} // namespace

int main(int argc, char** argv) {
  try {
    return start(argc, argv);
  } catch (const std::bad_alloc&) {
    return failure("out of memory");
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}
