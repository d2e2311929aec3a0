// orvane-import on the problem files of other kinds: the problem line chooses
// the import, a pipe on standard input loses nothing to that look, and the
// summary, the JSON and the check give each kind's values.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Child.h"
#include "RunProgram.h"

#include "HostFiles.h"

namespace {

namespace fs = std::filesystem;
using orvane::test::Child;
using orvane::test::fixture;
using orvane::test::ProgramResult;
using orvane::test::readFile;
using orvane::test::runProgram;
using ::testing::HasSubstr;

const std::string& PROGRAM = orvane::test::IMPORT_PROGRAM;
const char PROBLEMS[] = "DIMACS problems (.max .min .asn .col)";

struct Folder {
  Folder() {
    char name[] = "/tmp/orvane-host-kinds-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path); }
  std::string write(const std::string& name, const std::string& content) const {
    const std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  std::string path;
};

// A shell command line's run: standard output and error apart.
ProgramResult shell(const std::string& command) {
  Child child("/bin/sh", {"-c", command});
  child.finish();
  return {child.status, child.out, child.err};
}

std::string quoted(const std::string& text) {
  return "'" + text + "'";
}

// A shortest-path file whose problem line comes after more comment text than
// one read of a pipe gives: arcs arcs, comments comment lines in all.
std::string lateProblemLine(unsigned arcs, unsigned& comments) {
  std::string text;
  comments = 0;
  for (; text.size() < (300u << 10); ++comments)
    text += "c " + std::string(70, static_cast<char>('a' + comments % 26)) + "\n";
  text += "p sp 100 " + std::to_string(arcs) + "\n";
  for (unsigned k = 0; k < arcs; ++k)
    text += "a " + std::to_string(k % 100 + 1) + " " + std::to_string((k * 7) % 100 + 1) + " " +
            std::to_string(k + 1) + "\n";
  text += "c the end\n";
  return text;
}

// ---------------------------------------------------------------- standard input

// Whatever the look at the head took from standard input reaches the import:
// a pipe (plain or compressed) through the relay, a redirected file read by
// pread from where the shell left it.
TEST(KindsStandardInput, TheImportReadsEveryByteAfterTheLookAtTheHead) {
  Folder f;
  unsigned comments = 0;
  const std::string graph = f.write("late.gr", lateProblemLine(3000, comments));
  const std::string json = " -q --json - -";
  struct Way {
    const char* name;
    std::string command;
    unsigned comments;
  };
  const Way ways[] = {
      {"Pipe", "cat " + quoted(graph) + " | " + quoted(PROGRAM) + json, comments + 1},
      {"GzipPipe", "gzip -c " + quoted(graph) + " | " + quoted(PROGRAM) + json, comments + 1},
      // The shell's read takes the first comment line: the import starts after it.
      {"FileAfterARead",
       "{ read -r line; exec " + quoted(PROGRAM) + json + "; } < " + quoted(graph), comments},
  };
  for (const Way& way : ways) {
    const ProgramResult r = shell(way.command);
    if (r.status == 127)
      continue; // no gzip here
    ASSERT_EQ(r.status, 0) << way.name << ": " << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["plugin"], "DIMACS (.gr .co)") << way.name;
    EXPECT_EQ(j["records"]["arcs"], 3000) << way.name;
    EXPECT_EQ(j["records"]["comments"], way.comments) << way.name;
    EXPECT_EQ(j["weights"]["sum"], 3000.0 * 3001 / 2) << way.name;
  }
}

// ---------------------------------------------------------------- refusals

TEST(KindsRefused, ACoordinateFileWithAnotherKindIsAUsageErrorNamingIt) {
  const ProgramResult r = runProgram(PROGRAM, {fixture("small.min"), "-c", fixture("small.co")});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("orvane-import: --coordinates: " + fixture("small.min") +
                               " is a min-cost flow file (p min), which takes no coordinate file"));
  EXPECT_EQ(r.out, "");
}

// A folder with the shortest-path import only: a max-flow file has no import.
TEST(KindsRefused, AKindWithoutItsImportIsAFailureNamingThePlugIn) {
  Folder f;
  fs::create_symlink(ORVANE_PLUGIN_DIR "/libImportDIMACS.so", f.path + "/libImportDIMACS.so");
  const ProgramResult r = runProgram(PROGRAM, {"--plugin-dir", f.path, fixture("small.max")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "orvane-import: " + fixture("small.max") +
                       " is a max-flow file (p max), and no import plug-in \"" + PROBLEMS +
                       "\" in " + f.path + " reads it (--plugin names another)\n");
  // A shortest-path file is read as ever.
  EXPECT_EQ(runProgram(PROGRAM, {"-q", "--plugin-dir", f.path, fixture("small.gr")}).status, 0);
}

} // namespace
