#include "dimacs/Threads.h"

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

} // namespace dimacs
