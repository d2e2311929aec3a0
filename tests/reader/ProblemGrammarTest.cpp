// The grammar of max-flow, min-cost flow, assignment and edge files on every
// road: each row of a kind's table read line by line (with and without the
// fast path), by the sequential road and by the chunked road on several
// threads in tiny chunks, with the same records, counts and first rejected
// line; the public files of each kind the same way; and the sniffing of a
// problem line for a host.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <dimacs/ByteSource.h>
#include <dimacs/ChunkedParse.h>
#include <dimacs/ProblemGrammar.h>
#include <dimacs/ProblemKinds.h>
#include <dimacs/Reader.h>

#include "RealData.h"
#include "RecordText.h"
#include "ScratchDir.h"

namespace {

using dimacs::ProblemKind;

// Seventeen significant digits tell any two finite doubles apart, so a capacity that differs in
// its last bit on one road shows in the text. The sign of zero stays too: -0 prints as "-0", while
// 1e3 prints as "1000". The longest such number takes 24 characters, so 32 bytes hold it with its
// terminator.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Every record as a line of text, in the order it came; an arc shows VALUES
// values (the count its kind gives), so that a missing or extra one shows.
template <unsigned VALUES> struct KindText : orvane::test::RecordTextBase {
  // The name comes from the kind and not from the file, so "p edges 3 0" is recorded as "p edge 3
  // 0".
  void problem(ProblemKind kind, std::uint32_t n, std::int64_t m) {
    text += std::string("p ") + dimacs::problemKindName(kind) + " " + std::to_string(n) + " " +
            std::to_string(m) + "\n";
  }
  // The ids are written as the parser hands them over, counted from 0: the line "a 1 2 5" gives "a
  // 0 1 5".
  void arc(std::uint32_t s, std::uint32_t t, const double* values) {
    text += (VALUES == 0 ? "e " : "a ") + std::to_string(s) + " " + std::to_string(t);
    // A kind without arc values must pass a null pointer and the others must not. A breach puts a
    // mark in the record that no expected text contains: KindText<0> given a pointer writes "e 0 1
    // (values)".
    if ((values == nullptr) != (VALUES == 0))
      text += values == nullptr ? " (no values)" : " (values)";
    // The null test comes before the index, so a missing array ends as a failed comparison and not
    // as a crash.
    for (unsigned k = 0; values != nullptr && k < VALUES; ++k)
      text += " " + number(values[k]);
    text += "\n";
  }
  void terminal(std::uint32_t k, bool isSource) {
    text += (isSource ? "s " : "t ") + std::to_string(k) + "\n";
  }
  void supply(std::uint32_t k, double v) {
    text += "supply " + std::to_string(k) + " " + number(v) + "\n";
  }
  void firstSide(std::uint32_t k) { text += "first " + std::to_string(k) + "\n"; }
  void nodeWeight(std::uint32_t k, double w) {
    text += "weight " + std::to_string(k) + " " + number(w) + "\n";
  }
};

// How one road read a text.
struct Outcome {
  // After a rejection these are the records of the lines before the rejected one.
  std::string records;
  bool ok = true;
  // Lines count from 1 over the whole file, so the tables can use 0 for a text that is read to its
  // end.
  std::uint64_t rejected = 0;
  std::string reason;
  dimacs::Counts counts;
  // How far the road got: the line count comes from the parser's state, the bytes from its result.
  // The bytes of a rejected line are included.
  std::uint64_t lines = 0, bytes = 0;

  // Puts everything the roads must agree on in one string, so that a single comparison covers it
  // and a failure prints both sides. Counts, lines and bytes are in it after a rejection as well,
  // so a road that counts anything beyond the rejected line differs even when its records are
  // right.
  std::string whole() const {
    const dimacs::Counts& c = counts;
    return records + (ok ? "ok" : "line " + std::to_string(rejected) + ": " + reason) +
           " | problem " + std::to_string(c.problemLines) + " arcs " + std::to_string(c.arcs) +
           " nodes " + std::to_string(c.nodeLines) + " comments " + std::to_string(c.comments) +
           " unknown " + std::to_string(c.unknown) + " blank " + std::to_string(c.blank) +
           " lines " + std::to_string(lines) + " bytes " + std::to_string(bytes);
  }
};

// Shared by all the roads, the chunked one included, so that their outcomes are filled from the
// same places. The state must be the one the parser was given: counts and line number are taken
// from there.
Outcome outcome(const dimacs::ParseResult& r, std::string records, const dimacs::State& state) {
  Outcome o;
  o.records = std::move(records);
  o.ok = r.ok;
  o.rejected = r.rejection.line;
  o.reason = r.rejection.reason;
  o.counts = state.counts;
  o.lines = state.line;
  o.bytes = r.bytesRead;
  return o;
}

// The grammar without its fast path: what every usual line must read as.
struct GeneralRulesOnly {
  template <class Sink>
  const char* fastLine(const char*, const char*, bool, dimacs::State&, Sink&) const {
    // Null says that the line was not taken here, which leaves every line to line() below.
    return nullptr;
  }
  template <class Sink>
  bool line(std::string_view text, dimacs::State& state, Sink& sink,
            dimacs::Rejection& rejection) const {
    // A new ProblemGrammar for each line is enough, because what one line must tell the next, such
    // as the kind of the problem, travels in state.
    return dimacs::ProblemGrammar().line(text, state, sink, rejection);
  }
  // Passed on unchanged, so that this grammar differs from the real one in the fast path alone.
  bool standsAlone(const dimacs::State& state) const {
    return dimacs::ProblemGrammar().standsAlone(state);
  }
};

// Through parseLine, one line at a time, as the import's treatLine reads.
template <class Sink, class Grammar>
Outcome lineByLine(const Grammar& grammar, const std::string& text) {
  // What follows the last line feed is handed over too, even when it is empty: "p col 0 0\n\n"
  // makes three calls, the last two with an empty line, and an empty text makes one. The line and
  // blank counts of the other roads must match this.
  dimacs::State state;
  Sink sink;
  dimacs::ParseResult r;
  for (std::size_t at = 0;;) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t stop = lf == std::string::npos ? text.size() : lf;
    // Set before the line is parsed, so that a rejected line is counted with its line feed. For "p
    // max 3\n" this gives 8; without the line feed it would be 7, the size of the text.
    r.bytesRead = lf == std::string::npos ? text.size() : lf + 1;
    // The view leaves out the line feed but keeps a carriage return before it, so rows ending in
    // "\r\n" test that the grammar copes with it.
    if (!dimacs::parseLine(grammar, std::string_view(text).substr(at, stop - at), state, sink,
                           r.rejection)) {
      r.ok = false;
      break;
    }
    if (lf == std::string::npos)
      break;
    at = lf + 1;
  }
  return outcome(r, sink.text, state);
}

template <class Sink> Outcome sequential(const std::string& path) {
  dimacs::ByteSource source;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this function
  // must return an Outcome. A source that does not open is therefore reported and the parse is
  // still tried.
  EXPECT_TRUE(source.open(path)) << source.error();
  dimacs::State state;
  Sink sink;
  const dimacs::ParseResult r = dimacs::parseSource(dimacs::ProblemGrammar(), source, state, sink,
                                                    [](std::uint64_t, std::uint64_t) {});
  return outcome(r, sink.text, state);
}

template <class Sink>
Outcome chunked(const std::string& path, unsigned threads, std::size_t bytes) {
  dimacs::ByteSource source;
  EXPECT_TRUE(source.open(path)) << source.error();
  dimacs::State state;
  // Records met before the chunks start go to this sink and not through the callback, so both
  // texts are needed for the whole file.
  Sink head;
  std::string records;
  dimacs::ChunkOptions options;
  options.threads = threads;
  options.chunkBytes = bytes;
  dimacs::ChunkPool<Sink> pool;
  const dimacs::ChunkedResult r = dimacs::parseChunked<Sink>(
      dimacs::ProblemGrammar(), source, state, head, options, pool,
      [&records](Sink& b, const dimacs::ChunkInfo& info, dimacs::ChunkOrder&) {
        // The records of unknown lines name lines of the whole file, as in "? e at 4", so a
        // chunk's text needs the chunk's first line before it is joined. The string is appended to
        // without a lock: the comparison relies on this callback being called for one chunk at a
        // time, in file order.
        records += b.placed(info.firstLine);
        return true;
      },
      [](Sink&, const dimacs::ChunkInfo&) {});
  // The head's records come first: the chunks' wait for its problem line.
  return outcome(r, head.text + records, state);
}

// path compressed by gzip, and by bgzip when it is there: pieces that
// decompress on their own, whose output the chunks borrow.
std::vector<std::string> compressed(const std::string& path) {
  std::vector<std::string> packed{path + ".gz"};
  std::string command = "gzip -1 -c '" + path + "' > '" + packed[0] + "'";
  if (std::system("command -v bgzip >/dev/null 2>&1") == 0) {
    packed.push_back(path + ".bgz");
    command += " && bgzip -c '" + path + "' > '" + packed[1] + "'";
  }
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return packed;
}

// Reads text on every road; every one must agree with the sequential road,
// whose outcome is returned.
template <class Sink>
Outcome everyRoad(const orvane::test::ScratchDir& dir, const std::string& text,
                  bool compressedToo = false) {
  const std::string path = dir.write("kind.txt", text);
  const Outcome expected = sequential<Sink>(path);
  EXPECT_EQ(lineByLine<Sink>(dimacs::ProblemGrammar(), text).whole(), expected.whole())
      << "line by line";
  EXPECT_EQ(lineByLine<Sink>(GeneralRulesOnly(), text).whole(), expected.whole())
      << "by the general rules alone";
  std::vector<std::string> paths{path};
  if (compressedToo)
    for (const std::string& p : compressed(path))
      paths.push_back(p);
  for (const std::string& p : paths) {
    for (const unsigned threads : {2u, 4u})
      for (const std::size_t bytes : {std::size_t(1), std::size_t(6), std::size_t(64)})
        EXPECT_EQ(chunked<Sink>(p, threads, bytes).whole(), expected.whole())
            << p << " on " << threads << " threads, chunks of " << bytes << " bytes";
  }
  return expected;
}

// One row of a kind's table: lines after the problem line, and either the
// records they give or the line (of the whole file) rejected first and words
// of its reason.
struct Row {
  // Each line here must end with its line feed, since the tail is appended directly and would
  // otherwise join the last one.
  std::string lines;
  std::string records;
  std::uint64_t rejected = 0;
  std::vector<std::string> words = {};
};

// The usual lines after a row: arcs among nodes 1..4 in chunks.
struct Tail {
  // Both are built in step: records is what the sink must write for text.
  std::string text, records;
};

// An empty extra makes "e" lines without values. Otherwise extra stands between the head and the
// number k, which becomes the last value: " 0 9 " gives the values 0, 9 and k. The two extras are
// separate because the file's spelling and the record's may differ.
Tail arcTail(const std::string& extra, const std::string& extraRecord) {
  Tail tail;
  for (int k = 1; k <= 24; ++k) {
    // Both ids stay in 1..4 for every k. With extra " ", k = 1 gives u = 2 and v = 4, so the line
    // "a 2 4 1" and the record "a 1 3 1"; k = 2 gives 3 and 3, an arc from a node to itself, as
    // does every even k.
    const int u = k % 4 + 1, v = (k * 3) % 4 + 1;
    tail.text += (extra.empty() ? "e " : "a ") + std::to_string(u) + " " + std::to_string(v) +
                 (extra.empty() ? "" : extra + std::to_string(k)) + "\n";
    tail.records += (extra.empty() ? "e " : "a ") + std::to_string(u - 1) + " " +
                    std::to_string(v - 1) + (extra.empty() ? "" : extraRecord + std::to_string(k)) +
                    "\n";
  }
  return tail;
}

template <unsigned VALUES>
void expectTable(const std::string& problemLine, const Tail& tail, const std::vector<Row>& rows,
                 bool compressedToo = false) {
  orvane::test::ScratchDir dir("problem-grammar");
  // The sink writes a problem line back as it is written here.
  const std::string problemRecord = problemLine + "\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(problemLine + "\n" + row.lines);
    const Outcome got =
        everyRoad<KindText<VALUES>>(dir, problemLine + "\n" + row.lines + tail.text, compressedToo);
    EXPECT_EQ(got.records, problemRecord + row.records + (row.rejected == 0 ? tail.records : ""));
    EXPECT_EQ(got.ok, row.rejected == 0) << got.whole();
    EXPECT_EQ(got.rejected, row.rejected) << got.reason;
    for (const std::string& word : row.words)
      EXPECT_NE(got.reason.find(word), std::string::npos) << "'" << word << "' in " << got.reason;
  }
}

TEST(ProblemGrammar, ProblemLines) {
  struct Case {
    std::string text, records;
    std::uint64_t rejected;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"c a comment\np max 3 2\n", "p max 3 2\n", 0, {}},
      {"p\tmin  3\t2\r\n", "p min 3 2\n", 0, {}},
      {"p asn 2 0", "p asn 2 0\n", 0, {}},
      {"p edges 3 0\n", "p edge 3 0\n", 0, {}},
      {"p col 0 0\n\n", "p col 0 0\n", 0, {}},
      {"END\n  end\nEnd of file\np max 2 0\n", "p max 2 0\n", 0, {}},
      {"xy 1\np max 2 0\n", "? xy at 1\np max 2 0\n", 0, {}},
      {"", "", 0, {}},
      {"a 1 2 3\np max 3 1\n", "", 1, {"'a' line before the problem line"}},
      {"n 1 s\np max 3 1\n", "", 1, {"'n' line before the problem line"}},
      {"x 1\np max 3 1\n", "", 1, {"'x' line before the problem line"}},
      {"p max 3 1\np max 3 1\n", "p max 3 1\n", 2, {"second problem line"}},
      {"p sp 3 1\n", "", 1, {"'sp'", "shortest-path"}},
      {"p flow 3 1\n", "", 1, {"'flow'"}},
      {"p MAX 3 1\n", "", 1, {"'MAX'"}},
      {"p max 3\n", "", 1, {"needs a kind, a node count and an arc count"}},
      {"p max 3 1 7\n", "", 1, {"too many fields"}},
      {"p max -1 0\n", "", 1, {"node count", "negative"}},
      {"p max 3x 0\n", "", 1, {"node count '3x'", "not a whole number"}},
      {"p max 2147483648 0\n", "", 1, {"node count", "does not fit"}},
      {"p max 2 9223372036854775807\n", "p max 2 9223372036854775807\n", 0, {}},
      {"p col 2 9223372036854775808\n", "", 1, {"arc count", "past the largest count"}},
      {"p min 2 99999999999999999999999\n", "", 1, {"arc count", "past the largest count"}},
      {"p max 3 -2\n", "", 1, {"arc count", "negative"}},
      {"p max 3 2.0\n", "", 1, {"arc count '2.0'"}},
      {"p min 0 0\nn 1 5\n", "p min 0 0\n", 2, {"'n' line", "declares 0 nodes"}},
      {"p col 2 1\ne 1\n", "p col 2 1\n", 2, {"too few fields", "'e' line of a coloring file"}},
  };
  orvane::test::ScratchDir dir("problem-grammar");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome got = everyRoad<KindText<1>>(dir, c.text);
    EXPECT_EQ(got.records, c.records);
    EXPECT_EQ(got.rejected, c.rejected) << got.reason;
    EXPECT_EQ(got.ok, c.rejected == 0);
    for (const std::string& word : c.words)
      EXPECT_NE(got.reason.find(word), std::string::npos) << "'" << word << "' in " << got.reason;
  }
}

// The kinds' table: in the order of the enum, each word read back as its
// kind, the property list holding every value a kind fills once, and the
// words a rejected problem line gives.
TEST(ProblemKinds, TheTableAgreesWithTheEnumThePropertyListAndTheMessages) {
  std::vector<std::string> properties;
  unsigned index = 1;
  for (const dimacs::ProblemKindInfo& k : dimacs::PROBLEM_KINDS) {
    SCOPED_TRACE(k.word);
    EXPECT_EQ(static_cast<unsigned>(k.kind), index++);
    EXPECT_EQ(&dimacs::problemKindInfo(k.kind), &k);
    EXPECT_EQ(dimacs::problemKindOf(k.word), k.kind);
    EXPECT_STREQ(dimacs::problemKindName(k.kind), k.word);
    EXPECT_EQ(k.arcValueCount == 0, k.undirected());
    for (unsigned v = 0; v < dimacs::MAX_ARC_VALUES; ++v)
      EXPECT_EQ(k.arcValues[v].property != nullptr, v < k.arcValueCount);
    for (unsigned v = 0; v < k.arcValueCount; ++v)
      properties.push_back(k.arcValues[v].property);
    if (k.nodeValue.property != nullptr)
      properties.push_back(k.nodeValue.property);
  }
  std::sort(properties.begin(), properties.end());
  properties.erase(std::unique(properties.begin(), properties.end()), properties.end());
  std::vector<std::string> listed(std::begin(dimacs::PROBLEM_PROPERTY_NAMES),
                                  std::end(dimacs::PROBLEM_PROPERTY_NAMES));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, properties);
  EXPECT_EQ(dimacs::problemKindOf("edges"), ProblemKind::EDGE);
  EXPECT_EQ(dimacs::problemKindNamed("edges"), nullptr);
  EXPECT_STREQ(dimacs::problemKindChoices(), "max, min, asn, edge or col");
  orvane::test::ScratchDir dir("problem-kinds");
  EXPECT_EQ(everyRoad<KindText<1>>(dir, "p flow 3 1\n").reason,
            "the problem kind is 'flow', not max, min, asn, edge or col");
}

TEST(ProblemGrammar, MaxFlowLines) {
  // The terminals: lines 2 and 3 of the file.
  const std::string t = "n 1 s\nn 4 t\n", tr = "s 0\nt 3\n";
  expectTable<1>(
      "p max 4 30", arcTail(" ", " "),
      {
          {t + "a 1 2 5\n", tr + "a 0 1 5\n"},
          {t + "a  1 2\t-3.5\r\n", tr + "a 0 1 -3.5\n"},
          {t + "a 1 2 1e3\na 2 3 +7\na 3 4 .25\n", tr + "a 0 1 1000\na 1 2 7\na 2 3 0.25\n"},
          {t + "a 1 2 -0\n", tr + "a 0 1 -0\n"},
          {t + "a 1 2 999999999\na 1 2 1234567890\n", tr + "a 0 1 999999999\na 0 1 1234567890\n"},
          {t + "e 1 2\nv 1 2 3\nxyz 1\n", tr + "? e at 4\n? v at 5\n? xyz at 6\n"},
          {"n 4 t\nc between\nn 1 s\n", "t 3\ns 0\n"},
          {"n 1 S\nn 4 T\n", tr},
          {"n 1 s\nxy 2\nn 4 t\n", "s 0\n? xy at 3\nt 3\n"},
          // Arcs before the terminals: the problem line still comes first.
          {"a 1 2 5\nn 1 s\na 2 3 6\nn 4 t\n", "a 0 1 5\ns 0\na 1 2 6\nt 3\n"},
          // Without terminal lines the file is read all the same.
          {"", ""},
          {"n 2 s\n", "s 1\n"},
          {t + "a 1 2\n", tr, 4, {"too few fields for an 'a' line of a max-flow file"}},
          {t + "a 1 2 5 6\n", tr, 4, {"too many fields for an 'a' line"}},
          {t + "a 1 5 5\n", tr, 4, {"node id 5 is outside 1..4"}},
          {t + "a 0 2 5\n", tr, 4, {"node id 0 is outside 1..4"}},
          {t + "a 1x 2 5\n", tr, 4, {"the id '1x' is not a whole number"}},
          {t + "a 1 2.0 5\n", tr, 4, {"the id '2.0'"}},
          {t + "a 1 2 5x\n", tr, 4, {"the capacity '5x' is not a number"}},
          {t + "a 1 2 .\n", tr, 4, {"capacity '.'"}},
          {t + "a 1 2 1e\n", tr, 4, {"capacity '1e'"}},
          {t + "a 1 2 0x10\n", tr, 4, {"capacity '0x10'"}},
          {"n 1 s\nn 2 s\n", "s 0\n", 3, {"second source line"}},
          {"n 1 t\nn 2 t\n", "t 0\n", 3, {"second sink line"}},
          {"n 1 s\nn 1 t\n", "s 0\n", 3, {"node 1 is already the source"}},
          {t + "n 2 s\n", tr, 4, {"third 'n' line"}},
          {t + "c\nn 2 x\n", tr, 5, {"third 'n' line"}},
          {"n 1 x\n", "", 2, {"terminal 'x'"}},
          {"n 1 src\n", "", 2, {"terminal 'src'"}},
          {"n 1\n", "", 2, {"too few fields for an 'n' line of a max-flow file"}},
          {"n 1 s 3\n", "", 2, {"too many fields for an 'n' line"}},
          {"n 9 s\n", "", 2, {"node id 9 is outside 1..4"}},
      });
}

TEST(ProblemGrammar, MinCostFlowLines) {
  // Some 90 KB of arcs between two supply lines of a node: past the reader's
  // first block, where the chunks of a bgzip file borrow its output.
  std::string far, farRecords;
  for (int k = 0; k < 6000; ++k) {
    far += "a 1 2 0 " + std::to_string(k) + " 1\n";
    farRecords += "a 0 1 0 " + std::to_string(k) + " 1\n";
  }
  expectTable<3>(
      "p min 4 30", arcTail(" 0 9 ", " 0 9 "),
      {
          {"n 1 20\nn 4 -20\n", "supply 0 20\nsupply 3 -20\n"},
          {"a 1 2 0 14 3\n", "a 0 1 0 14 3\n"},
          {"a 1 2 0 0 0\n", "a 0 1 0 0 0\n"},
          {"a 1 2 -0 0  3\n", "a 0 1 -0 0 3\n"},
          {"a 1 2  2 12  1\n", "a 0 1 2 12 1\n"},
          {"a 1 2 0.5 -1 2.25\r\n", "a 0 1 0.5 -1 2.25\n"},
          // Fields of every width the line's masks cut at once, and the ones
          // they leave to the field-by-field road: nine digits, a tab, a sign.
          {"a 1 2 0 12345678 87654321\na 00000004 3 7 1 99999999\n",
           "a 0 1 0 12345678 87654321\na 3 2 7 1 99999999\n"},
          {"a 1 2 0 123456789 1\na 1 2 0 1 -987654321\na 1 2 0 1 3\t\n",
           "a 0 1 0 123456789 1\na 0 1 0 1 -987654321\na 0 1 0 1 3\n"},
          {"a 0000000001 2 0 1 3\na 1 2 0 1 3 \n", "a 0 1 0 1 3\na 0 1 0 1 3\n"},
          {"a 1 2 0 1 3\na 4 0 0 1 3\n", "a 0 1 0 1 3\n", 3, {"node id 0"}},
          {"n 1 3\na 1 2 0 2 3\nn 4 -3\n", "supply 0 3\na 0 1 0 2 3\nsupply 3 -3\n"},
          {"e 1 2\nn 2 0\n", "? e at 2\nsupply 1 0\n"},
          {"a 1 2 0 14\n", "", 2, {"too few fields for an 'a' line of a min-cost flow"}},
          {"a 1 2 0 14 3 9\n", "", 2, {"too many fields for an 'a' line"}},
          {"a 1 2 y 1 3\n", "", 2, {"the lower bound 'y' is not a number"}},
          {"a 1 2 0 x 3\n", "", 2, {"the capacity 'x' is not a number"}},
          {"a 1 2 0 1 z\n", "", 2, {"the cost 'z' is not a number"}},
          {"a 1 2 0 1 3\na 5 2 0 1 3\n", "a 0 1 0 1 3\n", 3, {"node id 5"}},
          {"n 1\n", "", 2, {"too few fields for an 'n' line of a min-cost flow"}},
          {"n 1 2x\n", "", 2, {"the supply '2x' is not a number"}},
          // Past a double's range: not infinity nor 0 in silence.
          {"a 1 2 0 1e309 3\n", "", 2, {"the capacity '1e309' is too large"}},
          {"a 1 2 0 1 -2e400\n", "", 2, {"the cost '-2e400' is too large"}},
          {"n 1 1e-400\n", "", 2, {"the supply '1e-400' is too small"}},
          {"n 1 0.0e-400\nn 2 4.9e-324\n", "supply 0 0\nsupply 1 4.9406564584124654e-324\n"},
          {"n 5 1\n", "", 2, {"node id 5 is outside 1..4"}},
          {"p min 4 30\n", "", 2, {"second problem line"}},
          // One supply line a node: the second, far from the first or next
          // to it, ends the file where it stands, whatever the value.
          {"n 2 3\nn 2 3\n", "supply 1 3\n", 3, {"a second supply line for node 2"}},
          {"n 2 3\na 1 2 0 2 3\nc x\nn 3 1\n\na 3 4 0 1 1\nn 2 -3\na 1 3 0 1 1\n",
           "supply 1 3\na 0 1 0 2 3\nsupply 2 1\na 2 3 0 1 1\n",
           8,
           {"a second supply line for node 2"}},
          // A line longer than two of the reader's blocks: on a stream it is
          // read in turn, with the lines after it.
          {"n 2 1\nc " + std::string(140000, 'x') + "\nn 3 1\nn 2 1\n",
           "supply 1 1\nsupply 2 1\n",
           5,
           {"a second supply line for node 2"}},
          {"n 1 5\n" + far + "n 4 -5\nn 1 5\n",
           "supply 0 5\n" + farRecords + "supply 3 -5\n",
           6004,
           {"a second supply line for node 1"}},
          {"n 4 1\nn 1 -1\nn 3 0\nn 2 0\nn 1 2x\n",
           "supply 3 1\nsupply 0 -1\nsupply 2 0\nsupply 1 0\n",
           6,
           {"the supply '2x'"}},
      },
      // Compressed too: a chunk parsed again in its turn may hold borrowed output.
      true);
}

TEST(ProblemGrammar, AssignmentLines) {
  // An 'n' line carries an id alone and puts that node on the first side. The sides are not
  // checked against the arcs: after "n 1" and "n 2" the tail's arc from 4 to 2 is still accepted.
  expectTable<1>("p asn 4 30", arcTail(" ", " "),
                 {
                     {"n 1\nn 2\n", "first 0\nfirst 1\n"},
                     {"c\nn 1\nc\na 1  3 22\n\n", "first 0\na 0 2 22\n"},
                     {"a 1 3\n", "", 2, {"too few fields for an 'a' line of an assignment file"}},
                     {"n 1 2\n", "", 2, {"too many fields for an 'n' line of an assignment file"}},
                     {"a 1 3 c\n", "", 2, {"the cost 'c' is not a number"}},
                     {"n 0\n", "", 2, {"node id 0 is outside 1..4"}},
                     {"n -1\n", "", 2, {"node id -1 is outside 1..4"}},
                 });
}

TEST(ProblemGrammar, EdgeAndColoringLines) {
  // These rows serve two kinds, so the expected words stop before the name of the kind, which the
  // reason goes on to give, as in "'e' line of a coloring file". An 'a' line is unknown here and
  // is recorded, not rejected.
  const std::vector<Row> rows = {
      {"e 1 2\ne 4 4\n", "e 0 1\ne 3 3\n"},
      {"e\t1  2\r\n", "e 0 1\n"},
      {"n 1 2\nn 2 3.5\n", "weight 0 2\nweight 1 3.5\n"},
      {"a 1 2 3\nf 1\nx\n", "? a at 2\n? f at 3\n? x at 4\n"},
      {"e 1\n", "", 2, {"too few fields for an 'e' line"}},
      {"e 1 2 3\n", "", 2, {"too many fields for an 'e' line"}},
      {"e 1 5\n", "", 2, {"node id 5 is outside 1..4"}},
      {"e 1 +2\ne 1 x\n", "e 0 1\n", 3, {"the id 'x' is not a whole number"}},
      {"n 1\n", "", 2, {"too few fields for an 'n' line"}},
      {"n 1 w\n", "", 2, {"the weight 'w' is not a number"}},
  };
  expectTable<0>("p edge 4 30", arcTail("", ""), rows);
  expectTable<0>("p col 4 30", arcTail("", ""), rows);
}

TEST(ProblemGrammar, SniffsTheFirstProblemLine) {
  struct Case {
    std::string head;
    bool whole, found, shortestPath;
    ProblemKind kind;
    std::string word;
    std::uint64_t line;
  };
  const Case cases[] = {
      {"c x\np max 3 2\na 1 2 3\n", false, true, false, ProblemKind::MAX, "max", 2},
      {"p sp 3 2\n", false, true, true, ProblemKind::NONE, "sp", 1},
      {"c only\nc comments\n", false, false, false, ProblemKind::NONE, "", 0},
      {"c x\np min 3 2", false, false, false, ProblemKind::NONE, "", 0},
      {"c x\np min 3 2", true, true, false, ProblemKind::MIN, "min", 2},
      {"\n\n  p\tedges 3 2\r\n", false, true, false, ProblemKind::EDGE, "edges", 3},
      {"p col 3 2\np max 3 2\n", false, true, false, ProblemKind::COL, "col", 1},
      {"pp max 3 2\np asn 2 1\n", false, true, false, ProblemKind::ASN, "asn", 2},
      {"p foo 1 1\n", false, true, false, ProblemKind::NONE, "foo", 1},
      {"p\n", false, true, false, ProblemKind::NONE, "", 1},
      {"", true, false, false, ProblemKind::NONE, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const dimacs::ProblemLineSniff s = dimacs::sniffProblemKind(c.head, c.whole);
    EXPECT_EQ(s.found, c.found);
    EXPECT_EQ(s.shortestPath, c.shortestPath);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.word, c.word);
    EXPECT_EQ(s.line, c.line);
    // The same head given a byte at a time, as a stream's head comes.
    dimacs::ProblemLineScan scan;
    std::string grown;
    bool decided = false;
    for (std::size_t k = 0; k <= c.head.size() && !decided; ++k) {
      grown = c.head.substr(0, k);
      decided = scan.look(grown, c.whole && k == c.head.size());
    }
    EXPECT_EQ(decided, c.found || c.whole);
    EXPECT_EQ(scan.sniff().found, c.found);
    EXPECT_EQ(scan.sniff().kind, c.kind);
    EXPECT_EQ(scan.sniff().word, c.word);
    EXPECT_EQ(scan.sniff().line, c.line);
  }
  // Every kind's name reads back as the kind.
  for (const ProblemKind k :
       {ProblemKind::MAX, ProblemKind::MIN, ProblemKind::ASN, ProblemKind::EDGE, ProblemKind::COL})
    EXPECT_EQ(dimacs::problemKindOf(dimacs::problemKindName(k)), k) << dimacs::problemKindName(k);
  EXPECT_STREQ(dimacs::problemKindName(ProblemKind::NONE), "");
}

// What a file holds, counted without the grammar: its problem line's arc
// count, its n lines and its a or e lines.
struct Census {
  // A file without a problem line keeps -1, which no arc count can equal.
  std::int64_t declared = -1;
  std::uint64_t nodeLines = 0, arcLines = 0;
};

Census census(const std::string& path) {
  Census c;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Reading by fields skips leading blanks and treats a carriage return as a blank, so indented
    // lines and "\r\n" endings need no care. A blank line leaves kind empty and is not counted.
    std::istringstream fields(line);
    std::string kind, word, nodes;
    fields >> kind;
    if (kind == "p")
      fields >> word >> nodes >> c.declared;
    c.nodeLines += kind == "n";
    c.arcLines += kind == "a" || kind == "e";
  }
  return c;
}

template <unsigned VALUES>
void expectFamilyFile(const orvane::test::ScratchDir& dir, const std::string& path,
                      const std::string& kind) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The text is copied into the scratch directory, so the compressed file is made there and not
  // beside the public one.
  const Outcome got = everyRoad<KindText<VALUES>>(dir, text, true);
  EXPECT_TRUE(got.ok) << got.whole();
  // Compares the start of the records alone: for "max" the first 6 characters must be "p max ".
  EXPECT_EQ(got.records.compare(0, kind.size() + 3, "p " + kind + " "), 0) << got.records;
  const Census c = census(path);
  EXPECT_EQ(got.counts.problemLines, 1u);
  EXPECT_EQ(got.counts.nodeLines, c.nodeLines);
  EXPECT_EQ(got.counts.arcs, c.arcLines);
  // The parser accepts a file with fewer arcs than it declares, so the declared count has to be
  // compared here.
  EXPECT_EQ(static_cast<std::int64_t>(got.counts.arcs), c.declared);
  EXPECT_EQ(got.counts.unknown, 0u);
}

TEST(ProblemGrammar, PublicFilesOfEveryKindReadTheSameOnEveryRoad) {
  const std::string family = ORVANE_FAMILY_DATA_DIR;
  ORVANE_NEED_DATA(family, family);
  DIR* top = ::opendir(family.c_str());
  ASSERT_NE(top, nullptr) << family;
  ::closedir(top);
  orvane::test::ScratchDir dir("problem-grammar");
  unsigned files = 0;
  for (const std::string kind : {"max", "min", "asn", "edge"}) {
    DIR* folder = ::opendir((family + "/" + kind).c_str());
    if (folder == nullptr)
      continue;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder))
      if (entry->d_name[0] != '.')
        names.emplace_back(entry->d_name);
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = family + "/" + kind + "/" + name;
      SCOPED_TRACE(path);
      if (kind == "min")
        expectFamilyFile<3>(dir, path, kind);
      else if (kind == "edge")
        expectFamilyFile<0>(dir, path, kind);
      else
        expectFamilyFile<1>(dir, path, kind);
      ++files;
    }
  }
  EXPECT_GT(files, 0u) << "no file of any kind in " << family;
}

} // namespace
