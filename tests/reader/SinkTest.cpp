// Byte sinks: every format reads back, with the reader and with the format's
// own tool, the same bytes on any number of threads; failures give the
// system's reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <dimacs/ByteSink.h>
#include <dimacs/ByteSource.h>

#include "ForbidThreads.h"
#include "ScratchDir.h"
#include "Slurp.h"

namespace {

using dimacs::ByteSink;
using dimacs::Compression;

// Drives dimacs::ByteSink in the formats listed in FORMATS and judges its output from outside.
// Helpers make reproducible input, push it through a sink into a file, and get it back with
// ByteSource and with the format's command-line tool. The parameterised suite compares outputs
// across thread counts and covers failing and abandoned outputs; the other tests cover threads
// that cannot start, the stream buffer and the choice of a format by file name. A sink is opened
// on a descriptor that the test itself opens and closes, then written to, then finished; its
// output is compared with the input after that.
struct Format {
  Compression compression;
  const char* decompress; // the format's tool, reading standard input
};

// The parameterised suite and the death test both run through this table, so a format added here
// is covered by both. Its tool must be on the PATH and write the plain bytes to standard output.
const Format FORMATS[] = {{Compression::NONE, "cat"},
                          {Compression::GZIP, "gzip -dc"},
                          {Compression::ZSTD, "zstd -dcq"},
                          {Compression::XZ, "xz -dc"},
                          {Compression::BZIP2, "bzip2 -dc"}};

// Arc lines of a made-up road network, as an export writes them: by tail,
// heads near their tails, weights of some digits.
std::string arcLines(std::size_t bytes) {
  std::string text = "c made up\np sp 1000000 9999999\n";
  std::uint64_t state = 12345, tail = 1;
  while (text.size() < bytes) {
    // Unsigned arithmetic wraps modulo 2^64, which is well defined, and the fixed seed makes the
    // text the same in every run.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The top two bits are both zero for about one state in four, so a tail gets some four arcs
    // before the next one starts.
    tail += (state >> 62) == 0 ? 1 : 0;
    // Heads lie 0 to 1999 above their tail; the weights below run from 0 to 4999.
    const auto head = tail + (state >> 40) % 2000;
    const auto weight = (state >> 13) % 5000;
    text += "a " + std::to_string(tail) + " " + std::to_string(head) + " " +
            std::to_string(weight) + "\n";
  }
  // The loop stops at or past the wanted size, so this cut makes the length exact and may leave
  // the last line unfinished.
  text.resize(bytes);
  return text;
}

// The same arc lines over and over: the formats' block boundaries at less
// cost than with text that never repeats (xz takes a second for 4 MiB of that).
std::string repeatedArcLines(std::size_t bytes) {
  const std::string period = arcLines(200'000);
  std::string text;
  // Whole periods are added until the size is reached: 1'500'000 bytes take eight of them,
  // 1'600'000 bytes, which the resize cuts back.
  while (text.size() < bytes)
    text += period;
  text.resize(bytes);
  return text;
}

// Bytes no compressor can shrink.
std::string noise(std::size_t bytes) {
  std::string text(bytes, '\0');
  std::uint64_t state = 99;
  for (char& c : text) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The high byte is taken because the low bits of such a generator repeat after short periods,
    // which a compressor could use.
    c = static_cast<char>(state >> 56);
  }
  return text;
}

// Writes input through a sink into path, in pieces of the given size (all at once when 0).
void compressTo(const std::string& path, Compression compression, unsigned threads,
                const std::string& input, std::size_t piece) {
  // O_TRUNC matters because callers write to the same path again for the next input; a longer
  // older output would otherwise leave its tail behind.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed ASSERT returns from this helper, not from the test that called it.
  ASSERT_GE(fd, 0) << path;
  ByteSink sink;
  sink.open(fd, compression, threads, path);
  if (piece == 0) {
    EXPECT_TRUE(sink.write(input.data(), input.size())) << sink.error();
  } else {
    // The last piece may be shorter: 5'000'000 bytes in pieces of 7919 make 632 writes, the last
    // of 3111 bytes. With empty input there is no write at all, whereas the branch above makes one
    // of zero bytes.
    for (std::size_t at = 0; at < input.size(); at += piece)
      ASSERT_TRUE(sink.write(input.data() + at, std::min(piece, input.size() - at)))
          << sink.error();
  }
  EXPECT_TRUE(sink.finish()) << sink.error();
  EXPECT_FALSE(sink.failed());
  // bytesIn counts the bytes before compression; bytesOut, checked below, must match the size the
  // file really has once the sink is finished.
  EXPECT_EQ(sink.bytesIn(), input.size());
  ::close(fd);
  EXPECT_EQ(sink.bytesOut(), orvane::test::slurp(path).size());
}

// Errors come back as text in place of the content, so a caller's comparison with its input fails
// without a separate check.
std::string readBack(const std::string& path) {
  dimacs::ByteSource source;
  if (!source.open(path))
    return "cannot open: " + source.error();
  std::string all, block(1 << 16, '\0');
  // A read of 0 ends the loop both at the end of the data and on a failure; failed() must be asked
  // afterwards to tell them apart.
  while (const std::size_t got = source.read(&block[0], block.size()))
    all.append(block, 0, got);
  if (source.failed())
    return "read failed: " + source.error();
  return all;
}

// Runs the command through the shell with both streams redirected and returns what it wrote. A
// nonzero status gives a text naming the command line, which then differs from the expected bytes.
std::string runTool(const std::string& command, const std::string& in, const std::string& out) {
  const std::string line = command + " < " + in + " > " + out;
  if (std::system(line.c_str()) != 0)
    return "failed: " + line;
  return orvane::test::slurp(out);
}

// The members of a gzip output, walked by the size each records; empty when
// one is not such a member or they do not end exactly at the end.
std::vector<std::size_t> gzipMembers(const std::string& bytes, std::uint64_t& inputBytes) {
  std::vector<std::size_t> sizes;
  inputBytes = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // The 26 bytes are the least a member can take: 18 of header, including the extra field
    // checked here, and the 8 of gzip's trailer.
    if (bytes.size() - pos < 26 || at(pos) != 0x1f || at(pos + 1) != 0x8b || at(pos + 2) != 8 ||
        at(pos + 3) != 4 || at(pos + 10) != 6 || at(pos + 11) != 0 || at(pos + 12) != 'B' ||
        at(pos + 13) != 'C' || at(pos + 14) != 2 || at(pos + 15) != 0)
      return {};
    // The extra field holds the member's whole size less one, low byte first: 0x1b and 0 give 27 +
    // 1 = 28.
    const std::size_t size = (at(pos + 16) | (at(pos + 17) << 8)) + 1u;
    // A size below 26 would let the trailer overlap the header, and the lower bound also ensures
    // that the walk moves forward.
    if (size < 26 || pos + size > bytes.size())
      return {};
    const std::size_t end = pos + size;
    // A gzip member ends with its uncompressed length in four bytes, low byte first. The top byte
    // is widened before its shift, since 24 places could overflow an int.
    inputBytes +=
        at(end - 4) | (at(end - 3) << 8) | (at(end - 2) << 16) | (std::uint64_t(at(end - 1)) << 24);
    sizes.push_back(size);
    pos = end;
  }
  return sizes;
}

// How ctest names a format's cases.
void PrintTo(const Format& format, std::ostream* out) {
  *out << dimacs::compressionName(format.compression);
}

// One suite per format, so that the slow ones run beside the others.
class EveryFormat : public testing::TestWithParam<Format> {};

// The lambda's result becomes part of the test name, so the names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ByteSink, EveryFormat, testing::ValuesIn(FORMATS),
                         [](const testing::TestParamInfo<Format>& info) {
                           return std::string(dimacs::compressionName(info.param.compression));
                         });

// Each input is written twice, on one thread in a single write and on four threads in small
// pieces. Equal files show that neither the thread count nor the way the input is cut leaves a
// trace in the output.
TEST_P(EveryFormat, ReadsBackTheSameBytesOnAnyThreads) {
  orvane::test::ScratchDir dir;
  {
    const Format& format = GetParam();
    const std::size_t block = ByteSink::blockSize(format.compression);
    const char* name = dimacs::compressionName(format.compression);
    // The block size is a divisor further down, so zero has to stop the test here.
    ASSERT_GT(block, 0u) << name;
    // The sizes sit around the block boundary: nothing, one byte, exactly one block, and one byte
    // into the second. The cap on the noise keeps it to 2 MiB and 17 bytes where blocks are large.
    const std::pair<const char*, std::string> inputs[] = {
        {"empty", ""},
        {"one byte", "a"},
        {"one block", repeatedArcLines(block)},
        {"a block and a byte", repeatedArcLines(block + 1)},
        {"arc lines", arcLines(5'000'000)},
        {"noise", noise(2 * std::min<std::size_t>(block, 1 << 20) + 17)}};
    for (const auto& [what, input] : inputs) {
      SCOPED_TRACE(std::string(name) + ", " + what);
      const std::string one = dir.file("one"), four = dir.file("four");
      compressTo(one, format.compression, 1, input, 0);
      compressTo(four, format.compression, 4, input, 7919);
      const std::string bytes = orvane::test::slurp(one);
      // Comparing inside EXPECT_TRUE keeps megabytes of text out of the failure message.
      EXPECT_TRUE(bytes == orvane::test::slurp(four)) << "1 and 4 threads differ";
      if (format.compression == Compression::NONE) {
        EXPECT_TRUE(bytes == input);
      } else if (!input.empty() && std::string(what) != "noise") {
        // The 200 bytes leave room for headers and trailers, which outweigh tiny inputs: for one
        // byte the limit is 0 + 200.
        EXPECT_LT(bytes.size(), input.size() / 2 + 200) << "compressed too little";
      }
      EXPECT_TRUE(readBack(four) == input) << "the reader reads another text";
      EXPECT_TRUE(runTool(format.decompress, four, dir.file("tool")) == input)
          << format.decompress << " reads another text";
      if (format.compression == Compression::GZIP) {
        std::uint64_t inputBytes = 0;
        const std::vector<std::size_t> members = gzipMembers(bytes, inputBytes);
        ASSERT_FALSE(members.empty()) << "the members' sizes do not lead to the end";
        // The array is full of zero bytes, so its length of 28 is given explicitly below; a plain
        // C string would end at the first of them.
        static const char END[] = "\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0\x03\0"
                                  "\0\0\0\0\0\0\0\0";
        EXPECT_EQ(bytes.substr(bytes.size() - 28), std::string(END, 28))
            << "no empty member at the end";
        // Rounds up to whole blocks and adds the empty end member: empty input gives 1, one block
        // 2, a block and a byte 3.
        EXPECT_EQ(members.size(), (input.size() + block - 1) / block + 1);
        EXPECT_EQ(inputBytes, input.size());
      }
      // xz lists named files rather than standard input, so the path is part of the command; the
      // redirection comes along from runTool.
      if (format.compression == Compression::XZ) {
        // "file  streams  blocks  compressed  uncompressed  ratio  check  padding"
        const std::string listing = runTool("xz --robot --list " + one, one, dir.file("list"));
        // The leading newline makes the match start at a line; the 6 added below skips it, the
        // word and the tab.
        const std::size_t line = listing.find("\nfile\t");
        ASSERT_NE(line, std::string::npos) << listing;
        // One stream and the rounded-up number of blocks, 0 for empty input. The closing tab keeps
        // a count of 1 from matching 12.
        const std::string counts =
            "1\t" + std::to_string((input.size() + block - 1) / block) + "\t";
        EXPECT_EQ(listing.compare(line + 6, counts.size(), counts), 0) << listing;
        EXPECT_NE(listing.find("\tCRC64\t", line), std::string::npos) << listing;
      }
    }
  }
}

// SIGPIPE is ignored because its default action would end the process before the write could
// return EPIPE.
TEST_P(EveryFormat, AFailedWriteGivesTheSystemsReasonAndStops) {
  ::signal(SIGPIPE, SIG_IGN);
  // The length must stay a multiple of 100'000, as the loop below passes that many bytes in each
  // of its 15 writes.
  const std::string input = repeatedArcLines(1'500'000);
  {
    const Format& format = GetParam();
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(std::string(dimacs::compressionName(format.compression)) + " on " +
                   std::to_string(threads));
      // A full device, and a pipe nobody reads any more.
      const int full = ::open("/dev/full", O_WRONLY);
      ASSERT_GE(full, 0);
      int pipeEnds[2];
      ASSERT_EQ(::pipe(pipeEnds), 0);
      ::close(pipeEnds[0]);
      // The reasons are copied into strings at once, since a later strerror call may overwrite its
      // buffer.
      const std::pair<int, std::string> outputs[] = {{full, std::strerror(ENOSPC)},
                                                     {pipeEnds[1], std::strerror(EPIPE)}};
      for (const auto& [fd, reason] : outputs) {
        ByteSink sink;
        sink.open(fd, format.compression, threads, "output");
        bool accepted = true;
        // When a write first gets refused is left open, as the error may surface after the bytes
        // were taken; finish must report it at the latest.
        for (std::size_t at = 0; at < input.size() && accepted; at += 100'000)
          accepted = sink.write(input.data() + at, 100'000);
        EXPECT_FALSE(sink.finish());
        EXPECT_TRUE(sink.failed());
        // The error is the bare system text, without the name given to open.
        EXPECT_EQ(sink.error(), reason);
        EXPECT_FALSE(sink.write("a", 1)) << "a write after the failure was taken";
        EXPECT_EQ(sink.bytesOut(), 0u);
        ::close(fd);
      }
    }
  }
}

// The sink is abandoned in two ways, by a second open and by its destructor, both without finish.
// No output is checked: the test passes by coming to its end.
TEST_P(EveryFormat, AnOutputGivenUpBeforeItsEndStopsItsThreads) {
  orvane::test::ScratchDir dir;
  const std::string input = arcLines(2'000'000);
  {
    const Format& format = GetParam();
    const std::string path = dir.file("given-up");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
      // The inner scope destroys the sink while its descriptor is still open.
      ByteSink sink;
      sink.open(fd, format.compression, 4, path);
      EXPECT_TRUE(sink.write(input.data(), input.size()));
      // Opened again, the first output is given up.
      sink.open(fd, format.compression, 4, path);
      EXPECT_TRUE(sink.write(input.data(), 1000));
    }
    ::close(fd);
  }
}

// In a process of its own: the output on one thread, then on four when no
// thread can start. Exits with 0 when both are the same bytes and read back.
[[noreturn]] void compressWhenThreadsCannotStart(const std::string& dir, Compression compression) {
  ::alarm(60); // waiting for a thread that never came ends here
  // One and a half blocks, so that the input crosses a block boundary.
  const std::string input = repeatedArcLines(3 * ByteSink::blockSize(compression) / 2);
  // The reference output is made before threads are forbidden, and the ban then holds for the
  // second output.
  compressTo(dir + "/one", compression, 1, input, 0);
  if (!orvane::test::forbidNewThreads())
    std::_Exit(4);
  compressTo(dir + "/four", compression, 4, input, 1000);
  const std::string bytes = orvane::test::slurp(dir + "/four");
  // Status 1 means the two outputs differ, 2 that the text does not read back, and 4 above that
  // the ban could not be set. _Exit ends the child without running destructors or exit handlers.
  std::_Exit(bytes != orvane::test::slurp(dir + "/one") ? 1
             : readBack(dir + "/four") != input         ? 2
                                                        : 0);
}

// The ban on threads would spoil later tests in the same process, hence the child. GoogleTest runs
// suites whose names end in DeathTest before the others.
TEST(ByteSinkDeathTest, ThreadsThatCannotStartLeaveTheSameBytesToTheCaller) {
  for (const Format& format : FORMATS) {
    orvane::test::ScratchDir dir;
    // A child ended by the alarm dies from a signal, which does not count as an exit with code 0,
    // so a hang fails here. The empty pattern accepts whatever it printed.
    EXPECT_EXIT(compressWhenThreadsCannotStart(dir.path(), format.compression),
                testing::ExitedWithCode(0), "")
        << dimacs::compressionName(format.compression);
  }
}

// Mixes many short formatted pieces with one large write, so that bytes of both kinds must keep
// their order through the buffer. The second half sends a stream to a full device.
TEST(ByteSink, TheStreamBufferPassesItsBytesOnAndFailsTheStream) {
  orvane::test::ScratchDir dir;
  const std::string path = dir.file("stream.gz");
  const std::string large = arcLines(300'000);
  std::string expected;
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ByteSink sink;
    sink.open(fd, Compression::GZIP, 2, path);
    dimacs::SinkStreamBuf buffer(sink);
    std::ostream out(&buffer);
    for (int k = 0; k < 20000; ++k)
      out << "a " << k << ' ' << k + 1 << ' ' << 7 * k << '\n';
    out.write(large.data(), static_cast<std::streamsize>(large.size()));
    out << "c end\n";
    out.flush();
    EXPECT_TRUE(out.good());
    // The expected text is built without the stream, so a fault in the buffer cannot show up on
    // both sides.
    for (int k = 0; k < 20000; ++k)
      expected += "a " + std::to_string(k) + ' ' + std::to_string(k + 1) + ' ' +
                  std::to_string(7 * k) + '\n';
    expected += large + "c end\n";
    EXPECT_EQ(sink.bytesIn(), expected.size()) << "the flush left bytes behind";
    // A flush is not the end: more may follow.
    out << "c after\n";
    out.flush();
    expected += "c after\n";
    EXPECT_TRUE(sink.finish()) << sink.error();
    ::close(fd);
  }
  EXPECT_TRUE(readBack(path) == expected);

  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ByteSink sink;
  sink.open(full, Compression::NONE, 1, "/dev/full");
  dimacs::SinkStreamBuf buffer(sink);
  std::ostream out(&buffer);
  // One byte more than a block, so the text does not fit into a single one.
  const std::string larger = arcLines(ByteSink::blockSize(Compression::NONE) + 1);
  out.write(larger.data(), static_cast<std::streamsize>(larger.size()));
  out.flush();
  // An ostream sets badbit when its buffer takes fewer bytes than offered or its sync fails; the
  // cause itself is kept by the sink.
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(sink.error(), std::strerror(ENOSPC));
  ::close(full);
}

// Write-back started as the output goes (past a few of its stretches) leaves
// the bytes as they were: after what the file held, compressed or not, started
// by the writer (one thread) or beside it; on a device it is not started and
// the output goes on.
TEST(ByteSink, WriteBackAsWrittenLeavesTheBytesWhereTheyBelong) {
  orvane::test::ScratchDir dir;
  const std::string input = noise(20'000'000); // as large compressed
  for (const Compression compression : {Compression::NONE, Compression::ZSTD}) {
    SCOPED_TRACE(dimacs::compressionName(compression));
    const std::string path = dir.file("written");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // A plain output goes on after bytes already in the file.
    const std::string before = compression == Compression::NONE ? "c before\n" : "";
    ASSERT_EQ(::write(fd, before.data(), before.size()), ssize_t(before.size()));
    ByteSink sink;
    sink.open(fd, compression, compression == Compression::NONE ? 1 : 3, path);
    sink.writeBackAsWritten();
    for (std::size_t at = 0; at < input.size(); at += 7919)
      ASSERT_TRUE(sink.write(input.data() + at, std::min<std::size_t>(7919, input.size() - at)))
          << sink.error();
    EXPECT_TRUE(sink.finish()) << sink.error();
    ::close(fd);
    if (compression == Compression::NONE)
      EXPECT_TRUE(orvane::test::slurp(path) == before + input);
    else
      EXPECT_TRUE(readBack(path) == input);
  }
  const int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  ByteSink sink;
  sink.open(null, Compression::NONE, 1, "/dev/null");
  sink.writeBackAsWritten();
  EXPECT_TRUE(sink.write(input.data(), input.size())) << sink.error();
  EXPECT_TRUE(sink.finish()) << sink.error();
  EXPECT_EQ(sink.bytesOut(), input.size());
  ::close(null);
}

TEST(ByteSink, TheCompressionIsToldByTheExtension) {
  // Case is ignored and the last extension of the last path component decides: "x.gz.gr" and
  // "x.gz/graph" are plain, as is "gz", which has no dot. Related endings such as .tgz and .zstd
  // are not recognised.
  const std::pair<const char*, Compression> cases[] = {
      {"usa.gr.gz", Compression::GZIP},  {"USA.GR.GZ", Compression::GZIP},
      {"a/b.co.zst", Compression::ZSTD}, {"x.Zst", Compression::ZSTD},
      {"x.gr.xz", Compression::XZ},      {"x.gr.bz2", Compression::BZIP2},
      {"x.BZ2", Compression::BZIP2},     {"x.gr", Compression::NONE},
      {"gz", Compression::NONE},         {"x.gz/graph", Compression::NONE},
      {"x.tgz", Compression::NONE},      {"x.gz.gr", Compression::NONE},
      {"", Compression::NONE},           {"x.zstd", Compression::NONE}};
  for (const auto& [path, compression] : cases)
    EXPECT_EQ(dimacs::compressionForName(path), compression) << path;
}

} // namespace
