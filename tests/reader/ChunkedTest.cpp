// The chunked parse when its threads cannot start: the work falls to the
// threads there are, with the outcome of parse().
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <dimacs/ByteSource.h>
#include <dimacs/ChunkedParse.h>
#include <dimacs/Reader.h>

#include "ForbidThreads.h"
#include "RecordText.h"
#include "ScratchDir.h"

namespace {

typedef orvane::test::RecordText Records;

std::string outcome(bool ok, const dimacs::Rejection& r, const std::string& records) {
  return records + (ok ? "ok" : "line " + std::to_string(r.line) + ": " + r.reason);
}

std::string sequential(const std::string& path) {
  dimacs::ByteSource source;
  EXPECT_TRUE(source.open(path));
  dimacs::State state;
  Records sink;
  dimacs::Rejection rejection;
  const bool ok = dimacs::parse(source, state, sink, rejection);
  return outcome(ok, rejection, sink.text);
}

std::string chunked(const std::string& path, unsigned threads, dimacs::ChunkPool<Records>& pool,
                    unsigned& threadsUsed) {
  dimacs::ByteSource source;
  EXPECT_TRUE(source.open(path));
  dimacs::State state;
  Records head;
  std::string records;
  dimacs::ChunkOptions options;
  options.threads = threads;
  options.chunkBytes = 40;
  const dimacs::ChunkedResult r = dimacs::parseChunked<Records>(
      source, state, head, options, pool,
      [&](Records& b, const dimacs::ChunkInfo& info, dimacs::ChunkOrder&) {
        records += b.placed(info.firstLine);
        return true;
      },
      [](Records&, const dimacs::ChunkInfo&) {});
  threadsUsed = r.threadsUsed;
  return outcome(r.ok, r.rejection, head.text + records);
}

// In a process of its own: the pool first gets `before` threads, then no
// more can start and a parse asks for four. Exits with 0 when that parse ran
// on the threads there were and gave the one-thread outcome.
[[noreturn]] void parseWhenThreadsCannotStart(const std::string& path, unsigned before) {
  ::alarm(60); // waiting for a thread that never came ends here
  const std::string expected = sequential(path);
  dimacs::ChunkPool<Records> pool;
  unsigned used = 0;
  if (before > 0 && chunked(path, before + 1, pool, used) != expected)
    std::_Exit(3);
  if (!orvane::test::forbidNewThreads())
    std::_Exit(4);
  const std::string got = chunked(path, 4, pool, used);
  std::_Exit(got != expected ? 1 : used != before + 1 ? 2 : 0);
}

TEST(ChunkedParseDeathTest, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
  orvane::test::ScratchDir dir;
  std::string text = "c a graph\np sp 50 400\n";
  for (int k = 0; k < 400; ++k) {
    text += "a " + std::to_string(k % 50 + 1) + " " + std::to_string((k * 7) % 50 + 1) + " " +
            std::to_string(k) + "\n";
    if (k % 97 == 0)
      text += "x an unknown line\n";
  }
  const std::string good = dir.write("good.gr", text);
  const std::string bad = dir.write("bad.gr", text + "a 1 51 3\n" + "a 1 2 3\n");
  for (const std::string& path : {good, bad})
    for (const unsigned before : {0u, 1u, 2u})
      EXPECT_EXIT(parseWhenThreadsCannotStart(path, before), testing::ExitedWithCode(0), "")
          << path << " with " << before << " threads before";
}

} // namespace
