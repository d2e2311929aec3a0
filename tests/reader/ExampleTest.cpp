// The example program reads files into structures of its own with the reader alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"

namespace {

// Both directories are macros that must expand to string literals, since they are joined to the
// text after them at compile time.
const std::string PROGRAM = ORVANE_BIN_DIR "/read-dimacs";
const std::string FIXTURES = ORVANE_TEST_FIXTURES_DIR "/";

struct Case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out, err;
};

// Googletest finds this by the argument's type and names the case in its messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const std::string USAGE = "usage: read-dimacs GRAPH.gr [COORDS.co]\n"
                          "  reads a DIMACS graph file (and its coordinates; - is standard input,\n"
                          "  compressed files are read too) and prints the node and arc counts,\n"
                          "  the total arc length and the box of the placed nodes\n";

// Must stand after FIXTURES and USAGE, as all three are built at run time in the order of the
// file. Status 0 goes with an empty error stream, 1 with input that is missing or rejected and no
// standard output, 2 with wrong arguments.
const Case CASES[] = {
    {"GraphAndCoordinates",
     {FIXTURES + "plugin/small.gr", FIXTURES + "plugin/small.co"},
     0,
     "nodes 4\narcs 5\ntotal length 18.5\nplaced 3\nbox -74 2 1 41\n",
     ""},
    {"StandardInputEmpty", {"-"}, 0, "nodes 0\narcs 0\ntotal length 0\n", ""},
    {"RejectedLine",
     {FIXTURES + "host/bad-arc.gr"},
     1,
     "",
     FIXTURES + "host/bad-arc.gr:4: an arc line needs a source and a target\n"},
    {"MissingFile",
     {FIXTURES + "no-such.gr"},
     1,
     "",
     "Cannot open file : " + FIXTURES + "no-such.gr: No such file or directory.\n"},
    {"Usage",
     {},
     2,
     "",
     "read-dimacs: expected a graph file and an optional coordinate file\n" + USAGE},
    {"Help", {"--help"}, 0, USAGE, ""},
    {"Version", {"--version"}, 0, "read-dimacs 1.1\n", ""},
};

class Example : public testing::TestWithParam<Case> {};

TEST_P(Example, PrintsWhatItReadOrWhy) {
  const Case& c = GetParam();
  const orvane::test::ProgramResult r = orvane::test::runProgram(PROGRAM, c.args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(ReadDimacs, Example, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) {
                           // Ends the test name, as in
                           // ReadDimacs/Example.PrintsWhatItReadOrWhy/Usage, so names must be
                           // unique and free of blanks and punctuation.
                           return std::string(info.param.name);
                         });

} // namespace
