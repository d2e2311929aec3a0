// orvane-import --export: what it writes reads back to the same graph,
// whatever the compression; it is refused where it would overwrite an input
// or another output, leaves an old file as it was when it fails, and cleans
// the graph when asked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Child.h"
#include "RunProgram.h"

#include "HostFiles.h"
#include "ScratchDir.h"
#include "Slurp.h"

namespace {

namespace fs = std::filesystem;
using orvane::test::Child;
using orvane::test::fixture;
using orvane::test::ProgramResult;
using orvane::test::runProgram;
using orvane::test::ScratchDir;
using orvane::test::slurp;
using orvane::test::Stdout;
using ::testing::HasSubstr;
using Args = std::vector<std::string>;

const std::string& PROGRAM = orvane::test::IMPORT_PROGRAM;

// Every file below the folder with its content.
std::map<std::string, std::string> snapshot(const ScratchDir& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder.path()))
    if (e.is_regular_file())
      files[e.path().string()] = slurp(e.path().string());
  return files;
}

// What an output left behind while it was written.
std::vector<std::string> temporaries(const ScratchDir& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder.path()))
    if (e.path().filename().string()[0] == '.')
      names.push_back(e.path().string());
  return names;
}

// The dump of an import, which must succeed.
std::string dumpOf(const Args& inputs) {
  Args args{"-q", "--dump", "-"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const ProgramResult r = runProgram(PROGRAM, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

bool haveCommand(const std::string& command) {
  return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// ---------------------------------------------------------------- round trip

struct Compression {
  const char* name;
  const char* extension;
  const char* compression; // as the JSON names it
  const char* decompress;  // the system's tool, to standard output; "" for none
};

void PrintTo(const Compression& c, std::ostream* os) {
  *os << c.name;
}

class RoundTrip : public ::testing::TestWithParam<Compression> {};

// Weights of every kind, labels, a node placed at the origin and nodes left
// unplaced: the export read back dumps as the original, also through the
// system's own decompressor.
TEST_P(RoundTrip, TheExportReadsBackToTheSameDump) {
  const Compression& c = GetParam();
  ScratchDir folder("orvane-host-export");
  const std::string gr = folder / (std::string("out.gr") + c.extension);
  const std::string co = folder / (std::string("out.co") + c.extension);
  const Args original{fixture("export.gr"), "-c", fixture("export.co")};
  const std::string expected = dumpOf(original);
  ASSERT_THAT(expected, HasSubstr("Zürich"));

  Args args{"-q", "--json", folder / "run.json", "--export", gr, "--export-coordinates", co};
  args.insert(args.end(), original.begin(), original.end());
  const ProgramResult r = runProgram(PROGRAM, args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dumpOf({gr, "-c", co}), expected);

  const nlohmann::json j = nlohmann::json::parse(slurp(folder / "run.json"))["export"];
  ASSERT_TRUE(j.is_object()) << j;
  EXPECT_EQ(j["graph_file"]["path"], gr);
  EXPECT_EQ(j["graph_file"]["bytes"], fs::file_size(gr));
  EXPECT_EQ(j["coordinate_file"]["bytes"], fs::file_size(co));
  EXPECT_EQ(j["graph_file"]["compression"], c.compression);
  EXPECT_EQ(j["coordinate_file"]["compression"], c.compression);
  EXPECT_EQ(j["dropped_arcs"]["total"], 0);
  EXPECT_THAT(temporaries(folder), ::testing::IsEmpty());

  if (c.decompress[0] == '\0')
    return;
  const std::string tool = std::string(c.decompress).substr(0, std::string(c.decompress).find(' '));
  if (!haveCommand(tool))
    GTEST_SKIP() << "no " << tool << " to read the files with";
  for (const auto& [from, to] : {std::pair{gr, folder / "plain.gr"}, {co, folder / "plain.co"}})
    ASSERT_EQ(std::system((std::string(c.decompress) + " '" + from + "' > '" + to + "'").c_str()),
              0)
        << from;
  EXPECT_EQ(dumpOf({folder / "plain.gr", "-c", folder / "plain.co"}), expected);
}

INSTANTIATE_TEST_SUITE_P(Host, RoundTrip,
                         ::testing::Values(Compression{"plain", "", "none", ""},
                                           Compression{"gzip", ".gz", "gzip", "zcat"},
                                           Compression{"zstd", ".zst", "zstd", "zstd -dc"},
                                           Compression{"xz", ".xz", "xz", "xz -dc"},
                                           Compression{"bzip2", ".bz2", "bzip2", "bzip2 -dc"},
                                           Compression{"gzipUpperCase", ".GZ", "gzip", "zcat"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoundTrip, AnExportOfTheExportIsTheSameBytes) {
  ScratchDir folder("orvane-host-export");
  const Args first{"-q",
                   "--export",
                   folder / "a.gr",
                   "--export-coordinates",
                   folder / "a.co",
                   fixture("export.gr"),
                   "-c",
                   fixture("export.co")};
  ASSERT_EQ(runProgram(PROGRAM, first).status, 0);
  const Args second{"-q",
                    "--export",
                    folder / "b.gr",
                    "--export-coordinates",
                    folder / "b.co",
                    folder / "a.gr",
                    "-c",
                    folder / "a.co"};
  ASSERT_EQ(runProgram(PROGRAM, second).status, 0);
  EXPECT_EQ(slurp(folder / "b.gr"), slurp(folder / "a.gr"));
  EXPECT_EQ(slurp(folder / "b.co"), slurp(folder / "a.co"));
}

// ---------------------------------------------------------------- refused

struct Refusal {
  const char* name;
  std::function<Args(const ScratchDir&)> args; // the folder holds g.gr, g.co and old.gr
  const char* says;
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, ExitsTwoBeforeTheImportAndLeavesEveryFile) {
  ScratchDir folder("orvane-host-export");
  folder.write("g.gr", slurp(fixture("export.gr")));
  folder.write("g.co", slurp(fixture("export.co")));
  folder.write("old.gr", "old\n");
  const auto before = snapshot(folder);
  const ProgramResult r = runProgram(PROGRAM, GetParam().args(folder));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr(GetParam().says));
  EXPECT_EQ(r.err.find("orvane-import: "), 0u) << r.err;
  EXPECT_EQ(snapshot(folder), before);
  EXPECT_THAT(temporaries(folder), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Host, Refused,
    ::testing::Values(
        Refusal{"ExportOverTheGraph",
                [](const ScratchDir& f) {
                  return Args{"--export", f / "g.gr", f / "g.gr"};
                },
                "the graph file " /* g.gr */},
        Refusal{"ExportOverTheDump",
                [](const ScratchDir& f) {
                  return Args{"--dump", f / "old.gr", "--export", f / "old.gr", f / "g.gr"};
                },
                "are the same file"},
        Refusal{"CoordinatesOverTheExportedGraph",
                [](const ScratchDir& f) {
                  return Args{"--export",   f / "old.gr", "--export-coordinates",
                              f / "old.gr", f / "g.gr",   "-c",
                              f / "g.co"};
                },
                "are the same file"},
        Refusal{"CoordinatesOverTheCoordinatesRead",
                [](const ScratchDir& f) {
                  return Args{"--export", f / "old.gr", "--export-coordinates",
                              f / "g.co", f / "g.gr",   "-c",
                              f / "g.co"};
                },
                "are the same file"},
        Refusal{"ExportAndJsonOnStandardOutput",
                [](const ScratchDir& f) {
                  return Args{"--export", "-", "--json", "-", f / "g.gr"};
                },
                "both write to standard output"},
        Refusal{"CoordinatesWithoutExport",
                [](const ScratchDir& f) {
                  return Args{"--export-coordinates", f / "new.co", f / "g.gr", "-c", f / "g.co"};
                },
                "--export-coordinates requires --export"},
        Refusal{"CoordinatesWithoutACoordinateFile",
                [](const ScratchDir& f) {
                  return Args{"--export", f / "new.gr", "--export-coordinates", f / "new.co",
                              f / "g.gr"};
                },
                "needs a coordinate file read (-c)"},
        Refusal{"CoordinatesToStandardOutput",
                [](const ScratchDir& f) {
                  return Args{"--export", f / "new.gr", "--export-coordinates", "-", f / "g.gr",
                              "-c",       f / "g.co"};
                },
                "--export-coordinates needs a file name"},
        Refusal{"CleaningWithoutExport",
                [](const ScratchDir& f) {
                  return Args{"--drop-self-loops", f / "g.gr"};
                },
                "--drop-self-loops requires --export"},
        Refusal{"UnknownParallelRule",
                [](const ScratchDir& f) {
                  return Args{"--export", f / "new.gr", "--parallel-arcs", "most", f / "g.gr"};
                },
                "--parallel-arcs takes first, last or least, not \"most\""},
        Refusal{"UnknownExportPlugin",
                [](const ScratchDir& f) {
                  return Args{"--export", f / "new.gr", "--export-plugin", "No such", f / "g.gr"};
                },
                "no export plug-in named \"No such\""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- failures

struct FailedExport {
  const char* name;
  // The arguments; the folder holds old.gr and old.co, which must stay as they are.
  std::function<Args(const ScratchDir&)> args;
  const char* says;
  bool imports; // the import ran (and the other outputs were written)
};

void PrintTo(const FailedExport& c, std::ostream* os) {
  *os << c.name;
}

class ExportFails : public ::testing::TestWithParam<FailedExport> {};

TEST_P(ExportFails, ExitsOneWithTheReasonAndKeepsTheOldFiles) {
  const FailedExport& c = GetParam();
  if (!fs::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  ScratchDir folder("orvane-host-export");
  folder.write("old.gr", "old graph\n");
  folder.write("old.co", "old coordinates\n");
  Args args = c.args(folder);
  args.insert(args.begin(), {"--json", folder / "run.json"});
  const ProgramResult r = runProgram(PROGRAM, args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(c.says));
  EXPECT_EQ(slurp(folder / "old.gr"), "old graph\n");
  EXPECT_EQ(slurp(folder / "old.co"), "old coordinates\n");
  EXPECT_THAT(temporaries(folder), ::testing::IsEmpty());
  if (c.imports) {
    const nlohmann::json j = nlohmann::json::parse(slurp(folder / "run.json"));
    EXPECT_TRUE(j["export"].is_null()) << j["export"];
  } else {
    EXPECT_FALSE(fs::exists(folder / "run.json"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Host, ExportFails,
    ::testing::Values(
        FailedExport{"GraphOntoAFullDevice",
                     [](const ScratchDir&) {
                       return Args{"--export", "/dev/full", fixture("export.gr")};
                     },
                     "orvane-import: cannot write /dev/full: ", true},
        FailedExport{"CoordinatesOntoAFullDevice",
                     [](const ScratchDir& f) {
                       return Args{
                           "--export",           f / "old.gr", "--export-coordinates", "/dev/full",
                           fixture("export.gr"), "-c",         fixture("export.co")};
                     },
                     "/dev/full", true},
        FailedExport{"GraphIntoAMissingFolder",
                     [](const ScratchDir& f) {
                       return Args{"--export",
                                   "/proc/no-such-folder/out.gr",
                                   "--export-coordinates",
                                   f / "old.co",
                                   fixture("export.gr"),
                                   "-c",
                                   fixture("export.co")};
                     },
                     "orvane-import: cannot write /proc/no-such-folder/out.gr: ", false},
        FailedExport{"AFailedImport",
                     [](const ScratchDir& f) {
                       return Args{"--export", f / "old.gr", fixture("bad-arc.gr")};
                     },
                     "bad-arc.gr", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportFails, AFolderThatCannotBeWrittenKeepsTheOldFile) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes into any folder";
  ScratchDir folder("orvane-host-export");
  fs::create_directory(folder / "closed");
  folder.write("closed/out.gr", "old graph\n");
  fs::permissions(folder / "closed", fs::perms::owner_read | fs::perms::owner_exec);
  const ProgramResult r =
      runProgram(PROGRAM, {"--export", folder / "closed/out.gr", fixture("export.gr")});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot write " + folder / "closed/out.gr"));
  EXPECT_EQ(slurp(folder / "closed/out.gr"), "old graph\n");
}

// ---------------------------------------------------------------- cleaning

// Two self-loops, a set of three parallel arcs with a tie, a reverse arc and
// an unlabelled isolated node.
const char MULTIGRAPH[] = "p sp 4 7\n"
                          "a 1 2 5\n"
                          "a 1 2 3\n"
                          "a 2 2 1\n"
                          "a 1 2 3\n"
                          "a 2 1 2\n"
                          "a 3 3 4\n"
                          "a 3 1 9\n";

struct CleaningRun {
  const char* name;
  Args options;
  const char* edges; // the re-import's edge lines
  unsigned int selfLoops, parallelArcs;
};

void PrintTo(const CleaningRun& c, std::ostream* os) {
  *os << c.name;
}

class CleanedExport : public ::testing::TestWithParam<CleaningRun> {};

TEST_P(CleanedExport, WritesTheKeptArcsDenselyAndSaysHowManyWent) {
  const CleaningRun& c = GetParam();
  ScratchDir folder("orvane-host-export");
  folder.write("g.gr", MULTIGRAPH);
  Args args{"--json",   folder / "run.json", "--dump", folder / "run.dump",
            "--export", folder / "out.gr"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(folder / "g.gr");
  const ProgramResult r = runProgram(PROGRAM, args);
  ASSERT_EQ(r.status, 0) << r.err;
  const unsigned int dropped = c.selfLoops + c.parallelArcs;
  EXPECT_THAT(r.out, HasSubstr("dropped arcs      " + std::to_string(dropped) + " (" +
                               std::to_string(c.selfLoops) + " self-loops, " +
                               std::to_string(c.parallelArcs) + " parallel arcs)\n"));
  const nlohmann::json j = nlohmann::json::parse(slurp(folder / "run.json"));
  EXPECT_EQ(j["edges"], 7); // the figures are those of the file read
  EXPECT_EQ(j["export"]["dropped_arcs"]["self_loops"], c.selfLoops);
  EXPECT_EQ(j["export"]["dropped_arcs"]["parallel_arcs"], c.parallelArcs);
  EXPECT_EQ(j["export"]["dropped_arcs"]["total"], dropped);
  // The dump shows the graph as read, the export the cleaned one.
  EXPECT_EQ(slurp(folder / "run.dump"), dumpOf({folder / "g.gr"}));
  const std::string reread = dumpOf({folder / "out.gr"});
  EXPECT_EQ(reread.substr(reread.find("edge")), c.edges);
  EXPECT_THAT(slurp(folder / "out.gr"), HasSubstr("p sp 4 " + std::to_string(7 - dropped) + "\n"));
  // GAP's format, which cleans in its own pass, says the same; it holds no
  // self-loop nor parallel arc, so only where both go.
  if (c.selfLoops == 0 || c.parallelArcs == 0)
    return;
  Args gap{"-q", "--json", folder / "gap.json", "--export", folder / "out.wsg"};
  gap.insert(gap.end(), c.options.begin(), c.options.end());
  gap.push_back(folder / "g.gr");
  const ProgramResult g = runProgram(PROGRAM, gap);
  ASSERT_EQ(g.status, 0) << g.err;
  const nlohmann::json k = nlohmann::json::parse(slurp(folder / "gap.json"));
  EXPECT_EQ(k["export"]["dropped_arcs"], j["export"]["dropped_arcs"]);
}

INSTANTIATE_TEST_SUITE_P(
    Host, CleanedExport,
    ::testing::Values(CleaningRun{"SelfLoops",
                                  {"--drop-self-loops"},
                                  "edge\t0\t0\t1\t5\nedge\t1\t0\t1\t3\nedge\t2\t0\t1\t3\n"
                                  "edge\t3\t1\t0\t2\nedge\t4\t2\t0\t9\n",
                                  2,
                                  0},
                      CleaningRun{"FirstOfEachSet",
                                  {"--parallel-arcs", "first"},
                                  "edge\t0\t0\t1\t5\nedge\t1\t1\t1\t1\nedge\t2\t1\t0\t2\n"
                                  "edge\t3\t2\t2\t4\nedge\t4\t2\t0\t9\n",
                                  0,
                                  2},
                      CleaningRun{"LeastWithoutSelfLoops",
                                  {"--drop-self-loops", "--parallel-arcs", "least"},
                                  "edge\t0\t0\t1\t3\nedge\t1\t1\t0\t2\nedge\t2\t2\t0\t9\n",
                                  2,
                                  2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- standard output

TEST(ExportToStandardOutput, GivesThePlainFileToAPipeAndTheSummaryMovesToStandardError) {
  ScratchDir folder("orvane-host-export");
  ASSERT_EQ(
      runProgram(PROGRAM, {"-q", "--export", folder / "file.gr", fixture("export.gr")}).status, 0);
  const ProgramResult r = runProgram(PROGRAM, {"--export", "-", fixture("export.gr")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, slurp(folder / "file.gr"));
  EXPECT_THAT(r.err, HasSubstr("exported graph    standard output (plain, "));
  folder.write("piped.gr", r.out);
  EXPECT_EQ(dumpOf({folder / "piped.gr"}), dumpOf({fixture("export.gr")}));
}

// As `zcat | head` ends: by SIGPIPE, with no message, the JSON written.
TEST(ExportToStandardOutput, AClosedPipeEndsTheRunQuietlyByItsSignal) {
  ScratchDir folder("orvane-host-export");
  Child child(PROGRAM, {"-q", "--export", "-", "--json", folder / "run.json", fixture("export.gr")},
              Stdout::CLOSED_PIPE);
  child.finish();
  EXPECT_EQ(child.killedBy, SIGPIPE);
  EXPECT_EQ(child.err, "");
  EXPECT_TRUE(nlohmann::json::parse(slurp(folder / "run.json"))["export"].is_null());
}

} // namespace

namespace {

// ---------------------------------------------------------------- memory limits

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_UNDER_ASAN 1
#endif
#endif

// Under an address-space limit little above what one thread needs, the
// import and the export of every compression run on as many threads as fit
// (not all, each with its stack, arena and coder) and succeed, leaving no
// temporary; read back, the export is the graph.
TEST(MemoryLimit, CompressedImportsAndExportsFallBackToFewerThreads) {
#ifdef ORVANE_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  ScratchDir f("orvane-host-export");
  std::string text = "p sp 20000 300000\n";
  for (unsigned k = 0; k < 300000; ++k)
    text += "a " + std::to_string(k % 20000 + 1) + " " + std::to_string(k * 7919 % 20000 + 1) +
            " " + std::to_string(k % 1000 + 1) + "\n";
  const std::string plain = f.write("graph.gr", text);
  const std::string expected = dumpOf({plain});
  for (const char* extension : {"gz", "zst", "xz", "bz2"}) {
    const std::string packed = f / (std::string("graph.gr.") + extension);
    const std::string limited = "ulimit -v 120000 && exec '" + PROGRAM + "' -q ";
    Child exporting("/bin/sh", {"-c", limited + "'" + plain + "' --export '" + packed + "'"});
    exporting.finish();
    EXPECT_EQ(exporting.status, 0) << extension << ": " << exporting.err;
    EXPECT_TRUE(temporaries(f).empty()) << extension;
    Child importing("/bin/sh", {"-c", limited + "--dump - '" + packed + "'"});
    importing.finish();
    EXPECT_EQ(importing.status, 0) << extension << ": " << importing.err;
    EXPECT_TRUE(importing.out == expected) << extension;
  }
}

} // namespace
