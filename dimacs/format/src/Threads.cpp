#include "dimacs/Threads.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace dimacs {

namespace {

// Processors a mask can name at most.
constexpr long MOST_PROCESSORS = 1024;

// ORVANE_THREADS as a positive integer, or 0 when unset or not one (past
// the most processors it is that many).
unsigned long threadsFromEnvironment() {
  const char* text = std::getenv("ORVANE_THREADS");
  if (text == nullptr || *text == '\0')
    return 0;
  bool digits = true;
  for (const char* p = text; *p != '\0'; ++p)
    digits = digits && *p >= '0' && *p <= '9';
  if (!digits)
    return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (v == 0)
    return 0;
  if (errno == ERANGE)
    return MOST_PROCESSORS;
  return static_cast<unsigned long>(std::min<unsigned long long>(v, MOST_PROCESSORS));
}

} // namespace

std::string threadsSettingProblem() {
  const char* text = std::getenv("ORVANE_THREADS");
  if (text == nullptr || *text == '\0' || threadsFromEnvironment() != 0)
    return std::string();
  return std::string("ORVANE_THREADS=\"") + text +
         "\" is not a positive whole number of threads: every processor is used";
}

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

namespace {

// Address space a thread takes at most beside the job's shared memory: its
// stack, its allocator arena, its decompressor or compressor and the
// buffers in flight for it.
constexpr std::uint64_t THREAD_ADDRESS_SPACE = std::uint64_t(80) << 20;

} // namespace

unsigned threadsForAddressSpace(unsigned threads) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return threads;
  std::uint64_t used = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    unsigned long long pages = 0;
    if (std::fscanf(statm, "%llu", &pages) == 1)
      used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::fclose(statm);
  }
  const std::uint64_t cap = limit.rlim_cur;
  const std::uint64_t left = cap > used ? cap - used : 0;
  return static_cast<unsigned>(
      std::min<std::uint64_t>(threads, left / 4 / THREAD_ADDRESS_SPACE + 1));
}

unsigned chooseThreads(unsigned requested) {
  const unsigned processors = threadsForAddressSpace(availableProcessors());
  unsigned long wanted = requested;
  if (wanted == 0) {
    wanted = threadsFromEnvironment();
    // Said once a process, not on every job.
    static std::once_flag told;
    std::call_once(told, [] {
      const std::string problem = threadsSettingProblem();
      if (!problem.empty())
        std::fprintf(stderr, "warning: %s\n", problem.c_str());
    });
  }
  if (wanted == 0)
    return processors;
  return static_cast<unsigned>(std::min<unsigned long>(wanted, processors));
}

} // namespace dimacs
