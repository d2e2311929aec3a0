// Byte sources: what each kind of input gives back, and how opening fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <dimacs/ByteSource.h>
#include <dimacs/Compression.h>
#include <dimacs/Threads.h>

#include "ScratchDir.h"
#include "Slurp.h"

namespace {

// Checks dimacs::ByteSource on memory, plain files, archives, paths that cannot be opened and
// standard input. The tests open a source, drain it through readAll in blocks of a chosen size,
// and then look at its counters and its failure state, which describe the whole input once a read
// has returned 0. Others ask compressionOfFile, which needs no source object, what a path holds.
std::string readAll(dimacs::ByteSource& source, std::size_t block) {
  std::string out(block, '\0'), all;
  while (const std::size_t got = source.read(&out[0], block))
    all.append(out, 0, got);
  return all;
}

// Short inputs and inputs that start like an archive's first bytes without being one.
TEST(ByteSource, PlainBytesComeBackUnchangedWhateverTheirLength) {
  // Several entries are cut-off or spoiled beginnings of archive signatures, which must be handed
  // back as text. The literal with 7zX is split because the hex escape would otherwise take in the
  // 7 as a further digit.
  const std::string inputs[] = {"",
                                "p",
                                "p sp",
                                "\x1f",
                                "BZh",
                                "BZhx more",
                                "\xfd"
                                "7zX",
                                std::string(200000, 'a') + "\n"};
  for (const std::string& input : inputs) {
    // Blocks of 1 and 7 bytes split even the short inputs, while the long one, 200001 bytes, needs
    // at least four reads of 65536.
    for (const std::size_t block : {1u, 7u, 65536u}) {
      dimacs::ByteSource source;
      source.openMemory(input.data(), input.size());
      EXPECT_EQ(source.compression(), dimacs::Compression::NONE) << input.size();
      EXPECT_EQ(readAll(source, block), input) << input.size() << " in blocks of " << block;
      EXPECT_FALSE(source.failed());
      EXPECT_EQ(source.produced(), input.size());
      // Without compression the bytes taken in and the bytes given out are the same number.
      EXPECT_EQ(source.consumed(), input.size());
    }
  }
}

TEST(ByteSource, ArchivesAreToldByTheirFirstBytesNotTheirName) {
  orvane::test::ScratchDir dir;
  std::string text;
  for (int k = 0; k < 50000; ++k)
    text += "a " + std::to_string(k) + " " + std::to_string(k * 3) + "\n";
  const std::string plain = dir.write("arcs.txt", text);
  struct Format {
    const char* tool;
    dimacs::Compression compression;
  };
  for (const Format& f :
       {Format{"gzip", dimacs::Compression::GZIP}, Format{"zstd", dimacs::Compression::ZSTD},
        Format{"xz", dimacs::Compression::XZ}, Format{"bzip2", dimacs::Compression::BZIP2}}) {
    // The names end in .gr for all four tools, so the extension gives no hint and the content has
    // to decide.
    const std::string packed = dir.file(std::string("named-plain.") + f.tool + ".gr");
    // With -c the tools write to standard output and leave the plain file in place for the next
    // one.
    const std::string command = std::string(f.tool) + " -c " + plain + " > " + packed;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(dimacs::compressionOfFile(packed), f.compression) << f.tool;
    dimacs::ByteSource source;
    ASSERT_TRUE(source.open(packed)) << source.error();
    EXPECT_EQ(source.compression(), f.compression) << f.tool;
    EXPECT_FALSE(source.isPlainRegularFile()) << f.tool;
    EXPECT_EQ(readAll(source, 65536), text) << f.tool;
    EXPECT_FALSE(source.failed()) << source.error();
    // The total is the size of the packed file, not of the text, so progress is measured in
    // compressed bytes and must reach the total at the end.
    EXPECT_EQ(source.total(), orvane::test::slurp(packed).size()) << f.tool;
    EXPECT_EQ(source.consumed(), source.total()) << f.tool;
    // From memory the same, in any block size.
    const std::string bytes = orvane::test::slurp(packed);
    dimacs::ByteSource memory;
    memory.openMemory(bytes.data(), bytes.size());
    EXPECT_EQ(readAll(memory, 1000), text) << f.tool;
    // On one decompressing thread the same.
    dimacs::ByteSource one;
    ASSERT_TRUE(one.open(packed, 1)) << one.error();
    EXPECT_EQ(readAll(one, 4096), text) << f.tool;
  }
  // The uncompressed original is the counter-example.
  EXPECT_EQ(dimacs::compressionOfFile(plain), dimacs::Compression::NONE);
}

// What a file holds is told without opening it as a source: nothing that
// cannot be read as a regular file passes for an archive, and nothing waits.
TEST(ByteSource, CompressionOfAFileIsNoneForWhatIsNotARegularFile) {
  orvane::test::ScratchDir dir;
  EXPECT_EQ(dimacs::compressionOfFile(dir.file("missing.gz")), dimacs::Compression::NONE);
  EXPECT_EQ(dimacs::compressionOfFile(dir.path()), dimacs::Compression::NONE);
  EXPECT_EQ(dimacs::compressionOfFile(dir.write("empty.gz", "")), dimacs::Compression::NONE);
  EXPECT_EQ(dimacs::compressionOfFile(dir.write("short.gz", "\x1f")), dimacs::Compression::NONE);
  // Opening a FIFO for reading normally blocks until a writer comes. None ever does here, so a
  // call that waited would hang the test.
  const std::string fifo = dir.file("waiting.gz");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(dimacs::compressionOfFile(fifo), dimacs::Compression::NONE);
}

// The same source object is opened twice, so the second failure must replace the first one's
// message. error() is the whole sentence with the path, reason() just the cause without the final
// stop.
TEST(ByteSource, OpeningRefusesDirectoriesAndMissingPathsNamingThem) {
  orvane::test::ScratchDir dir;
  dimacs::ByteSource source;
  EXPECT_FALSE(source.open(dir.path()));
  EXPECT_EQ(source.error(), "Cannot open file : " + dir.path() + ": it is a directory.");
  EXPECT_EQ(source.reason(), "it is a directory");
  EXPECT_FALSE(source.open(dir.file("missing.gr")));
  EXPECT_EQ(source.error(),
            "Cannot open file : " + dir.file("missing.gr") + ": No such file or directory.");
}

TEST(ByteSource, RegularFilesTellTheirSizeAndWhetherItChanged) {
  orvane::test::ScratchDir dir;
  const std::string path = dir.write("grows.gr", "p sp 1 0\n");
  dimacs::ByteSource source;
  ASSERT_TRUE(source.open(path));
  EXPECT_TRUE(source.isPlainRegularFile());
  EXPECT_GE(source.fd(), 0);
  // The text written above has 9 bytes, newline included; reading it in fours takes pieces of 4, 4
  // and 1 at best.
  EXPECT_EQ(source.size(), 9u);
  EXPECT_EQ(source.total(), 9u);
  EXPECT_EQ(readAll(source, 4), "p sp 1 0\n");
  EXPECT_FALSE(source.sizeChanged());
  // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
  // so the longer size is visible to the next check.
  std::ofstream(path, std::ios::app) << "c more\n";
  EXPECT_TRUE(source.sizeChanged());
}

TEST(ByteSource, StandardInputIsNamedAsSuchAndLeftOpen) {
  // An empty device in place of standard input, so that nothing waits.
  const int saved = ::dup(0);
  // The device takes over descriptor 0 below, after the real standard input was duplicated so that
  // it can be put back at the end.
  const int devNull = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(devNull, 0);
  ::dup2(devNull, 0);
  ::close(devNull);
  {
    // The scope ends the source's life before descriptor 0 is examined, so a close in its
    // destructor would be noticed too.
    dimacs::ByteSource source;
    ASSERT_TRUE(source.open("-")) << source.error();
    EXPECT_EQ(source.name(), "standard input");
    EXPECT_EQ(source.total(), 0u) << "a device has no size";
    EXPECT_EQ(readAll(source, 100), "");
  }
  // F_GETFD changes nothing and fails with -1 when the descriptor is not open.
  EXPECT_NE(::fcntl(0, F_GETFD), -1) << "standard input was closed";
  ::dup2(saved, 0);
  ::close(saved);
}

} // namespace

namespace {

// Every row of the compression table is what the name, the suffix and the
// magic each lead back to, in any case; anything else leads nowhere.
TEST(CompressionTable, NameSuffixAndMagicLeadBackToTheirRow) {
  const auto upper = [](std::string s) {
    for (char& c : s)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (const dimacs::CompressionFormat& f : dimacs::COMPRESSIONS) {
    dimacs::Compression named = dimacs::Compression::NONE;
    EXPECT_TRUE(dimacs::compressionNamed(upper(f.name), named)) << f.name;
    EXPECT_EQ(named, f.kind) << f.name;
    EXPECT_EQ(&dimacs::compressionFormat(f.kind), &f) << f.name;
    EXPECT_STREQ(dimacs::compressionName(f.kind), f.name);
    EXPECT_EQ(dimacs::compressionForName(std::string("a.gz/file.") + upper(f.suffix)), f.kind)
        << f.name;
    // The magic and a level digit (bzip2's) are enough, whatever follows.
    const std::string head = std::string(f.magic, f.magicSize) + "9 bytes";
    EXPECT_EQ(
        dimacs::detectCompression(reinterpret_cast<const unsigned char*>(head.data()), head.size()),
        f.kind)
        << f.name;
  }
  dimacs::Compression untouched = dimacs::Compression::XZ;
  EXPECT_FALSE(dimacs::compressionNamed("lz4", untouched));
  EXPECT_FALSE(dimacs::compressionNamed("", untouched));
  EXPECT_EQ(untouched, dimacs::Compression::XZ);
  EXPECT_EQ(dimacs::compressionForName("dir.gz/file"), dimacs::Compression::NONE);
  EXPECT_EQ(dimacs::compressionForName("file.gz.txt"), dimacs::Compression::NONE);
  EXPECT_EQ(dimacs::compressionNames(), "none, gzip, zstd, xz or bzip2");
  EXPECT_EQ(dimacs::compressionSuffixes(" or "), ".gz, .zst, .xz or .bz2");
  // bzip2's magic needs its level; a zstd skippable frame starts a zstd file.
  const unsigned char noLevel[] = {'B', 'Z', 'h', '0', 0, 0};
  EXPECT_EQ(dimacs::detectCompression(noLevel, sizeof noLevel), dimacs::Compression::NONE);
  const unsigned char skippable[] = {0x5e, 0x2a, 0x4d, 0x18, 0, 0};
  EXPECT_EQ(dimacs::detectCompression(skippable, sizeof skippable), dimacs::Compression::ZSTD);
}

// In a process of its own: the warning is said once, however many jobs ask.
[[noreturn]] void chooseTwiceWith(const char* value) {
  ::setenv("ORVANE_THREADS", value, 1);
  const unsigned first = dimacs::chooseThreads();
  const unsigned second = dimacs::chooseThreads();
  std::_Exit(first == dimacs::availableProcessors() && second == first ? 0 : 1);
}

} // namespace

// ORVANE_THREADS that is not a positive whole number is not used, and a
// warning names it; a count past the processors is not warned of.
TEST(ThreadsDeathTest, ASettingThatIsNotACountIsWarnedOfOnce) {
  for (const char* value : {"1.5", "3x", "abc", "0", "-3"})
    EXPECT_EXIT(chooseTwiceWith(value), testing::ExitedWithCode(0),
                std::string("^warning: ORVANE_THREADS=\"") + value +
                    "\" is not a positive whole number of threads: every processor is used\n$")
        << value;
  EXPECT_EXIT(chooseTwiceWith("100000"), testing::ExitedWithCode(0), "^$");
}
