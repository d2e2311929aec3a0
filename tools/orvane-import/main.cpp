// orvane-import: loads the import plug-ins of a folder, runs one of them on a
// graph file and reports what it read.

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <exception>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <dimacs/Compression.h>
#include <dimacs/Threads.h>

#include <orvane/Release.h>

#include "Console.h"
#include "KindConversion.h"
#include "NetworkRender.h"
#include "OutputFile.h"
#include "PluginDir.h"
#include "Run.h"
#include "VersionNotice.h"

namespace host = orvane::host;

namespace {

using host::EXIT_FAILED;
using host::EXIT_OK;
using host::EXIT_USAGE;
using host::failure;
using host::Options;
using host::usageError;

const char PROGRAM[] = "orvane-import";
// Wrapped by hand, unlike the option rows, which helpText wraps itself and puts between this text
// and HELP_TAIL.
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
// Stops in mid-sentence on purpose: helpText goes on with the list of compression suffixes the
// library reports.
const char HELP_TAIL[] =
    "\n"
    "FILE - is standard output. A file output is written beside its target and\n"
    "renamed over it once complete: an existing file is replaced whole or not at all.\n"
    "An export is compressed as its name ends: ";

// One option: how --help shows it and where the parser puts it.
struct OptionSpec {
  // The short name is written with its dash, as in "-c", since findOption compares it with the
  // argument as typed.
  const char* shortName; // nullptr for none
  const char* longName;
  // Has to agree with value and flag below: misusedOption takes a null valueName as a flag, while
  // addOptions goes by value.
  const char* valueName; // nullptr for a flag
  const char* help;      // wrapped to the width of the help; a line feed is a blank
  // Each row sets exactly one of value and flag. addOptions uses flag whenever value is null, so a
  // row with neither would go through a null member pointer.
  std::string Options::*value = nullptr;
  bool Options::*flag = nullptr;
  // Must match a longName in the table, because addOptions looks it up in the parser and an
  // unknown name makes that lookup throw.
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
// A line may be exactly this long; helpText breaks only when a word would pass it.
constexpr std::size_t HELP_WIDTH = 80;

// Builds each option as one string holding its own line feeds, so the current width is measured
// from the last of them.
std::string helpText() {
  std::string text = HELP_HEAD;
  for (const OptionSpec& o : OPTIONS) {
    std::string line = "  ";
    if (o.shortName != nullptr)
      line += std::string(o.shortName) + ", ";
    line += o.longName;
    if (o.valueName != nullptr)
      line += std::string(" ") + o.valueName;
    // Pads to the help column, or adds two blanks when the name reaches too far. "  -c,
    // --coordinates FILE.co" has 27 characters and gets 2 blanks, which is column 29; "
    // --export-coordinates OUT.co" has 29 and its help starts at 31.
    line += std::string(line.size() + 2 <= HELP_COLUMN ? HELP_COLUMN - line.size() : 2, ' ');
    // Reading word by word treats the line feeds in the table as blanks, so the text is wrapped
    // afresh whatever its layout in the source.
    std::istringstream words(o.help);
    bool first = true;
    for (std::string word; words >> word; first = false) {
      const std::size_t lineStart = line.rfind('\n') + 1; // npos + 1 is 0
      // The 1 is the blank before the word. The first word is never moved down, so an option's
      // name always has some help beside it.
      if (!first && line.size() - lineStart + 1 + word.size() > HELP_WIDTH)
        line += "\n" + std::string(HELP_COLUMN, ' ');
      else if (!first)
        line += ' ';
      line += word;
    }
    text += line + '\n';
  }
  return text + HELP_TAIL + dimacs::compressionSuffixes(", ") +
         "; plain otherwise\n"
         "and on standard output. -- ends the options.\n";
}

// Counts the single-character insertions, deletions and replacements that turn a into b: "--chek"
// is 1 away from "--check". One row of the usual table is enough, since each cell needs just its
// left, upper and upper-left neighbours.
std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  // Row 0: reaching the first j characters of b from nothing takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // row[j - 1] is overwritten before row[j] is computed, so its old value, the upper-left
    // neighbour, has to be carried along in diagonal.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // On the right, row[j] is still the value for i - 1 characters of a, and row[j - 1] already
      // the one for i.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string nearestOption(const std::string& given) {
  // A joined value would count as wrong letters, so it is cut off: "--sise=800" is compared as
  // "--sise", 1 away from "--size".
  const std::string name = given.substr(0, given.find('='));
  const char* best = OPTIONS[0].longName;
  // Larger than any real distance, so the first option replaces it. There is no upper limit after
  // that: even a name that resembles nothing gets a suggestion.
  std::size_t bestDistance = std::string::npos;
  for (const OptionSpec& option : OPTIONS) {
    const std::size_t d = editDistance(name, option.longName);
    // Strictly less, so among equally near options the earlier row of the table wins.
    if (d < bestDistance) {
      bestDistance = d;
      best = option.longName;
    }
  }
  return best;
}

// CLI11's texts in this program's words.
std::string parseErrorText(const CLI::ParseError& e) {
  std::string text = e.what();
  // The text of this error begins with the option's name and a colon, and the name is the part
  // kept. Other errors keep their text, apart from the capital below.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    const std::string option = text.substr(0, text.find(':'));
    return "option " + option + " needs a value";
  }
  // tolower is undefined for negative values, hence the cast to unsigned char.
  if (!text.empty())
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The most --threads takes: more than any machine has; the count is cut to
// the processors anyway.
constexpr unsigned int MAX_THREADS = 999999999;

// A count from 1 to MAX_THREADS.
bool parseThreads(const std::string& text, unsigned int& threads) {
  // Digits are checked by hand because stoul would also take leading blanks and a sign. Nine
  // digits at most also keep stoul from throwing, and the result fits an unsigned int.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  threads = static_cast<unsigned int>(std::stoul(text));
  // Refuses "0" and "000", which leave threads at 0; "0004" is accepted as 4.
  return threads > 0;
}

// The parser, made of OPTIONS; the values land in options.
void addOptions(CLI::App& app, Options& options) {
  // The first free-standing argument lands here. For --compare-answers that is B.chk, its second
  // file.
  app.add_option("GRAPH.gr", options.graphPath);
  for (const OptionSpec& o : OPTIONS) {
    // The parser takes both names in one string, separated by a comma, and then counts uses of
    // either as the same option.
    const std::string names =
        o.shortName != nullptr ? std::string(o.shortName) + "," + o.longName : o.longName;
    if (o.value != nullptr)
      app.add_option(names, options.*o.value);
    else
      app.add_flag(names, options.*o.flag);
  }
  // A second pass, because both options have to be registered before one can need the other; a row
  // may thus name an option further down the table.
  for (const OptionSpec& o : OPTIONS)
    if (o.needs != nullptr)
      app.get_option(o.longName)->needs(app.get_option(o.needs));
}

// Matches whole names only, so a caller has to cut off a joined value first; null means the option
// is not in the table.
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
  // Holds rows of the table and not names, so that "-c a.co --coordinates b.co" is caught as the
  // same option given twice.
  std::vector<const OptionSpec*> seen;
  // Walks the arguments in the order they were typed and steps over values, so that a file name
  // after an option is not taken for an option itself.
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    // Skips operands and the single "-", which stands for standard input or output.
    if (arg.size() < 2 || arg[0] != '-')
      continue;
    const bool isLong = arg[1] == '-';
    const std::size_t equals = arg.find('=');
    // A short option may have its value joined without '=', so its name is the first two
    // characters: "-cA.co" is "-c".
    const std::string name = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
    const OptionSpec* o = findOption(name);
    // Unknown names are passed over here; start reports them later with a suggestion.
    if (o == nullptr)
      continue;
    if (o->valueName == nullptr) {
      if (isLong && equals != std::string::npos)
        return std::string("option ") + o->longName + " takes no value";
      continue;
    }
    if (std::find(seen.begin(), seen.end(), o) != seen.end())
      return std::string("option ") + o->longName + " given twice";
    // Reached by options with a value only. The value is then stepped over: "--size 800" takes two
    // arguments, while "--size=800" and "-cA.co" take one.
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

// Goes from the raw arguments to a call of host::run: the standard descriptors first, then
// parsing, then help and version, then the checks of single values and of their combinations. A
// failed check returns at once, so run sees only options that passed them.
int start(int argc, char** argv) {
  // A closed standard descriptor would be taken by the next file opened, and
  // the output capture would then write into it: it is opened on /dev/null,
  // and a closed standard output refused below where it would be written.
  bool stdoutClosed = false;
  // Has to go upwards from 0: open gives the lowest free descriptor, which is fd itself only when
  // those below it are already in use.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) {
      stdoutClosed = stdoutClosed || fd == 1;
      // Any other descriptor means /dev/null could not be put in place. The exit is silent, as
      // standard error may be the one that is missing.
      if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
        return EXIT_FAILED;
    }
  host::installSignalCleanup();
  Options options;
  CLI::App app{"", PROGRAM};
  // Removes the parser's built-in help flag, so that --help is an ordinary row of OPTIONS with
  // text made by helpText.
  app.set_help_flag();
  // Unknown arguments are then kept in remaining() instead of ending the parse, which lets the
  // checks below suggest a near name or count surplus files.
  app.allow_extras();
  addOptions(app, options);
  // "--" ends the options: what follows are files whatever they look like.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const auto dashes = std::find(args.begin(), args.end(), "--");
  // Copied before the erase below, which drops these arguments from args. Without a "--" the range
  // is empty.
  const std::vector<std::string> operands(dashes == args.end() ? dashes : dashes + 1, args.end());
  args.erase(dashes, args.end());
  // Found before the parse and preferred to the parser's own error, which is used only when
  // nothing was found here.
  std::optional<std::string> misuse = misusedOption(args);
  try {
    // This overload takes the arguments from the back of the vector, so they are handed over in
    // reverse.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& e) {
    // Kept and not returned yet, because whether --help was given has to be looked at first.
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
    // With both options given, the help is what is shown.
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
  // The length test lets "-" through as a file. The operands after "--" are added only below this
  // loop, so that a file named "-odd.gr" can be given behind it without being taken for an option.
  for (const std::string& extra : files)
    if (extra.size() > 1 && extra[0] == '-')
      return usageError("unknown option " + extra + " (did you mean " + nearestOption(extra) +
                        "?)");
  files.insert(files.end(), operands.begin(), operands.end());
  // The parser saw nothing after "--", so in "orvane-import -- -odd.gr" the graph file is still
  // missing and the first operand fills it. In "a.gr -- b.gr" it is already a.gr, and b.gr is
  // reported as one too many.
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
  // Checked here so that a wrong kind is refused before any file is read.
  if (!options.exportKindText.empty() && !host::isExportKind(options.exportKindText))
    return usageError("--export-kind takes sp, max, min, asn, edge or col, not \"" +
                      options.exportKindText + "\"");
  // The length test stands before stoull so that a long number is refused instead of throwing. The
  // value test then refuses 0 in any spelling, such as "000". Whether the graph has such a node
  // cannot be known yet.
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
    // Applies only when neither a kind nor an export plug-in was given. "--weight-from cost" alone
    // makes the kind sp and "--source 1" alone makes it max; with both, --weight-from decides.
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
  // 0 stands for "not given" when it reaches chooseThreads; it cannot come from the command line,
  // since parseThreads refuses it.
  unsigned int requested = 0;
  // Asks whether the option was given, not whether its text is empty, so an empty value is refused
  // too.
  if (app.count("--threads") > 0 && !parseThreads(options.threadsText, requested))
    return usageError("--threads takes a number of threads from 1 to " +
                      std::to_string(MAX_THREADS) + ", not \"" + options.threadsText + "\"");
  // A bad ORVANE_THREADS matters only when it would be used, so an explicit --threads gets past
  // it. The text is cut at its first colon to make room for the hint.
  if (const std::string bad = dimacs::threadsSettingProblem();
      app.count("--threads") == 0 && !bad.empty())
    return usageError(bad.substr(0, bad.find(':')) + " (or give --threads N)");
  // Every part of the run is given this count (the plug-ins as their
  // "threads" parameter): --threads, else ORVANE_THREADS, else the processors.
  options.threads = dimacs::chooseThreads(requested);
  if (options.pluginDir.empty())
    options.pluginDir = host::defaultPluginDir(argv[0]);
  // Both plug-in names start out with a default, so the strings alone cannot tell a default from
  // the same name typed by the user. These flags keep that difference for the choice made later by
  // problem kind.
  options.pluginGiven = app.count("--plugin") > 0;
  options.exportPluginGiven = app.count("--export-plugin") > 0;
  return host::run(options);
}

} // namespace

int main(int argc, char** argv) {
  // Catching here turns an exception into a message and EXIT_FAILED, and it makes sure the stack
  // is unwound, which is not guaranteed for an uncaught one. bad_alloc stands first because it is
  // itself a std::exception and would otherwise be reported with the library's wording.
  try {
    return start(argc, argv);
  } catch (const std::bad_alloc&) {
    return failure("out of memory");
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}
