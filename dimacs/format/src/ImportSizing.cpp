#include "dimacs/ImportSizing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "dimacs/ByteSource.h"

namespace dimacs {

namespace {

// A positive integer from the environment, or 0.
unsigned long positiveFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0')
    return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || text[0] == '-' || v == 0 || v > 1u << 30)
    return 0;
  return static_cast<unsigned long>(v);
}

// A file gets a thread for so many chunks of it, at most: on the New York size
// (14 MB) two threads are still slower than one.
constexpr unsigned CHUNKS_PER_THREAD = 32;

// The shortest arc line, "a 1 2\n" (or "e 1 2\n").
constexpr std::uint64_t MIN_ARC_LINE_BYTES = 6;
// Compressed DIMACS text rarely shrinks more than this.
constexpr std::uint64_t MAX_COMPRESSION_RATIO = 16;

} // namespace

unsigned threadsFor(const ByteSource& source, unsigned threads) {
  // A chunk size set by hand (tests) asks for those chunks on every thread.
  if (positiveFromEnvironment("ORVANE_IMPORT_CHUNK_BYTES") != 0)
    return threads;
  // The text a file holds: a plain file's size; for a compressed one, the most
  // it may decompress to. A stream's is not known.
  std::uint64_t text = 0;
  if (source.isPlainRegularFile())
    text = source.size();
  else if (source.total() != 0)
    text = source.total() * MAX_COMPRESSION_RATIO;
  else
    return threads;
  // Pieces decompressed on threads: parsing their output takes about half
  // the time of decompressing it, and a thread more parsing only waits, or
  // takes a core from a decompressing one (with each of the two files of a
  // pair parsed on every core, a thread parsing the chunk whose turn it was
  // lost its core and the others' chunks waited for it).
  if (source.lends())
    threads = std::min(threads, (source.decodingThreads() + 1) / 2);
  // Below a few chunks a thread, starting it costs more than it saves.
  const std::uint64_t enough = std::uint64_t(CHUNKS_PER_THREAD) * importChunkBytes();
  return static_cast<unsigned>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, text / enough)));
}

std::size_t importChunkBytes() {
  if (const unsigned long n = positiveFromEnvironment("ORVANE_IMPORT_CHUNK_BYTES"))
    return n;
  // Small enough that the chunks in flight stay a few per cent of the graph's
  // memory, large enough that handing them over costs little.
  return std::size_t(1) << 19;
}

unsigned int edgeReserveFor(const ByteSource& source) {
  std::uint64_t bytes = source.total();
  if (bytes == 0)
    return STREAM_EDGE_RESERVE;
  if (source.compression() != Compression::NONE)
    bytes *= MAX_COMPRESSION_RATIO;
  return static_cast<unsigned int>(
      std::min<std::uint64_t>(bytes / MIN_ARC_LINE_BYTES + 1, UINT_MAX));
}

} // namespace dimacs
