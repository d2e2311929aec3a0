// The host's formatting helpers: numbers, label escaping, buffered writes,
// the plug-in's output kept aside, HTML help as text, type names, the progress line; and the
// figures of the summary.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Check.h"
#include "Console.h"
#include "Dump.h"
#include "OutputCapture.h"
#include "PluginInfo.h"
#include "ProgressBar.h"
#include "ScopedEnvironment.h"
#include "Summary.h"

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/LayoutProperty.h>

namespace {

using namespace orvane::host;
using orvane::test::ScopedEnvironment;

// The string's extent comes from what formatDouble returns, not from a terminating zero, so a
// wrong length shows up as a wrong string.
std::string formatted(double v, int precision) {
  char text[FORMATTED_DOUBLE_MAX];
  return std::string(text, formatDouble(v, precision, text));
}

// The reference for formatted: "%.*g" takes its precision from the argument. 64 bytes hold even
// the 25 digits asked for in failure messages, with sign, point, leading zeros and exponent.
std::string printfFormatted(double v, int precision) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", precision, v);
  return text;
}

// Signed zeros, a subnormal, the limits, values that were floats first, and numbers on both sides
// of the point where %g turns to an exponent. At precision 9, 123456789 has nine digits and stays
// plain, while 1234567890 has ten and becomes 1.23456789e+09.
const double EDGE_VALUES[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              0.1,
                              1e20,
                              123456789.0,
                              1234567890.0,
                              99999999999999984.0,
                              1e15,
                              -1e16,
                              1e17,
                              0.5e-5,
                              1e-320,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::nan(""),
                              static_cast<double>(-73.123456f),
                              static_cast<double>(16777217.0f),
                              4294967295.0,
                              -2147483648.0};

// The expected text is whatever printf's %g gives, so the two must match byte for byte, signs of
// zero and spellings of NaN and infinity included. The fixed values come first, then random ones.
TEST(FormatDouble, AgreesWithPrintf) {
  for (const int precision : {17, 9, 1, 6}) {
    for (const double v : EDGE_VALUES)
      EXPECT_EQ(formatted(v, precision), printfFormatted(v, precision))
          << "value " << printfFormatted(v, 25) << " precision " << precision;
  }
  // The seed is fixed so that a failure comes back on the next run with the same library.
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<long long> integers(-2000000000000000LL, 2000000000000000LL);
  std::uniform_real_distribution<double> reals(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) {
    // The shift by 0 to 49 bits spreads the whole numbers over many lengths: 2000000000000000
    // shifted by 49 leaves 3. All of them lie below 2^53, so the conversion to double is exact.
    const double whole = static_cast<double>(integers(random) >> (i % 50));
    const double real = reals(random);
    // Through float and back: the double then holds exactly a float's value, for which 9 digits
    // are enough to read it back.
    const double single = static_cast<double>(static_cast<float>(real));
    for (const double v : {whole, real, single}) {
      // ASSERT ends the test at the first mismatch; with EXPECT one mistake could print up to
      // 120000 failures.
      ASSERT_EQ(formatted(v, 17), printfFormatted(v, 17));
      ASSERT_EQ(formatted(v, 9), printfFormatted(v, 9));
    }
  }
}

// What write leaves in a file through an FdWriter of that capacity.
std::string writtenToFile(const std::function<void(FdWriter&)>& write, std::size_t capacity) {
  // The FILE serves to get an unnamed file and to read it back; the writing goes straight to its
  // descriptor. The null check returns early because EXPECT_NE does not end the function.
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr)
    return "";
  {
    FdWriter writer(::fileno(file), capacity);
    write(writer);
    // Must come before the reading below: bytes still held in the writer's buffer would be missing
    // from the text. True also tells that no write failed.
    EXPECT_TRUE(writer.flush());
  }
  std::string text;
  // The writes left the descriptor's offset at the end of the file; reading without going back
  // would give an empty string.
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, n);
  std::fclose(file);
  return text;
}

// One label and its escaped form. The name becomes part of the test's name, so it must be unique
// within the suite and made of letters and digits only.
struct EscapeCase {
  const char* name;
  std::string label;
  std::string escaped;
};

// GoogleTest finds this by argument-dependent lookup and uses it in its messages; without it a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.name;
}

class Escape : public ::testing::TestWithParam<EscapeCase> {};

// The two ways of escaping, onto a string and into an FdWriter, must give the same bytes.
TEST_P(Escape, WritesTheLabelEscaped) {
  std::string out = "prefix:";
  // The string starts non-empty to show that the label is appended and what was there stays.
  appendEscapedLabel(GetParam().label, out);
  EXPECT_EQ(out, "prefix:" + GetParam().escaped);
  // With a capacity of 64 the longest case, 400 bytes once escaped, cannot fit in the buffer at
  // one time, so an escape may fall on the edge between two writes.
  EXPECT_EQ(writtenToFile([](FdWriter& w) { w.putEscapedLabel(GetParam().label); }, 64),
            GetParam().escaped);
}

// The backslash is doubled, so a label that already contains the characters \t differs from one
// with a real tab. Tab and carriage return get letters, the other controls \x and two hex digits,
// and bytes from 0x80 up stay. The Nul case gives its length, since a string made from the bare
// literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Labels, Escape,
    ::testing::Values(
        EscapeCase{"Empty", "", ""}, EscapeCase{"Plain", "Main St.", "Main St."},
        EscapeCase{"Backslash", "a\\b\\", "a\\\\b\\\\"}, EscapeCase{"Tab", "a\tb", "a\\tb"},
        EscapeCase{"CarriageReturn", "cr\r", "cr\\r"}, EscapeCase{"LineFeed", "a\nb", "a\\x0ab"},
        EscapeCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
        EscapeCase{"OtherControls", "\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        EscapeCase{"HighBytesAsTheyAre", "caf\xc3\xa9\x80\xff", "caf\xc3\xa9\x80\xff"},
        EscapeCase{"LongerThanTheBuffer", std::string(200, '\\'), std::string(400, '\\')}),
    [](const auto& info) { return std::string(info.param.name); });

// The same sequence of puts must give the same file whatever the capacity, and a write that fails
// must be visible afterwards.
TEST(FdWriter, KeepsOrderAcrossBufferSizesAndReportsAFailedWrite) {
  std::string expected;
  // Every thirteenth number is followed by 150 x's, a single put longer than the two small
  // capacities. The whole text is under 62000 bytes, so at the largest capacity it fits in the
  // buffer and can wait for the flush.
  for (int i = 0; i < 3000; ++i)
    expected += std::to_string(i * 7919) + (i % 13 == 0 ? std::string(150, 'x') : "") + '\n';
  for (const std::size_t capacity : {std::size_t(64), std::size_t(100), std::size_t(1) << 20}) {
    const std::string text = writtenToFile(
        [](FdWriter& writer) {
          for (int i = 0; i < 3000; ++i) {
            writer.putUnsigned(static_cast<std::uint64_t>(i) * 7919);
            if (i % 13 == 0)
              writer.put(std::string(150, 'x'));
            writer.put('\n');
          }
        },
        capacity);
    EXPECT_EQ(text, expected) << "capacity " << capacity;
  }

  // Descriptor -1 is never open, so writing to it fails. The four bytes fit in the buffer; put
  // reports nothing, and the failure is read from flush and then from failed, which still holds
  // it.
  FdWriter closed(-1, 64);
  closed.put("lost");
  EXPECT_FALSE(closed.flush());
  EXPECT_TRUE(closed.failed());
}

// Checked against std::to_string, through a buffer small enough to be filled many times.
TEST(FdWriter, WritesUnsignedNumbersAsDecimal) {
  std::vector<std::uint64_t> values{0, std::numeric_limits<std::uint64_t>::max()};
  // The neighbours of each power of ten are where the number of digits changes: 99, 100, 101. The
  // loop stops after 10^18; the next step, 10^19, still fits in 64 bits, so p does not wrap around
  // and the loop ends.
  for (std::uint64_t p = 1; p <= 1000000000000000000ULL; p *= 10)
    values.insert(values.end(), {p - 1, p, p + 1});
  std::string expected;
  for (const std::uint64_t v : values)
    expected += std::to_string(v) + ' ';
  const std::string text = writtenToFile(
      [&values](FdWriter& writer) {
        for (const std::uint64_t v : values) {
          writer.putUnsigned(v);
          // The separator keeps a digit lost from one number from being made up for by its
          // neighbour.
          writer.put(' ');
        }
      },
      64);
  EXPECT_EQ(text, expected);
}

struct HtmlCase {
  const char* name;
  std::string html;
  std::string text;
};

void PrintTo(const HtmlCase& c, std::ostream* os) {
  *os << c.name;
}

class Html : public ::testing::TestWithParam<HtmlCase> {};

// Whole strings are compared, so stray blanks or line breaks at either end count as failures.
TEST_P(Html, BecomesText) {
  EXPECT_EQ(htmlToText(GetParam().html), GetParam().text);
}

// Block tags give one line break between texts and none at the ends: in BlanksFolded the empty
// paragraph between a b and c leaves a single break. Numeric references become UTF-8: 8364 is
// 0x20AC, written e2 82 ac. A reference that cannot be resolved, &#0; included, stays as typed,
// and so does a < that opens no closed tag.
INSTANTIATE_TEST_SUITE_P(
    Help, Html,
    ::testing::Values(
        HtmlCase{"PlainText", "just text", "just text"},
        HtmlCase{"InlineTagsDropped", "a <b>bold</b> <i>word</i>", "a bold word"},
        HtmlCase{"BlockTagsBreakLines", "<p>one</p><p>two<br/>three</p>", "one\ntwo\nthree"},
        HtmlCase{"StyleAndCommentsAreNoText",
                 "<html><head><STYLE type=\"text/css\">.a { b: c; }</STYLE></head>"
                 "<!-- <p>hidden</p> --><body>shown</body></html>",
                 "shown"},
        HtmlCase{"TableCellsSeparated", "<table><tr><td><b>type</b><td>pathname</td></tr></table>",
                 "type pathname"},
        HtmlCase{"NamedReferences", "&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;&nbsp;d",
                 "<a> & \"b\" 'c' d"},
        HtmlCase{"NumericReferences", "&#65;&#x42;&#xe9;&#8364;", "AB\xc3\xa9\xe2\x82\xac"},
        HtmlCase{"UnknownReferencesKept", "&bogus; &#xZZ; & alone &#0;",
                 "&bogus; &#xZZ; & alone &#0;"},
        HtmlCase{"BlanksFolded", "  a \n\t b  <p>  </p>  c  ", "a b\nc"},
        HtmlCase{"UnclosedTagIsText", "a < b", "a < b"}),
    [](const auto& info) { return std::string(info.param.name); });

// The input is what typeid(...).name() gives, a mangled name with GCC and Clang. std::string has a
// short name of its own, since its demangled form is a long template. The vector's expected text
// is the demangler's spelling, with the allocator and the space in "> >". Text that does not
// demangle comes back unchanged.
TEST(ParameterTypeName, NamesCommonTypesAndDemanglesTheRest) {
  EXPECT_EQ(parameterTypeName(typeid(std::string).name()), "string");
  EXPECT_EQ(parameterTypeName(typeid(double).name()), "double");
  EXPECT_EQ(parameterTypeName(typeid(bool).name()), "bool");
  EXPECT_EQ(parameterTypeName(typeid(std::vector<int>).name()),
            "std::vector<int, std::allocator<int> >");
  EXPECT_EQ(parameterTypeName("not a mangled name"), "not a mangled name");
}

// done and total are bytes, seconds the time elapsed so far.
struct ProgressCase {
  const char* name;
  std::uint64_t done, total;
  double seconds;
  std::string line;
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << c.name;
}

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, FormatsTheLine) {
  const ProgressCase& c = GetParam();
  // The last argument is the number of cells in the bar, ten here, so one # stands for a full ten
  // percent.
  EXPECT_EQ(formatProgressLine(c.done, c.total, c.seconds, 10), c.line);
}

// A MB is 1000000 bytes. Half: 50 MB in 10 s is 5.0 MB/s, and the other 50 MB need 10 s more.
// HoursLeft: 4999 MB at 1 MB/s is 4999 s, or 1:23:19. At zero seconds there is no rate and so no
// estimate; a total of zero shows a full bar, also without an estimate.
INSTANTIATE_TEST_SUITE_P(
    Bar, Progress,
    ::testing::Values(ProgressCase{"Start", 0, 100000000, 0.0,
                                   "[..........]   0.0%  0.0 of 100.0 MB  0.0 MB/s  --:-- left"},
                      ProgressCase{"Half", 50000000, 100000000, 10.0,
                                   "[#####.....]  50.0%  50.0 of 100.0 MB  5.0 MB/s  0:10 left"},
                      ProgressCase{"HoursLeft", 1000000, 5000000000, 1.0,
                                   "[..........]   0.0%  1.0 of 5000.0 MB  1.0 MB/s  1:23:19 left"},
                      ProgressCase{"DonePastTotalIsClamped", 300, 200, 1.0,
                                   "[##########] 100.0%  0.0 of 0.0 MB  0.0 MB/s  0:00 left"},
                      ProgressCase{"NoTotal", 0, 0, 1.0,
                                   "[##########] 100.0%  0.0 of 0.0 MB  0.0 MB/s  --:-- left"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
  const char* name;
  std::string text;
  bool escaped;      // not valid UTF-8: written in the escaped form
  std::string shown; // what the JSON holds
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonTexts : public ::testing::TestWithParam<TextCase> {};

// Goes the whole way round: text to JSON value, dumped, parsed, and turned back into the original
// bytes, which may be no valid UTF-8.
TEST_P(JsonTexts, AreValidJsonAndReadBackToTheSameBytes) {
  const TextCase& c = GetParam();
  // Starts as the opposite of the expected flag, so a jsonText that leaves it unset fails in both
  // directions.
  bool escaped = !c.escaped;
  const std::string shown = jsonText(c.text, &escaped);
  EXPECT_EQ(escaped, c.escaped);
  EXPECT_EQ(shown, c.shown);
  // The JSON library refuses invalid UTF-8: the form it gets must dump and parse.
  const nlohmann::json parsed = nlohmann::json::parse(nlohmann::json(shown).dump());
  const std::string back = parsed.get<std::string>();
  // The flag decides whether to unescape. A valid text holding 100% is stored as it is and must
  // not be run through unescapeText.
  EXPECT_EQ(escaped ? unescapeText(back) : back, c.text);
}

// Only a text with invalid UTF-8 is escaped, and then its own percent signs become %25, so each %
// in the result starts an escape. Valid sequences beside the bad bytes stay. CutSequence lacks its
// third byte, Overlong spends two bytes on a slash, and Surrogate encodes U+D800; UTF-8 forbids
// all three.
INSTANTIATE_TEST_SUITE_P(
    Host, JsonTexts,
    ::testing::Values(TextCase{"Ascii", "/tmp/roads.gr", false, "/tmp/roads.gr"},
                      TextCase{"Utf8KeepsItsPercent", "/tmp/caf\xc3\xa9 100%.gr", false,
                               "/tmp/caf\xc3\xa9 100%.gr"},
                      TextCase{"Latin1", "/tmp/caf\xe9.gr", true, "/tmp/caf%E9.gr"},
                      TextCase{"Latin1WithPercent", "/tmp/50%\xff.gr", true, "/tmp/50%25%FF.gr"},
                      TextCase{"CutSequence", "a\xe2\x82", true, "a%E2%82"},
                      TextCase{"Overlong", "\xc0\xaf", true, "%C0%AF"},
                      TextCase{"Surrogate", "\xed\xa0\x80", true, "%ED%A0%80"},
                      TextCase{"ValidBesideInvalid", "\xc3\xa9\xe9", true, "\xc3\xa9%E9"}),
    [](const auto& info) { return std::string(info.param.name); });

// JSON has no literal for NaN or infinity, and the library would write null for them, losing which
// one it was. The sign of a NaN is dropped, that of an infinity kept.
TEST(JsonNumbers, NonFiniteValuesAreNamedStrings) {
  EXPECT_EQ(jsonNumber(std::nan("")).dump(), "\"NaN\"");
  EXPECT_EQ(jsonNumber(-std::nan("")).dump(), "\"NaN\"");
  EXPECT_EQ(jsonNumber(std::numeric_limits<double>::infinity()).dump(), "\"Infinity\"");
  EXPECT_EQ(jsonNumber(-std::numeric_limits<double>::infinity()).dump(), "\"-Infinity\"");
  EXPECT_EQ(jsonNumber(-7.5).dump(), "-7.5");
}

// checkAsked with an empty checkPassed stands for a check that was wanted but gave no verdict;
// without checkAsked an empty checkPassed is nothing to complain of. An empty failure means the
// run passes.
struct StrictCase {
  const char* name;
  std::uint64_t warnings;
  std::vector<std::string> fileWarnings;
  bool checkAsked;
  std::optional<bool> checkPassed; // empty: no check report
  std::optional<std::string> failure;
};

void PrintTo(const StrictCase& c, std::ostream* os) {
  *os << c.name;
}

class Strict : public ::testing::TestWithParam<StrictCase> {};

TEST_P(Strict, FailsOnWarningsAFailedCheckAndACheckThatDidNotRun) {
  const StrictCase& c = GetParam();
  RunReport report;
  report.warnings = c.warnings;
  report.fileWarnings = c.fileWarnings;
  report.checkAsked = c.checkAsked;
  if (c.checkPassed) {
    // A report that is present and lists no problem counts as passed; a single entry in problems
    // turns it into a failed one.
    report.check = CheckReport();
    if (!*c.checkPassed)
      report.check->problems.push_back("a negative weight");
  }
  EXPECT_EQ(strictFailure(report), c.failure);
}

// Both kinds of warnings are added up: 2 counted and 1 from the file make "3 warnings", while a
// sum of 1 takes the singular. Several reasons are joined by a semicolon after one "--strict:".
INSTANTIATE_TEST_SUITE_P(
    Host, Strict,
    ::testing::Values(
        StrictCase{"Clean", 0, {}, false, std::nullopt, std::nullopt},
        StrictCase{"CheckPassed", 0, {}, true, true, std::nullopt},
        StrictCase{"OneWarning", 1, {}, false, std::nullopt, "--strict: 1 warning"},
        StrictCase{"FileWarningsCount", 2, {"g.gr: cut short"}, true, true, "--strict: 3 warnings"},
        // The failed check is named, in one line, beside the warnings.
        StrictCase{
            "CheckFailed", 0, {}, true, false, "--strict: the check failed: a negative weight"},
        StrictCase{"WarningsAndAFailedCheck",
                   1,
                   {},
                   true,
                   false,
                   "--strict: 1 warning; the check failed: a negative weight"},
        // Out of memory in the check: no verdict is no pass.
        StrictCase{
            "CheckDidNotRun", 0, {}, true, std::nullopt, "--strict: the check could not run"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TerminalCase {
  const char* name;
  std::string raw, shown;
};

void PrintTo(const TerminalCase& c, std::ostream* os) {
  *os << c.name;
}

class Terminal : public ::testing::TestWithParam<TerminalCase> {};

// Unlike label escaping, line feeds and tabs pass through, because the text is meant to be read on
// the screen over several lines.
TEST_P(Terminal, ControlsAreEscapedLineFeedsTabsAndTextAreNot) {
  EXPECT_EQ(escapeForTerminal(GetParam().raw), GetParam().shown);
}

// A carriage return is escaped here as \x0d, not as \r. Some literals are cut in two because a hex
// escape takes all the hex digits after it: "\x9b2" would be read as one escape. In CutSequence e2
// is kept, being outside 0x80 to 0x9f, and 9b is escaped.
INSTANTIATE_TEST_SUITE_P(
    Host, Terminal,
    ::testing::Values(
        TerminalCase{"SevenBitControls", "x\x1b]0;title\x07\r\nnext\tfield\x7f\xc3\xa9",
                     "x\\x1b]0;title\\x07\\x0d\nnext\tfield\\x7f\xc3\xa9"},
        // 0x9b alone is CSI to a terminal of 8-bit controls.
        TerminalCase{"LoneEightBitControl",
                     "a\x9b"
                     "2Jb\x80",
                     "a\\x9b2Jb\\x80"},
        // U+009B in UTF-8 is CSI to a UTF-8 terminal.
        TerminalCase{"C1ControlInUtf8",
                     "a\xc2\x9b"
                     "2J\xc2\x85",
                     "a\\xc2\\x9b2J\\xc2\\x85"},
        // Latin-1 bytes, invalid UTF-8 but no controls, and U+00A0 on: shown as they are.
        TerminalCase{"TextAboveTheControls", "caf\xe9 \xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80",
                     "caf\xe9 \xc2\xa0\xe2\x82\xac\xf0\x9f\x98\x80"},
        // A continuation byte after a cut sequence is a lone byte again.
        TerminalCase{"CutSequence", "\xe2\x9b!", "\xe2\\x9b!"}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected number of strongly connected components and the node count of the largest, 0 for a
// graph without nodes.
struct ComponentCase {
  const char* name;
  std::uint32_t nodes;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> arcs;
  std::uint64_t components, largest;
};

void PrintTo(const ComponentCase& c, std::ostream* os) {
  *os << c.name;
}

class StrongComponents : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(StrongComponents, AreCountedWithTheLargest) {
  const ComponentCase& c = GetParam();
  // Turns the arc list into the form the function takes: the targets of node v lie in targets from
  // offsets[v] up to offsets[v + 1]. Counting out-arcs one place further on makes the sums below
  // give beginnings. Chain: counts {0,1,1,0} become offsets {0,1,2,2}, with targets {1,2}.
  std::vector<std::uint32_t> offsets(c.nodes + 1, 0), targets;
  for (const auto& arc : c.arcs)
    ++offsets[arc.first + 1];
  for (std::uint32_t v = 0; v < c.nodes; ++v)
    offsets[v + 1] += offsets[v];
  targets.resize(c.arcs.size());
  // A copy serves as the moving write position of each node, since offsets must keep the
  // beginnings. With no nodes offsets has its one entry and this is empty.
  std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
  for (const auto& arc : c.arcs)
    targets[fill[arc.first]++] = arc.second;
  const Components found = stronglyConnectedComponents(c.nodes, offsets, targets);
  EXPECT_EQ(found.count, c.components);
  EXPECT_EQ(found.largest, c.largest);
}

// A path of n nodes closed into one cycle: deep enough to overflow a recursive search.
ComponentCase longCycle(std::uint32_t n) {
  // The name is fixed whatever n is, so a second call in the same suite would make a duplicate
  // test name.
  ComponentCase c{"MillionNodeCycle", n, {}, 1, n};
  for (std::uint32_t v = 0; v < n; ++v)
    c.arcs.push_back({v, (v + 1) % n});
  return c;
}

// In TwoCyclesJoinedOneWay the arc 1 -> 2 has no way back, so {0,1} and {2,3,4} stay apart: two
// components, the largest of 3. A self-loop joins nothing, and a node without arcs is a component
// by itself.
INSTANTIATE_TEST_SUITE_P(
    Host, StrongComponents,
    ::testing::Values(
        ComponentCase{"NoNodes", 0, {}, 0, 0}, ComponentCase{"LoneNodes", 3, {}, 3, 1},
        ComponentCase{"SelfLoop", 2, {{0, 0}}, 2, 1},
        ComponentCase{"Chain", 3, {{0, 1}, {1, 2}}, 3, 1},
        ComponentCase{
            "TwoCyclesJoinedOneWay", 5, {{0, 1}, {1, 0}, {2, 3}, {3, 4}, {4, 2}, {1, 2}}, 2, 3},
        ComponentCase{"ParallelArcs", 2, {{0, 1}, {0, 1}, {1, 0}}, 1, 2}, longCycle(1000000)),
    [](const auto& info) { return std::string(info.param.name); });

// Several blocks of edges and nodes, with what a pass in id order decides by
// its order: -0 before +0 as the smallest weight, a NaN weight and NaN
// coordinates, infinities. Every thread count gives one pass's figures.
TEST(Figures, AreThoseOfOnePassOnAnyNumberOfThreads) {
  // Two and three times 2^20, plus a few: the last stretch of nodes and of edges is a short one.
  const unsigned int nodes = (1u << 20) * 2 + 17, edges = (1u << 20) * 3 + 5;
  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  std::vector<ovn::node> n;
  graph->createNodes(nodes, n);
  auto* weights = graph->getLocalProperty<ovn::DoubleProperty>("weights");
  auto* layout = graph->getLocalProperty<ovn::LayoutProperty>("viewLayout");
  // The special weights lie in different stretches of 2^20 edges: -0 in the first, +0 in the
  // second, NaN in the third, infinity on the very last edge. The others run from 1 to 5, so the
  // smallest weight is a zero and only the order decides its sign.
  const auto weightOf = [](unsigned int k) {
    if (k == 7)
      return -0.0;
    if (k == (1u << 20) + 3)
      return 0.0;
    if (k == (1u << 21) + 1)
      return std::nan("");
    if (k == edges - 1)
      return std::numeric_limits<double>::infinity();
    return 1.0 + k % 5;
  };
  // The expected limits come from a plain loop with strict comparisons. A NaN compares false and
  // changes neither; +0 is not less than -0, so the earlier -0 stays.
  double plainMin = std::numeric_limits<double>::infinity(), plainMax = -plainMin;
  for (unsigned int k = 0; k < edges; ++k) {
    const ovn::edge e = graph->createEdge(n[k % nodes], n[(k * 7) % nodes]);
    weights->setEdgeValue(e, weightOf(k));
    if (weightOf(k) < plainMin)
      plainMin = weightOf(k);
    if (weightOf(k) > plainMax)
      plainMax = weightOf(k);
  }
  std::vector<bool> placed(nodes, false);
  double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
  unsigned int placedCount = 0;
  // Only each third node is placed, and the expected box is taken from those alone.
  for (unsigned int k = 0; k < nodes; k += 3) {
    // 999999 is a multiple of 3, so the loop does reach it. Its NaN is left out of the x limits,
    // yet its y still counts: the axes are treated separately.
    const float x = k == 999999 ? std::nanf("") : static_cast<float>(k % 1001) - 500.0f;
    const float y = static_cast<float>(k) * 0.5f;
    layout->setNodeValue(n[k], ovn::Coord(x, y, 0.0f));
    placed[k] = true;
    ++placedCount;
    if (!std::isnan(x)) {
      lowX = std::min<double>(lowX, x);
      highX = std::max<double>(highX, x);
    }
    lowY = std::min<double>(lowY, y);
    highY = std::max<double>(highY, y);
  }
  // The figures from one thread are checked against the plain loops first, and then serve as the
  // reference for the other thread counts.
  const GraphFigures one = computeFigures(*graph, placed, 1);
  EXPECT_TRUE(one.hasEdges);
  EXPECT_EQ(one.weightMin, plainMin);
  // -0.0 == 0.0 is true, so the comparison above cannot tell which zero was kept; the sign bit
  // can.
  EXPECT_TRUE(std::signbit(one.weightMin)) << "the first of the equal smallest weights";
  EXPECT_EQ(one.weightMax, plainMax);
  EXPECT_TRUE(std::isnan(one.weightSum));
  EXPECT_EQ(one.placedNodes, placedCount);
  EXPECT_EQ(one.boxMin[0], lowX);
  EXPECT_EQ(one.boxMax[0], highX);
  EXPECT_EQ(one.boxMin[1], lowY);
  EXPECT_EQ(one.boxMax[1], highY);
  EXPECT_EQ(one.boxMin[2], 0.0);
  // 16 threads are more than there are stretches of 2^20 edges, so some may find nothing to do.
  for (const unsigned int threads : {2u, 3u, 16u}) {
    const GraphFigures f = computeFigures(*graph, placed, threads);
    EXPECT_EQ(std::signbit(f.weightMin), std::signbit(one.weightMin)) << threads;
    EXPECT_EQ(f.weightMin, one.weightMin) << threads;
    EXPECT_EQ(f.weightMax, one.weightMax) << threads;
    // Needs isnan, since a NaN is unequal even to itself.
    EXPECT_TRUE(std::isnan(f.weightSum)) << threads;
    EXPECT_EQ(f.placedNodes, one.placedNodes) << threads;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(f.boxMin[k], one.boxMin[k]) << threads << " axis " << k;
      EXPECT_EQ(f.boxMax[k], one.boxMax[k]) << threads << " axis " << k;
    }
  }
  // Without the NaN and the infinity the sum is exact, whatever the threads.
  weights->setEdgeValue(ovn::edge((1u << 21) + 1), 1.0);
  // Edge ids follow the order of creation, so these are the edges given special weights above.
  // What remains are whole numbers from 0 to 5, with a sum below 16 million, far under 2^53: no
  // partial sum is rounded, in whatever order the parts are added.
  weights->setEdgeValue(ovn::edge(edges - 1), 1.0);
  double exact = 0;
  for (unsigned int k = 0; k < edges; ++k)
    exact += weights->getEdgeValue(ovn::edge(k));
  for (const unsigned int threads : {1u, 4u})
    EXPECT_EQ(computeFigures(*graph, placed, threads).weightSum, exact) << threads;
}

// Runs body with descriptor fd sent to a fresh temporary file; what reached it.
template <class Body> std::string whileRedirected(int fd, const Body& body) {
  std::FILE* sink = std::tmpfile();
  EXPECT_NE(sink, nullptr);
  if (sink == nullptr)
    return "";
  // Text buffered before the switch has to leave for the old destination first, or it would be
  // counted as the body's output.
  std::fflush(fd == 1 ? stdout : stderr);
  const int saved = ::dup(fd);
  ::dup2(::fileno(sink), fd);
  // A failed ASSERT inside a lambda returns from the lambda only, so the descriptor is still put
  // back below.
  body();
  // Before the descriptor is put back, or the end of the body's output would miss the sink.
  std::fflush(fd == 1 ? stdout : stderr);
  ::dup2(saved, fd);
  ::close(saved);
  std::rewind(sink);
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink)) > 0;)
    text.append(buffer, n);
  std::fclose(sink);
  return text;
}

// memoryBytes decides where the output goes under THREAD: the roughly 200 KB written here fit in 1
// MiB but not in 1000 bytes.
struct CaptureWay {
  const char* name;
  StdoutCapture::Keeping keeping;
  std::size_t memoryBytes;
};

// Every way of keeping the plug-in's output gives back the same bytes, and
// none of them reaches standard output: in memory, in memory then a file, and
// the file that stands in when no thread can be started.
TEST(Capture, KeepsEveryByteAsideAndForwardsItInOrder) {
  const std::string written = "[Warning] unknown field xin line :\nx 1 2\n\x1b[2J tail";
  const std::string expected = written + std::string(200000, 'c') + "\n";
  for (const CaptureWay& way : {CaptureWay{"memory", StdoutCapture::Keeping::THREAD, 1u << 20},
                                CaptureWay{"spilled", StdoutCapture::Keeping::THREAD, 1000},
                                CaptureWay{"file", StdoutCapture::Keeping::FILE, 1u << 20}}) {
    StdoutCapture capture(way.keeping, way.memoryBytes);
    // The capture starts and stops inside the redirection, so descriptor 1 leads to the sink
    // whenever the capture does not hold it; whatever escapes the capture ends up in leaked.
    const std::string leaked = whileRedirected(1, [&] {
      std::string error;
      ASSERT_TRUE(capture.start(error)) << error;
      std::fputs(written.c_str(), stdout);
      std::cout << std::string(200000, 'c') << '\n'; // more than a pipe holds
      // stdio may still buffer some of the text at this point. If stop did not get it into the
      // capture, it would later be flushed to the sink and show in leaked.
      capture.stop();
    });
    EXPECT_EQ(leaked, "") << way.name;
    EXPECT_EQ(capture.bytes(), expected.size()) << way.name;
    EXPECT_EQ(capture.lostBytes(), 0u) << way.name;
    // Forwarded twice: what was kept stays until the capture goes.
    for (int pass = 0; pass < 2; ++pass) {
      std::FILE* sink = std::tmpfile();
      ASSERT_NE(sink, nullptr);
      ConsoleStream out(::fileno(sink));
      EXPECT_TRUE(capture.forwardTo(out)) << way.name;
      std::rewind(sink);
      // One byte more than expected, so that surplus output is read too and makes the comparison
      // fail.
      std::string forwarded(expected.size() + 1, '\0');
      forwarded.resize(std::fread(forwarded.data(), 1, forwarded.size(), sink));
      std::fclose(sink);
      EXPECT_EQ(forwarded, expected) << way.name << " pass " << pass;
    }
  }
}

TEST(Capture, OutputPastMemoryWithNoFolderForAFileIsLostWithItsReason) {
  const ScopedEnvironment missing("TMPDIR", "/nonexistent-orvane-folder");
  // Room for 10 bytes against the 15 written below, so memory cannot hold them all and a file is
  // needed, which the missing folder prevents.
  StdoutCapture capture(StdoutCapture::Keeping::THREAD, 10);
  const std::string leaked = whileRedirected(1, [&] {
    std::string error;
    // Starting succeeds all the same: under THREAD the missing folder matters only once memory is
    // full.
    ASSERT_TRUE(capture.start(error)) << error;
    std::fputs("123456789abcdef", stdout);
    capture.stop();
  });
  EXPECT_EQ(leaked, "");
  // bytes counts all that was written, the lost part included.
  EXPECT_EQ(capture.bytes(), 15u);
  // Whole chunks are kept or lost, and nothing after the first lost one: the
  // kept part is a beginning of the output, however the pipe split it.
  EXPECT_GT(capture.lostBytes(), 0u);
  EXPECT_THAT(capture.lossReason(), ::testing::HasSubstr("/nonexistent-orvane-folder"));
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  ConsoleStream out(::fileno(sink));
  // True is about writing out what was kept; lost bytes do not make it false.
  EXPECT_TRUE(capture.forwardTo(out));
  std::rewind(sink);
  char buffer[64];
  const std::string forwarded(buffer, std::fread(buffer, 1, sizeof buffer, sink));
  std::fclose(sink);
  // How the pipe splits the text is not fixed, so only the sum is. Chunks of 8 and 7 would keep 8
  // and lose 7; one chunk of 15 would keep nothing.
  EXPECT_EQ(forwarded.size() + capture.lostBytes(), 15u);
  EXPECT_EQ(forwarded, std::string("123456789abcdef").substr(0, forwarded.size()));

  // Without a thread the file is all there is: no file, no capture.
  StdoutCapture direct(StdoutCapture::Keeping::FILE);
  std::string error;
  // Here the failure comes at the start and with its reason, before any output could be lost.
  EXPECT_FALSE(direct.start(error));
  EXPECT_THAT(error, ::testing::HasSubstr("/nonexistent-orvane-folder"));
}

} // namespace
