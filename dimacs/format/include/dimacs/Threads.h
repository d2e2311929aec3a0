#ifndef DIMACS_THREADS_H
#define DIMACS_THREADS_H

// How many threads a job of this project runs on, decided in one place: the
// import, the host's summary figures, the renderer and the generator.

#include <string>

namespace dimacs {

/// The processors this process may run on: the online ones, fewer when an
/// affinity mask (taskset, a container) holds it to fewer; at least 1.
unsigned availableProcessors();

/// Why ORVANE_THREADS is not used when it is set ("" when it is unset or a
/// positive whole number): its value, named. chooseThreads() writes it once
/// to standard error as a warning.
std::string threadsSettingProblem();

/// At most `threads`, fewer under an address-space limit (ulimit -v): as
/// many as a quarter of what is left of it holds at 80 MiB a thread, and at
/// least 1, so that a job on several threads fits where one on a single
/// thread does instead of failing for want of memory.
unsigned threadsForAddressSpace(unsigned threads);

/// Threads for a job: requested when it is not 0; else ORVANE_THREADS when it
/// is a positive integer; else availableProcessors(). Never more than
/// availableProcessors(): more threads than processors add memory, not speed;
/// and fewer under an address-space limit (ulimit -v) that leaves no room
/// for more: a job on fewer threads succeeds where one on more would fail.
unsigned chooseThreads(unsigned requested = 0);

} // namespace dimacs

#endif
