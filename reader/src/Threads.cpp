#include "dimacs/Threads.h"

#include "dimacs/ByteSource.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace dimacs {

namespace {

// Processors a mask can name at most.
constexpr long MOST_PROCESSORS = 1024;

// ORVANE_THREADS as a positive integer, or 0 when unset or not one.
unsigned long threadsFromEnvironment() {
  const char* text = std::getenv("ORVANE_THREADS");
  if (text == nullptr || *text == '\0' || *text == '-' || *text == '+')
    return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v == 0)
    return 0;
  return static_cast<unsigned long>(std::min<unsigned long long>(v, MOST_PROCESSORS));
}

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

} // namespace

unsigned availableProcessors() {
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online <= 0)
    online = 1;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    online = std::min<long>(online, CPU_COUNT(&allowed));
  return static_cast<unsigned>(std::clamp<long>(online, 1, MOST_PROCESSORS));
}

unsigned chooseThreads(unsigned requested) {
  const unsigned processors = availableProcessors();
  unsigned long wanted = requested;
  if (wanted == 0)
    wanted = threadsFromEnvironment();
  if (wanted == 0)
    return processors;
  return static_cast<unsigned>(std::min<unsigned long>(wanted, processors));
}

unsigned threadsFor(const ByteSource& source, unsigned threads) {
  // A chunk size set by hand (tests) asks for those chunks on every thread.
  if (!source.isPlainRegularFile() || positiveFromEnvironment("ORVANE_IMPORT_CHUNK_BYTES") != 0)
    return threads;
  // Below a few chunks a thread, starting it costs more than it saves.
  const std::uint64_t enough = std::uint64_t(CHUNKS_PER_THREAD) * importChunkBytes();
  return static_cast<unsigned>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, source.size() / enough)));
}

std::size_t importChunkBytes() {
  if (const unsigned long n = positiveFromEnvironment("ORVANE_IMPORT_CHUNK_BYTES"))
    return n;
  // Small enough that the chunks in flight stay a few per cent of the graph's
  // memory, large enough that handing them over costs little.
  return std::size_t(1) << 19;
}

} // namespace dimacs
