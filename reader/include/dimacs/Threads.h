#ifndef DIMACS_THREADS_H
#define DIMACS_THREADS_H

// How many threads a job of this project runs on, decided in one place: the
// imports, the host's summary figures, the renderer and the generator; and
// the chunks the imports cut a file into.

#include <cstddef>

namespace dimacs {

class ByteSource;

/// The processors this process may run on: the online ones, fewer when an
/// affinity mask (taskset, a container) holds it to fewer; at least 1.
unsigned availableProcessors();

/// Threads for a job: requested when it is not 0; else ORVANE_THREADS when it
/// is a positive integer; else availableProcessors(). Never more than
/// availableProcessors(): more threads than processors add memory, not speed.
unsigned chooseThreads(unsigned requested = 0);

/// The threads worth starting to import source out of threads: a small plain
/// file gets fewer (one per 16 MiB; 1: the one-thread road), unless the chunk
/// size is set by hand.
unsigned threadsFor(const ByteSource& source, unsigned threads);
/// Bytes of an import's chunk: ORVANE_IMPORT_CHUNK_BYTES when it is a positive
/// integer (tests make chunks small to put their edges everywhere), else 512 KiB.
std::size_t importChunkBytes();

} // namespace dimacs

#endif
