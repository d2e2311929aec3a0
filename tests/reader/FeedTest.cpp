// The line feed under every road of the reader: the sequential parse and the
// chunked parse, by position (plain files) and by turns (compressed files),
// must agree on every line, every rejection and the bytes they report; and
// the inputs that broke the chunked road before (a file cut while read, long
// lines, standard input read from before, an address-space limit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dimacs/ByteSource.h>
#include <dimacs/ChunkedParse.h>
#include <dimacs/Reader.h>

#include "RecordText.h"
#include "ScratchDir.h"

namespace {

using orvane::test::RecordText;

// Puts records, verdict, read failure and byte count into one string, so a single comparison of
// two roads covers them all and a mismatch prints both in full.
std::string describe(const dimacs::ParseResult& r, const std::string& records) {
  return records +
         (r.ok ? "ok" : "line " + std::to_string(r.rejection.line) + ": " + r.rejection.reason) +
         (r.sourceFailed ? " (read failure)" : "") + ", bytes " + std::to_string(r.bytesRead);
}

// Adds state.line to the outcome, so roads that give the same records but count lines differently
// still compare unequal.
template <class Grammar, class Sink = RecordText>
std::string sequential(const Grammar& grammar, dimacs::ByteSource& source) {
  dimacs::State state;
  Sink sink;
  const dimacs::ParseResult r =
      dimacs::parseSource(grammar, source, state, sink, [](std::uint64_t, std::uint64_t) {});
  return describe(r, sink.text) + ", lines " + std::to_string(state.line);
}

template <class Grammar, class Sink = RecordText>
std::string chunked(const Grammar& grammar, dimacs::ByteSource& source, unsigned threads,
                    std::size_t chunkBytes, unsigned* threadsUsed = nullptr) {
  dimacs::State state;
  Sink head;
  std::string records;
  dimacs::ChunkOptions options;
  options.threads = threads;
  options.chunkBytes = chunkBytes;
  // The pool lives for this call alone, so no parse finds threads left by an earlier one.
  dimacs::ChunkPool<Sink> pool;
  const dimacs::ChunkedResult r = dimacs::parseChunked<Sink>(
      grammar, source, state, head, options, pool,
      [&](Sink& b, const dimacs::ChunkInfo& info, dimacs::ChunkOrder&) {
        // Appends to one string without a lock, so the text matches the sequential one only if
        // chunks are handed over one at a time and in file order.
        records += b.placed(info.firstLine);
        return true;
      },
      [](Sink&, const dimacs::ChunkInfo&) {});
  if (threadsUsed != nullptr)
    *threadsUsed = r.threadsUsed;
  // The head's records come first: they were read before those of the chunks.
  return describe(r, head.text + records) + ", lines " + std::to_string(state.line);
}

std::string openAndRead(const std::string& path, unsigned threads, std::size_t chunkBytes) {
  dimacs::ByteSource source;
  EXPECT_TRUE(source.open(path)) << source.error();
  // Zero threads stands for the sequential parse, which ignores chunkBytes; one thread is already
  // the chunked road.
  return threads == 0 ? sequential(dimacs::ShortestPathGrammar(), source)
                      : chunked(dimacs::ShortestPathGrammar(), source, threads, chunkBytes);
}

std::string gzipped(const std::string& path) {
  const std::string packed = path + ".gz";
  // Needs gzip on the search path. The redirection replaces an earlier packed file, so cases may
  // reuse one name.
  const std::string command = "gzip -1 -c " + path + " > " + packed;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return packed;
}

// Every road gives the sequential outcome on path, plain and compressed.
void expectEveryRoadAgrees(const std::string& path,
                           const std::vector<std::size_t>& chunkSizes = {7, 64, 4096}) {
  // The plain sequential reading is the yardstick for the others. As the string holds the byte
  // count, a compressed file must report the size of its unpacked text. The smallest default
  // chunk, 7 bytes, is shorter than an arc line such as "a 1 1 0" with its line feed, so lines run
  // across chunk borders.
  const std::string expected = openAndRead(path, 0, 0);
  const std::string packed = gzipped(path);
  EXPECT_EQ(openAndRead(packed, 0, 0), expected) << "sequential, compressed";
  for (const std::string& p : {path, packed})
    for (const unsigned threads : {1u, 2u, 5u})
      for (const std::size_t bytes : chunkSizes)
        EXPECT_EQ(openAndRead(p, threads, bytes), expected)
            << p << " on " << threads << " threads, chunks of " << bytes;
}

// Ids stay within 1..nodes, and the length k differs on each line, so a lost or swapped line
// shows. With 40 nodes, k = 41 gives "a 2 8 41": 41 % 40 + 1 is 2 and 287 % 40 + 1 is 8.
std::string arcs(int count, int nodes) {
  std::string text;
  for (int k = 0; k < count; ++k)
    text += "a " + std::to_string(k % nodes + 1) + " " + std::to_string((k * 7) % nodes + 1) + " " +
            std::to_string(k) + "\n";
  return text;
}

TEST(LineFeed, EveryRoadReadsTheSameLinesRejectionsAndBytes) {
  orvane::test::ScratchDir dir;
  const std::string body = arcs(300, 40);
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"plain", "c x\np sp 40 300\n" + body},
      {"no final line feed", "p sp 40 300\n" + body + "a 1 2 3"},
      {"rejected in the middle", "p sp 40 300\n" + body + "a 1 41 3\n" + body},
      {"rejected last line", "p sp 40 300\n" + body + "n 2"},
      {"unknown kinds", "p sp 40 3\nx one\n" + body + "q two\n" + body + "zz three"},
      {"rejected in the head", "c x\nc y\na 1 2 3\n" + body},
      {"only a head", "c x\nc y\np sp 3 0"},
      {"nothing", ""},
      {"blank lines and carriage returns", "p sp 40 300\r\n\n\n" + body + "\r\n\n"},
      {"a long comment before the problem line",
       "c " + std::string(3 * dimacs::READ_BLOCK + 11, 'x') + "\np sp 40 300\n" + body},
      {"long lines among the arcs", "p sp 40 300\n" + body + "c " + std::string(5000, 'y') + "\n" +
                                        body + "x " + std::string(9000, 'z') + "\n" + body},
      {"a long last line", "p sp 40 300\n" + body + "c " + std::string(70000, 'w')},
  };
  for (const Case& c : cases) {
    // A failure is reported from inside the helper, so the trace is what tells which case it
    // belongs to.
    SCOPED_TRACE(c.name);
    expectEveryRoadAgrees(dir.write("case.gr", c.text));
  }
}

TEST(LineFeed, ALineIsTooLongPastTheSameByteOnEveryRoad) {
  orvane::test::ScratchDir dir;
  const std::string head = "p sp 3 1\na 1 2 3\nc ";
  // The comment line holds exactly MAX_LINE_BYTES bytes, then one more.
  for (const std::size_t extra : {std::size_t(0), std::size_t(1)}) {
    // The head already ends with the two bytes "c ", hence the minus 2: the comment line comes to
    // MAX_LINE_BYTES + extra bytes, its line feed not counted.
    std::string text = head + std::string(dimacs::MAX_LINE_BYTES - 2 + extra, 'c') + "\na 2 3 4\n";
    const std::string path = dir.write("limit.gr", text);
    // Gives up the long text before the parses, which need memory for the same line themselves.
    text.clear();
    text.shrink_to_fit();
    const std::string expected = openAndRead(path, 0, 0);
    // Checks the yardstick first: the limit itself is still allowed, and one byte more is
    // rejected.
    EXPECT_EQ(expected.find("longer than") != std::string::npos, extra == 1) << expected;
    for (const std::string& p : {path, gzipped(path)})
      EXPECT_EQ(openAndRead(p, 3, 1 << 16), expected) << p;
  }
}

TEST(LineFeed, AFileCutAfterOpeningEndsWhereItNowEnds) {
  orvane::test::ScratchDir dir;
  const std::string text =
      "c " + std::string(2 * dimacs::READ_BLOCK, 'h') + "\np sp 40 300\n" + arcs(3000, 40);
  for (const std::size_t cut : {text.size() / 2 + 17, std::size_t(2 * dimacs::READ_BLOCK + 20)}) {
    const std::string path = dir.write("cut.gr", text);
    // The expected outcome comes from a file that had the shorter length from the start.
    const std::string expected = [&] {
      const std::string shorter = dir.write("short.gr", text.substr(0, cut));
      return openAndRead(shorter, 0, 0);
    }();
    for (const unsigned threads : {2u, 4u}) {
      // Restores the full length, which the previous round cut off. The order matters: the source
      // must be opened on the whole file and the cut made only afterwards, before parsing starts.
      dir.write("cut.gr", text);
      dimacs::ByteSource source;
      ASSERT_TRUE(source.open(path));
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
      EXPECT_EQ(chunked(dimacs::ShortestPathGrammar(), source, threads, 512), expected)
          << "cut at " << cut << ", " << threads << " threads";
      EXPECT_TRUE(source.sizeChanged());
    }
  }
}

// In a process of its own: standard input is path, read up to after its
// first line; both roads read on from there. Exits 0 when they agree with
// the sequential reading of the rest.
[[noreturn]] void readStandardInputFromItsPosition(const std::string& path,
                                                   const std::string& expected) {
  ::alarm(60);
  // Reads byte by byte because the file offset must stop right after the line feed; a buffered
  // read would move it further. A failed open ends the loop at once and is caught below. The
  // descriptor made by dup2 shares the offset, so standard input stands there too.
  const int fd = ::open(path.c_str(), O_RDONLY);
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') {
  }
  if (fd < 0 || ::dup2(fd, 0) != 0)
    std::_Exit(3);
  const off_t at = ::lseek(0, 0, SEEK_CUR);
  // The offset is set back before each round, as the round before has read on from it. Here it is
  // 26, the length of the first line with its line feed.
  for (const unsigned threads : {0u, 4u}) {
    ::lseek(0, at, SEEK_SET);
    // Only the exit code reaches the parent, so it tells which road differed: 1 for the sequential
    // one, 2 for the four threads, 3 for a failed setup.
    if (openAndRead("-", threads, 64) != expected)
      std::_Exit(threads == 0 ? 1 : 2);
  }
  std::_Exit(0);
}

// Googletest runs suites whose names end in DeathTest before the others. The expected text comes
// from a file without the first line, so line numbers must count from where reading begins.
TEST(LineFeedDeathTest, StandardInputIsReadFromWhereItStands) {
  orvane::test::ScratchDir dir;
  const std::string rest = "p sp 40 300\n" + arcs(300, 40);
  const std::string path = dir.write("stdin.gr", "a line the shell has read\n" + rest);
  const std::string expected = openAndRead(dir.write("rest.gr", rest), 0, 0);
  EXPECT_EXIT(readStandardInputFromItsPosition(path, expected), testing::ExitedWithCode(0), "");
}

// In a process of its own, under an address-space limit that cannot hold
// eight threads beside what the process has: fewer threads do the work.
[[noreturn]] void parseUnderAnAddressSpaceLimit(const std::string& path,
                                                const std::string& expected) {
  ::alarm(60);
  // The first number in statm is the size of the whole address space in pages. If it cannot be
  // read, pages stays 0 and the child exits with 3 rather than setting a limit based on nothing.
  unsigned long long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%llu", &pages) != 1)
      pages = 0;
    std::fclose(statm);
  }
  const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  // Leaves 256 MiB above the present use. RLIMIT_AS holds for the whole process, which is why this
  // runs in a child.
  struct rlimit limit = {used + (rlim_t(256) << 20), used + (rlim_t(256) << 20)};
  if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
    std::_Exit(3);
  dimacs::ByteSource source;
  if (!source.open(path))
    std::_Exit(4);
  unsigned used8 = 0;
  const std::string got = chunked(dimacs::ShortestPathGrammar(), source, 8, 4096, &used8);
  // A wrong outcome counts before the thread count. Code 2 means all eight threads ran, so the
  // limit did not bite and the test proved nothing.
  std::_Exit(got != expected ? 1 : used8 >= 8 ? 2 : 0);
}

TEST(LineFeedDeathTest, FewerThreadsWorkWhenTheirAddressSpaceCannotBeAllocated) {
  orvane::test::ScratchDir dir;
  const std::string path = dir.write("limited.gr", "p sp 40 3000\n" + arcs(3000, 40));
  // Read in the parent, where no limit applies.
  const std::string expected = openAndRead(path, 0, 0);
  EXPECT_EXIT(parseUnderAnAddressSpaceLimit(path, expected), testing::ExitedWithCode(0), "");
}

// A grammar of another kind of file, to show the seam: "p edge N M", then
// "e U V" edges, comments; an edge needs both ids in 1..N.
struct EdgeGrammar {
  template <class Sink>
  const char* fastLine(const char*, const char*, bool, dimacs::State&, Sink&) const {
    // Leaves all the work to line(), the one place in this grammar that hands records to the sink.
    return nullptr;
  }
  template <class Sink>
  bool line(std::string_view text, dimacs::State& state, Sink& sink,
            dimacs::Rejection& rejection) const {
    dimacs::detail::Tokens t;
    dimacs::detail::splitBlanks(text, t);
    if (t.count == 0 || t.token[0] == "c")
      return true;
    if (t.token[0] == "p") {
      // Accepts one problem line only, as graphHasNodes is set by the first. M must be present but
      // is not used.
      if (t.count != 4 || t.token[1] != "edge" || state.graphHasNodes)
        return dimacs::detail::reject(state, rejection, "a bad problem line");
      state.idLimit = static_cast<std::uint32_t>(std::stoul(std::string(t.token[2])));
      state.graphHasNodes = true;
      sink.problem(state.idLimit, 0);
      return true;
    }
    if (t.token[0] != "e" || t.count < 3 || !state.graphHasNodes)
      return dimacs::detail::reject(state, rejection, "not an edge");
    // The copies give strtoul the terminating null that a string_view lacks. It returns 0 for text
    // that is no number, so "e x 2" fails the test for ids below 1.
    const unsigned long u = std::strtoul(std::string(t.token[1]).c_str(), nullptr, 10);
    const unsigned long v = std::strtoul(std::string(t.token[2]).c_str(), nullptr, 10);
    if (u < 1 || v < 1 || u > state.idLimit || v > state.idLimit)
      return dimacs::detail::reject(state, rejection, "an id out of range");
    ++state.counts.arcs;
    // Ids are 1-based in the file and 0-based in the sink. An edge has no length, hence false and
    // 0.
    sink.arc(static_cast<std::uint32_t>(u - 1), static_cast<std::uint32_t>(v - 1), false, 0);
    return true;
  }
  // Before the problem line no edge can be checked, as idLimit is unknown. After it no accepted
  // line changes idLimit or graphHasNodes, so later lines can be judged apart from each other.
  bool standsAlone(const dimacs::State& state) const { return state.graphHasNodes; }
};

TEST(LineFeed, AnotherGrammarRunsOnTheSameFeedAndChunks) {
  orvane::test::ScratchDir dir;
  std::string edges = "c an edge list\np edge 30 400\n";
  for (int k = 0; k < 400; ++k)
    edges += "e " + std::to_string(k % 30 + 1) + " " + std::to_string(k % 29 + 1) + "\n";
  for (const std::string& text : {edges, edges + "e 1 31\ne 1 2\n"}) {
    const std::string path = dir.write("edges.col", text);
    const std::string packed = gzipped(path);
    dimacs::ByteSource first;
    ASSERT_TRUE(first.open(path));
    const std::string expected = sequential(EdgeGrammar(), first);
    // Guards against roads that agree only because none of them read an edge. Edge k = 27 gives 28
    // on both sides, and the dash stands for the absent length.
    EXPECT_NE(expected.find("a 28 28 -"), std::string::npos) << expected;
    for (const std::string& p : {path, packed})
      for (const std::size_t bytes : {std::size_t(9), std::size_t(300)}) {
        dimacs::ByteSource source;
        ASSERT_TRUE(source.open(p));
        EXPECT_EQ(chunked(EdgeGrammar(), source, 4, bytes), expected) << p << ", " << bytes;
      }
  }
}

} // namespace
