// What orvane-import says of a run tells the truth: one count of the warnings
// it showed, no check of a graph it does not have, --strict saying why, empty
// names refused, and hints that name what a file is.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunProgram.h"

#include "Hints.h"
#include "HostFiles.h"
#include "ScratchDir.h"
#include "Slurp.h"

namespace {

namespace fs = std::filesystem;
using orvane::test::fixture;
using orvane::test::ProgramResult;
using orvane::test::runProgram;
using orvane::test::ScratchDir;
using orvane::test::slurp;
using Args = std::vector<std::string>;

const std::string& PROGRAM = orvane::test::IMPORT_PROGRAM;
const std::string REAL = ORVANE_REAL_DATA_DIR;
const std::string SMALL = fixture("small.gr");
const std::string USAGE_LINE =
    "orvane-import: usage: orvane-import [options] GRAPH.gr (--help lists the options)\n";

// ------------------------------------------------------------ one count

// iantowns-sample.gr declares 13 arcs and holds 26: one warning, shown once,
// counted the same by the summary, the JSON and --strict.
TEST(WarningCount, SummaryJsonAndStrictCountWhatWasShown) {
  const std::string file = REAL + "/iantowns-sample.gr";
  if (!fs::exists(file))
    GTEST_SKIP() << "no real data in " << REAL;
  ScratchDir folder("orvane-truth");
  const ProgramResult r = runProgram(PROGRAM, {file, "--json", folder / "r.json", "--strict"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("warning: " + file + ": 26 arcs read where the problem line declares 13"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("warnings          1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("orvane-import: --strict: 1 warning\n"), std::string::npos) << r.err;
  const nlohmann::json j = nlohmann::json::parse(slurp(folder / "r.json"));
  EXPECT_EQ(j["warnings"], 1);
  EXPECT_EQ(j["file_warnings"].size(), 1u);
}

// The plug-in's line warnings and the host's file warnings add up.
TEST(WarningCount, LineAndFileWarningsAddUp) {
  ScratchDir folder("orvane-truth");
  // An unknown record (a line warning) in a file that holds fewer arcs than declared.
  const std::string gr = folder.write("g.gr", "p sp 3 4\na 1 2 5\nx what\n");
  const ProgramResult r = runProgram(PROGRAM, {"--json", "-", gr});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["warnings"], 2);
  EXPECT_EQ(j["file_warnings"].size(), 1u);
}

// ------------------------------------------------------------ --check

// A failed import leaves no graph to check: null, and no verdict shown.
TEST(Check, IsNullWhenTheImportFailed) {
  ScratchDir folder("orvane-truth");
  const ProgramResult r =
      runProgram(PROGRAM, {"--check", "--json", folder / "r.json", fixture("bad-arc.gr")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("no problem line"), std::string::npos) << r.err;
  const nlohmann::json j = nlohmann::json::parse(slurp(folder / "r.json"));
  EXPECT_TRUE(j["check"].is_null()) << j["check"];
  EXPECT_EQ(j["ok"], false);
}

// ------------------------------------------------------------ messages

struct MessageCase {
  std::string name;
  Args args;
  int status;
  std::string err; // all of standard error, or (when partOnly) a part of it
  bool partOnly = false;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.name;
}

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, SayWhatIsTrue) {
  MessageCase c = GetParam();
  for (const std::string& a : c.args)
    if (a.compare(0, REAL.size(), REAL) == 0 && !fs::exists(a))
      GTEST_SKIP() << "no real data in " << REAL;
  // Files of the test's own, named @NAME in the arguments and the message.
  ScratchDir folder("orvane-truth");
  const std::pair<const char*, const char*> files[] = {
      {"@ss", "c queries\np aux sp ss 2\ns 1\ns 2\n"},
      {"@p2p", "p aux sp p2p 1\nq 1 2\n"},
      {"@cr", "p sp 3 2\ra 1 2 5\ra 2 3 7\r"},
  };
  for (const auto& [name, text] : files) {
    const std::string path = folder.write(std::string(name).substr(1), text);
    for (std::string& a : c.args)
      if (a == name)
        a = path;
    for (std::size_t at; (at = c.err.find(name)) != std::string::npos;)
      c.err.replace(at, std::string(name).size(), path);
  }
  for (std::string& a : c.args)
    if (a.rfind("@out/", 0) == 0)
      a = folder / a.substr(5);
  const ProgramResult r = runProgram(PROGRAM, c.args);
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.partOnly)
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  else
    EXPECT_EQ(r.err, c.err);
}

std::vector<MessageCase> messageCases() {
  std::vector<MessageCase> cases;
  // An empty name is refused as every other bad value is, naming the option.
  for (const auto& [option, longName] :
       std::vector<std::pair<std::string, std::string>>{{"--export", "--export"},
                                                        {"--dump", "--dump"},
                                                        {"--json", "--json"},
                                                        {"--render", "--render"},
                                                        {"-c", "--coordinates"}})
    cases.push_back(
        {"EmptyName" + longName.substr(2),
         {SMALL, option, ""},
         2,
         "orvane-import: option " + longName + " needs a value, not an empty one\n" + USAGE_LINE});
  cases.push_back(
      {"EmptyNameExportCoordinates",
       {SMALL, "-c", fixture("small.co"), "--export", "@out/x.gr", "--export-coordinates", ""},
       2,
       "orvane-import: option --export-coordinates needs a value, not an empty one\n" +
           USAGE_LINE});
  // --strict says which check failed, in one line, even under -q.
  cases.push_back({"StrictNamesTheFailedCheck",
                   {"-q", "--strict", "--check", SMALL},
                   1,
                   "orvane-import: --strict: the check failed: 1 weight below zero or not a "
                   "number\n"});
  // Query files are named as such, as the graph file and as the coordinate file.
  cases.push_back({"QueryFileAsTheGraph",
                   {"@ss"},
                   1,
                   "orvane-import: @ss:2: the problem kind is 'aux', not 'sp'\n"
                   "orvane-import: hint: @ss is a single-source query file (p aux sp ss); give the "
                   "graph file first and the queries with --queries @ss\n"});
  cases.push_back({"QueryFileAsTheCoordinates",
                   {SMALL, "-c", "@p2p", "--json", "@out/r.json"},
                   0,
                   "orvane-import: hint: @p2p is a point-to-point query file (p aux sp p2p), not a "
                   "coordinate file: its lines placed no node; give the queries with --queries "
                   "@p2p\n",
                   true});
  // Carriage returns alone: named, not "cut short".
  cases.push_back({"CarriageReturnLineEnds",
                   {"-q", "@cr"},
                   0,
                   "orvane-import: warning: @cr: its lines end in carriage returns alone, which "
                   "end no line here: the file was read as one line (tr '\\r' '\\n' converts "
                   "it)\n"});
  // A file numbered from 0.
  cases.push_back({"ZeroBasedIds",
                   {REAL + "/gapbs-4-0based.gr"},
                   1,
                   "orvane-import: hint: " + REAL +
                       "/gapbs-4-0based.gr looks numbered from 0: its ids run 0..13 for 14 "
                       "declared nodes, where DIMACS ids run from 1; --zero-based reads it so\n",
                   true});
  // An unknown export suffix under a compression ending (any case) names the
  // formats and the compression endings.
  cases.push_back({"UnknownExportSuffix",
                   {SMALL, "--export", "@out/x.foo.GZ"},
                   2,
                   "x.foo.GZ: no export writes .foo; the suffix chooses the format: .gr, "
                   ".max, .min, .asn, .col",
                   true});
  cases.push_back({"UnknownExportSuffixNamesTheCompressions",
                   {SMALL, "--export", "@out/x.foo"},
                   2,
                   " (each may end in .gz, .zst, .xz or .bz2), or --export-plugin names one\n",
                   true});
  // --render without coordinates points to -c.
  cases.push_back({"RenderWithoutCoordinates",
                   {SMALL, "--render", "@out/x.png", "--json", "@out/r.json"},
                   1,
                   "orvane-import: no node has coordinates: nothing to draw\n"
                   "orvane-import: hint: --render draws the nodes at their coordinates: give the "
                   "coordinate file with -c FILE.co\n"});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Host, Messages, ::testing::ValuesIn(messageCases()),
                         [](const auto& info) { return info.param.name; });

// ------------------------------------------------------------ kinds

struct KindCase {
  std::string name;
  std::string source; // fixture name or the text of a .gr
  Args options;
  int status;
  std::string says;           // a part of standard error ("" for none)
  std::string written;        // the records of the export (after its head), when it succeeds
  std::string out = "out.gr"; // the export's name: its suffix names the format
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class Kinds : public ::testing::TestWithParam<KindCase> {};

// The records after the comment and problem lines of a written file.
std::string records(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("c", 0) != 0)
      out += line + "\n";
  return out;
}

TEST_P(Kinds, ConvertOnlyWhatKeepsEveryValue) {
  const KindCase& c = GetParam();
  ScratchDir folder("orvane-truth");
  const std::string in = c.source.find('\n') == std::string::npos ? fixture(c.source)
                                                                  : folder.write("in.gr", c.source);
  const std::string out = folder / c.out;
  Args args = {"-q", in, "--export", out};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ProgramResult r = runProgram(PROGRAM, args);
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.says.empty())
    EXPECT_EQ(r.err, "");
  else
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  if (c.status != 0) {
    EXPECT_FALSE(fs::exists(out)); // refused before any byte
    return;
  }
  EXPECT_EQ(records(slurp(out)), c.written);
}

const std::string SP_THREE = "p sp 3 2\na 1 2 5\na 2 3 7\n";

INSTANTIATE_TEST_SUITE_P(
    Host, Kinds,
    ::testing::Values(
        KindCase{"MaxAsShortestPathsNeedsTheWeight",
                 "small.max",
                 {"--export-kind", "sp"},
                 1,
                 "writing a max-flow file as a shortest-path file would drop the arcs' capacity: "
                 "--weight-from names the one to write as the weight",
                 ""},
        KindCase{"MaxAsShortestPathsThroughTheOtherExport",
                 "small.max",
                 {"--export-plugin", "DIMACS (.gr .co)"},
                 1,
                 "would drop the arcs' capacity",
                 ""},
        KindCase{"MaxAsShortestPathsWithTheCapacities",
                 "small.max",
                 {"--weight-from", "capacity"},
                 0,
                 "warning: the export leaves out the source and the sink",
                 "p sp 5 6\na 1 2 4\na 1 3 2\na 2 4 3\na 3 4 1\na 4 5 5\na 2 5 1\n"},
        KindCase{"MinAsShortestPathsDropsNoOtherValue",
                 "small.min",
                 {"--weight-from", "cost"},
                 1,
                 "would drop the arcs' lowerBound and capacity (--weight-from cost keeps only that "
                 "one)",
                 ""},
        KindCase{"ShortestPathsAsMaxFlowNeedsTheTerminals",
                 SP_THREE,
                 {"--export-kind", "max"},
                 1,
                 "needs its source and sink: --source ID and --sink ID name them",
                 "",
                 "out.max"},
        KindCase{"ShortestPathsAsMaxFlow",
                 SP_THREE,
                 {"--source", "1", "--sink", "3"},
                 0,
                 "",
                 "p max 3 2\nn 1 s\nn 3 t\na 1 2 5\na 2 3 7\n",
                 "out.max"},
        KindCase{"ShortestPathsAsMaxFlowKeepsNoLabels",
                 "small.gr",
                 {"--source", "1", "--sink", "3"},
                 1,
                 "would drop the node weights and labels, which a max-flow file cannot hold",
                 "",
                 "out.max"},
        KindCase{"TheProblemsExportNamesTheKindOption",
                 SP_THREE,
                 {"--export-plugin", "DIMACS problems (.max .min .asn .col)"},
                 1,
                 "No problem kind to write: give --export-kind max, min, asn, edge or col.",
                 "",
                 "out.max"},
        KindCase{"NoOtherConversion",
                 "small.max",
                 {"--export-kind", "min"},
                 1,
                 "is not a conversion the export makes",
                 "",
                 "out.min"}),
    [](const auto& info) { return info.param.name; });

// --dump writes each kind's own columns.
TEST(KindDump, ShowsEachKindsOwnColumns) {
  const struct {
    const char* file;
    const char* firstNode;
    const char* firstEdge;
  } cases[] = {{"small.max", "node\t0\ts\n", "edge\t0\t0\t1\t4\n"},
               {"small.min", "node\t0\t4\n", "edge\t0\t0\t1\t0\t4\t2\n"},
               {"small.asn", "node\t0\t1\n", "edge\t0\t0\t3\t3\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramResult r = runProgram(PROGRAM, {"-q", fixture(c.file), "--dump", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(c.firstNode, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n" + std::string(c.firstEdge)), std::string::npos) << r.out;
  }
}

// ------------------------------------------------------------ --zero-based

// A file numbered from 0 is read with --zero-based on every road (the chunks
// and the coordinate file beside, or one thread), and exported from 1.
TEST(ZeroBased, ReadsIdsFromZeroOnEveryRoad) {
  ScratchDir folder("orvane-truth");
  const std::string gr = folder.write("g.gr", "p sp 3 2\na 0 1 5\na 1 2 7\nn 2 1.5 end\n");
  const std::string co = folder.write("g.co", "p aux sp co 3\nv 0 10 20\nv 2 30 40\n");
  const std::string max = folder.write("g.max", "p max 3 2\nn 0 s\nn 2 t\na 0 1 4\na 1 2 5\n");
  const std::vector<std::vector<std::string>> roads = {
      {"ORVANE_THREADS=1"}, {"ORVANE_THREADS=4", "ORVANE_IMPORT_CHUNK_BYTES=64"}};
  for (const std::vector<std::string>& road : roads) {
    SCOPED_TRACE(road.back());
    ProgramResult r = runProgram(PROGRAM,
                                 {"-q", "--zero-based", gr, "-c", co, "--export", folder / "o.gr",
                                  "--export-coordinates", folder / "o.co"},
                                 road);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(records(slurp(folder / "o.gr")), "p sp 3 2\na 1 2 5\na 2 3 7\nn 3 1.5 end\n");
    EXPECT_EQ(records(slurp(folder / "o.co")), "p aux sp co 3\nv 1 10 20\nv 3 30 40\n");
    r = runProgram(PROGRAM, {"-q", "--zero-based", max, "--export", folder / "o.max"}, road);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(records(slurp(folder / "o.max")), "p max 3 2\nn 1 s\nn 3 t\na 1 2 4\na 2 3 5\n");
  }
  // An id past the last is refused, with the range it reads.
  const ProgramResult r =
      runProgram(PROGRAM, {"-q", "--zero-based", folder.write("h.gr", "p sp 3 1\na 1 3 5\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("node id 3 is outside 0..2 (the problem line declares 3 nodes)"),
            std::string::npos)
      << r.err;
}

// A refusal of the export names the option that lifts it, not the data set
// key (no DIMACS import gives a label a blank; a foreign plug-in's graph may).
TEST(OptionTerms, ExportRefusalsNameTheOptions) {
  EXPECT_EQ(orvane::host::inOptionTerms(
                "The label \"a b\" of node 3 (DIMACS id 4) holds a blank or a line feed, which a "
                "DIMACS label cannot; set \"export::drop_labels\" to write such nodes without "
                "their label."),
            "The label \"a b\" of node 3 (DIMACS id 4) holds a blank or a line feed, which a "
            "DIMACS label cannot; give --drop-labels to write such nodes without their label.");
  EXPECT_EQ(orvane::host::inOptionTerms("node 2 (DIMACS id 3) is at z = 0.5; a DIMACS coordinate "
                                        "line holds x and y only. Set \"export::drop_z\" to "
                                        "write x and y alone."),
            "node 2 (DIMACS id 3) is at z = 0.5; a DIMACS coordinate line holds x and y only. Give "
            "--drop-z to write x and y alone.");
}

} // namespace
