// Compressed inputs made of pieces that decompress on their own (gzip members
// that record their size, zstd frames, xz blocks) are read on several
// threads: the bytes must be those of the one-thread reading, whatever the
// piece sizes, with empty pieces, pieces that split lines, padding, a corrupt
// piece in the middle (named in the error) and a truncated last piece.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <dimacs/ByteSource.h>
#include <dimacs/ChunkedParse.h>
#include <dimacs/Reader.h>

#include "ForbidThreads.h"
#include "RecordText.h"
#include "ScopedEnvironment.h"
#include "ScratchDir.h"
#include "Slurp.h"

namespace {

// A gzip member of text that records its size in the header (the 'BC' extra
// subfield), compressed at level 6 (0: stored, so that the compressed input
// is as long as the text and spans many of the reader's batches).
std::string memberAt(const std::string& text, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string body(deflateBound(&z, static_cast<uLong>(text.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&body[0]);
  z.avail_out = static_cast<uInt>(body.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  body.resize(z.total_out);
  deflateEnd(&z);
  const std::size_t size = 18 + body.size() + 8;
  std::string m = {'\x1f', '\x8b', '\x08', '\x04', 0, 0, 0, 0, 0, '\xff', 6, 0, 'B', 'C', 2, 0};
  m += static_cast<char>((size - 1) & 0xff);
  m += static_cast<char>(((size - 1) >> 8) & 0xff);
  m += body;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  for (int k = 0; k < 4; ++k)
    m += static_cast<char>((crc >> (8 * k)) & 0xff);
  for (int k = 0; k < 4; ++k)
    m += static_cast<char>((text.size() >> (8 * k)) & 0xff);
  return m;
}

std::string sizedMember(const std::string& text) {
  return memberAt(text, 6);
}

std::string storedMember(const std::string& text) {
  return memberAt(text, 0);
}

std::string dimacsText(int arcs, unsigned seed) {
  std::mt19937 random(seed);
  std::string text = "c pieces\np sp 1000 " + std::to_string(arcs) + "\n";
  for (int k = 0; k < arcs; ++k)
    text += "a " + std::to_string(random() % 1000 + 1) + " " + std::to_string(random() % 1000 + 1) +
            " " + std::to_string(random() % 100000) + "\n";
  return text;
}

// text cut into pieces of random sizes from 1 to most bytes (0: one empty
// piece now and then), each made by pack.
template <class Pack>
std::string inPieces(const std::string& text, std::size_t most, unsigned seed, Pack pack) {
  std::mt19937 random(seed);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (random() % 17 == 0)
      out += pack(std::string());
    const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + random() % most);
    out += pack(text.substr(at, n));
    at += n;
  }
  return out;
}

struct Reading {
  std::string bytes;
  bool failed = false;
  std::string error;
};

Reading readAll(const std::string& path) {
  dimacs::ByteSource source;
  EXPECT_TRUE(source.open(path)) << source.error();
  Reading r;
  std::vector<char> block(dimacs::READ_BLOCK);
  while (const std::size_t got = source.read(block.data(), block.size()))
    r.bytes.append(block.data(), got);
  r.failed = source.failed();
  r.error = source.error();
  return r;
}

// The import-side outcome of path on the chunked road.
std::string chunkedRecords(const std::string& path) {
  dimacs::ByteSource source;
  EXPECT_TRUE(source.open(path));
  dimacs::State state;
  orvane::test::RecordText head;
  std::string records;
  dimacs::ChunkOptions options;
  options.threads = 4;
  options.chunkBytes = 4096;
  dimacs::ChunkPool<orvane::test::RecordText> pool;
  const dimacs::ChunkedResult r = dimacs::parseChunked<orvane::test::RecordText>(
      source, state, head, options, pool,
      [&](orvane::test::RecordText& b, const dimacs::ChunkInfo& info, dimacs::ChunkOrder&) {
        records += b.placed(info.firstLine);
        return true;
      },
      [](orvane::test::RecordText&, const dimacs::ChunkInfo&) {});
  return head.text + records + (r.ok ? "ok" : r.rejection.reason);
}

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Pieces, GzipMembersWithTheirSizeReadAsTheText) {
  orvane::test::ScratchDir dir;
  const std::string text = dimacsText(20000, 1);
  const std::string plain = dir.write("plain.gr", text);
  struct Case {
    const char* name;
    std::string file;
    std::string expected;
  };
  const std::string small = inPieces(text, 3000, 2, sizedMember);
  const std::vector<Case> cases = {
      {"members of 1 to 3000 bytes, some empty", small, text},
      {"members up to 60 KiB", inPieces(text, 60000, 3, sizedMember), text},
      {"padding of zero bytes after the last", small + std::string(700, '\0'), text},
      {"a member that does not record its size after those that do",
       small +
           [&] {
             const std::string rest = dir.write("rest.txt", "c more\n");
             EXPECT_EQ(std::system(("gzip -c " + rest + " > " + dir.file("rest.gz")).c_str()), 0);
             return orvane::test::slurp(dir.file("rest.gz"));
           }(),
       text + "c more\n"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("case.gr.gz", c.file);
    const Reading r = readAll(path);
    EXPECT_FALSE(r.failed) << c.name << ": " << r.error;
    EXPECT_TRUE(r.bytes == c.expected) << c.name;
    // Through gzip itself: the test's members are valid gzip.
    EXPECT_EQ(std::system(("gzip -t " + path).c_str()), 0) << c.name;
  }
  // The import reads the same records as from the plain file.
  EXPECT_EQ(chunkedRecords(dir.write("small.gr.gz", small)), chunkedRecords(plain));
}

TEST(Pieces, ACorruptOrTruncatedPieceFailsNamingIt) {
  orvane::test::ScratchDir dir;
  const std::string text = dimacsText(3000, 4);
  std::string file;
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); at += 5000) {
    starts.push_back(file.size());
    file += sizedMember(text.substr(at, 5000));
  }
  // A byte of the CRC of the third member: everything before it is read.
  std::string corrupt = file;
  corrupt[starts[3] - 8] = static_cast<char>(corrupt[starts[3] - 8] ^ 0x55);
  Reading r = readAll(dir.write("corrupt.gr.gz", corrupt));
  EXPECT_TRUE(r.failed);
  EXPECT_NE(r.error.find("the member at byte " + std::to_string(starts[2])), std::string::npos)
      << r.error;
  EXPECT_TRUE(r.bytes == text.substr(0, 10000)) << r.bytes.size();
  // The last member cut short.
  r = readAll(dir.write("cut.gr.gz", file.substr(0, file.size() - 9)));
  EXPECT_TRUE(r.failed);
  EXPECT_NE(r.error.find("truncated"), std::string::npos) << r.error;
  if (!have("zstd"))
    return;
  // zstd frames of several blocks that state no size (compressed from a
  // pipe), one corrupt in its last block: what comes before the failure is
  // what one thread reads.
  const std::string longer = dimacsText(40000, 9);
  std::string frames;
  starts.clear();
  for (std::size_t at = 0; at < longer.size(); at += 300000) {
    const std::string in = dir.write("frame" + std::to_string(at), longer.substr(at, 300000));
    EXPECT_EQ(std::system(("zstd -q -c --no-progress < " + in + " > " + in + ".zst").c_str()), 0);
    starts.push_back(frames.size());
    frames += orvane::test::slurp(in + ".zst");
  }
  ASSERT_GE(starts.size(), 3u);
  frames[starts[2] - 300] = static_cast<char>(frames[starts[2] - 300] ^ 0x55);
  const std::string path = dir.write("corrupt.gr.zst", frames);
  r = readAll(path);
  Reading one;
  {
    const orvane::test::ScopedEnvironment threads("ORVANE_THREADS", "1");
    one = readAll(path);
  }
  EXPECT_TRUE(r.failed && one.failed);
  EXPECT_TRUE(r.bytes == one.bytes) << r.bytes.size() << " bytes against " << one.bytes.size();
  EXPECT_NE(r.error.find("the frame at byte " + std::to_string(starts[1])), std::string::npos)
      << r.error;
}

TEST(Pieces, ZstdFramesAndXzBlocksReadAsTheText) {
  if (!have("zstd") || !have("xz"))
    GTEST_SKIP() << "zstd or xz missing";
  orvane::test::ScratchDir dir;
  const std::string text = dimacsText(30000, 5);
  const std::string plain = dir.write("plain.gr", text);
  // Frames of random sizes, each compressed on its own and concatenated;
  // every other one from a pipe, which leaves its size out of the header.
  int k = 0;
  const std::string frames = inPieces(text, 20000, 6, [&](const std::string& piece) {
    const std::string in = dir.write("piece" + std::to_string(k), piece);
    const std::string out = in + ".zst";
    const std::string from = k % 2 == 0 ? " " : " < ";
    ++k;
    EXPECT_EQ(std::system(("zstd -q -c --no-progress" + from + in + " > " + out).c_str()), 0);
    return orvane::test::slurp(out);
  });
  struct Case {
    const char* name;
    std::string path;
  };
  const std::string tools = dir.file("tool");
  std::vector<Case> cases = {
      {"zstd frames of random sizes", dir.write("frames.gr.zst", frames)},
      {"zstd frames and padding", dir.write("padded.gr.zst", frames + std::string(100, '\0'))},
  };
  ASSERT_EQ(
      std::system(("xz -q -T4 --block-size=20000 -c " + plain + " > " + tools + ".xz").c_str()), 0);
  cases.push_back({"xz in blocks", tools + ".xz"});
  if (have("pzstd")) {
    ASSERT_EQ(std::system(("pzstd -q -p 4 -c " + plain + " > " + tools + ".zst").c_str()), 0);
    cases.push_back({"zstd starting with a skippable frame", tools + ".zst"});
  }
  for (const Case& c : cases) {
    const Reading r = readAll(c.path);
    EXPECT_FALSE(r.failed) << c.name << ": " << r.error;
    EXPECT_TRUE(r.bytes == text) << c.name << ": " << r.bytes.size() << " of " << text.size();
  }
  EXPECT_EQ(chunkedRecords(cases[0].path), chunkedRecords(plain));
}

// The chunks of a source that lends its output point into it; the lines that
// pieces cut, a line longer than a chunk over several batches and the last
// line without its line feed must give the records of the plain file, and a
// corrupt piece everything before it, then its failure.
TEST(Pieces, ChunksOfLentOutputParseAsThePlainFile) {
  orvane::test::ScratchDir dir;
  const std::string arcs = dimacsText(60000, 11);
  const std::size_t middle = arcs.find('\n', arcs.size() / 2) + 1;
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"lines cut by pieces and batches", arcs},
      {"comments longer than a chunk, one over several batches",
       arcs.substr(0, middle) + "c " + std::string(9000, 'x') + "\nc " + std::string(700000, 'y') +
           "\n" + arcs.substr(middle)},
      {"no line feed at the end", arcs.substr(0, arcs.size() - 1)},
  };
  for (const Case& c : cases) {
    const std::string plain = dir.write("plain.gr", c.text);
    const std::string packed = dir.write("packed.gr.gz", inPieces(c.text, 3000, 12, storedMember));
    EXPECT_EQ(chunkedRecords(packed), chunkedRecords(plain)) << c.name;
  }
  std::string file;
  std::size_t corruptAt = 0, textAt = 0;
  for (std::size_t at = 0; at < arcs.size(); at += 5000) {
    if (at == 150 * 5000) {
      corruptAt = file.size();
      textAt = at;
    }
    file += storedMember(arcs.substr(at, 5000));
  }
  ASSERT_NE(corruptAt, 0u);
  file[corruptAt + 30] =
      static_cast<char>(file[corruptAt + 30] ^ 0x55); // stored text: the CRC fails
  const std::string got = chunkedRecords(dir.write("corrupt.gr.gz", file));
  std::string before =
      chunkedRecords(dir.write("before.gr", arcs.substr(0, arcs.rfind('\n', textAt - 1) + 1)));
  ASSERT_EQ(before.substr(before.size() - 2), "ok");
  before.resize(before.size() - 2);
  EXPECT_EQ(got.substr(0, before.size()), before);
  EXPECT_NE(got.find("(the member at byte " + std::to_string(corruptAt) + ")", before.size()),
            std::string::npos)
      << got.substr(before.size());
}

// Counts nothing: the chunks' counts say how many arcs were read.
struct NoRecords {
  void clear() {}
  void problem(std::uint32_t, std::int64_t) {}
  void arc(std::uint32_t, std::uint32_t, bool, double) {}
  void node(std::uint32_t, double, bool, std::string_view) {}
  void coordinate(std::uint32_t, double, double) {}
  void unknown(std::string_view, std::string_view, std::uint64_t) {}
};

// More output than the reader keeps in flight on two threads: every buffer
// lent to a chunk must come back, or the reading stops for good.
[[noreturn]] void parseMoreThanTheBound(const std::string& path, std::uint64_t arcs) {
  ::alarm(120);
  ::setenv("ORVANE_THREADS", "2", 1);
  dimacs::ByteSource source;
  if (!source.open(path))
    std::_Exit(3);
  dimacs::State state;
  NoRecords head;
  dimacs::ChunkOptions options;
  options.threads = 3;
  std::uint64_t read = 0;
  const dimacs::ChunkedResult r = dimacs::parseChunked<NoRecords>(
      source, state, head, options,
      [&](NoRecords&, const dimacs::ChunkInfo& info, dimacs::ChunkOrder&) {
        read += info.added.arcs;
        return true;
      },
      [](NoRecords&, const dimacs::ChunkInfo&) {});
  std::_Exit(!r.ok ? 2 : read != arcs ? 1 : 0);
}

TEST(PiecesDeathTest, EveryLentBufferComesBack) {
  orvane::test::ScratchDir dir;
  std::string lines;
  for (int k = 0; k < 65536; ++k)
    lines += "a " + std::to_string(k % 1000 + 1) + " " + std::to_string(k * 7 % 1000 + 1) + " 3\n";
  const std::uint64_t copies = (std::uint64_t(48) << 20) / lines.size() + 1;
  std::string file = storedMember("p sp 1000 " + std::to_string(copies * 65536) + "\n");
  for (std::uint64_t k = 0; k < copies; ++k)
    file += inPieces(lines, 60000, static_cast<unsigned>(k), storedMember);
  const std::string path = dir.write("large.gr.gz", file);
  EXPECT_EXIT(parseMoreThanTheBound(path, copies * 65536), testing::ExitedWithCode(0), "");
}

// In a process of its own where no thread can start: pieces and xz blocks
// are read on the caller's thread with the same bytes.
[[noreturn]] void readWhenThreadsCannotStart(const std::string& packed, const std::string& text) {
  ::alarm(60);
  if (!orvane::test::forbidNewThreads())
    std::_Exit(4);
  const Reading r = readAll(packed);
  std::_Exit(r.failed ? 2 : r.bytes != text ? 1 : 0);
}

TEST(PiecesDeathTest, ReadOnTheCallersThreadWhenNoThreadCanStart) {
  orvane::test::ScratchDir dir;
  const std::string text = dimacsText(20000, 7);
  const std::string plain = dir.write("plain.gr", text);
  std::vector<std::string> files = {
      dir.write("members.gr.gz", inPieces(text, 3000, 8, sizedMember))};
  if (have("xz")) {
    files.push_back(plain + ".xz");
    EXPECT_EQ(
        std::system(("xz -q -T4 --block-size=20000 -c " + plain + " > " + files.back()).c_str()),
        0);
  }
  for (const std::string& f : files)
    EXPECT_EXIT(readWhenThreadsCannotStart(f, text), testing::ExitedWithCode(0), "") << f;
}

} // namespace
