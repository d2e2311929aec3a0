#ifndef DIMACS_IMPORTSIZING_H
#define DIMACS_IMPORTSIZING_H

// What an import sizes by the source it reads: the threads worth starting,
// the bytes of a chunk, the edges a problem line may reserve. Every import
// of this project asks here, so that they cut and reserve alike.

#include <cstddef>

namespace dimacs {

class ByteSource;

/// The threads worth starting to import source out of threads: a small file
/// gets fewer (one per 16 MiB of text, for a compressed file of the most text
/// it may hold, 16 times its size; 1: the one-thread road), unless the chunk
/// size is set by hand. A stream, whose size is not known, gets them all.
unsigned threadsFor(const ByteSource& source, unsigned threads);

/// Bytes of an import's chunk: ORVANE_IMPORT_CHUNK_BYTES when it is a positive
/// integer (tests make chunks small to put their edges everywhere), else 512 KiB.
std::size_t importChunkBytes();

/// What a problem line read from a stream, or from a source not known yet,
/// may reserve: the rest grows as arcs come.
constexpr unsigned int STREAM_EDGE_RESERVE = 1u << 22;

/// The most edges a problem line may reserve when the file is source: the
/// arc count is a hint, and no more arcs than the file can hold are reserved.
unsigned int edgeReserveFor(const ByteSource& source);

} // namespace dimacs

#endif
