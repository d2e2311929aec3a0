#ifndef DIMACS_IMPORTCHUNKS_H
#define DIMACS_IMPORTCHUNKS_H

// The chunk road of both imports: chunks of lines parsed into buffers on all
// threads (parseChunkedInto), then handed over in file order to a chunk
// writer. What every import's buffer and writer do alike is here: the lines
// of unknown kinds kept for their chunk's turn, the node base, the progress,
// and the call that runs a file through the road.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <dimacs/ByteSource.h>
#include <dimacs/ChunkedParse.h>
#include <dimacs/ImportSizing.h>
#include <dimacs/Reader.h>
#include <dimacs/UnknownLines.h>

namespace dimacs {

/// What every import's chunk writer does around its own records: the id of
/// the node of index 0, taken at the first chunk (the head, and the nodes
/// with it, is read before it is handed over), the unknown lines before the
/// chunk's records, the progress after them and at the end of the input.
class ChunkSteps {
protected:
  explicit ChunkSteps(const std::function<void(std::uint64_t)>& report) : progress(report) {}

  /// The start of a chunk's ordered step.
  template <class Writer>
  void beginChunk(const ChunkInfo& info, unsigned int firstNode, const UnknownLines& unknown,
                  Writer& writer) {
    if (info.index == 0)
      nodeBase = firstNode;
    unknown.writeTo(writer, info.firstLine);
  }
  /// The end of a chunk's ordered step.
  void endChunk(const ChunkInfo& info) { progress.reached(info.bytesEnd); }
  /// As the one-thread road: the last report comes with the end of the
  /// input, when it was read to its end (at byte end).
  void endInput(bool ok, std::uint64_t end) const {
    if (ok)
      progress.ended(end);
  }

  unsigned int nodeBase = 0; // id of the node of index 0, once the first chunk is handed over

private:
  ChunkProgress progress;
};

/// Reads source through grammar on threads: its head through headSink, the
/// rest in chunks of the usual size, parsed into pool's buffers and handed to
/// writer (see parseChunkedInto).
template <class Grammar, class HeadSink, class Buffer, class Writer>
ChunkedResult importChunks(const Grammar& grammar, ByteSource& source, State& state,
                           HeadSink& headSink, unsigned threads, ChunkPool<Buffer>& pool,
                           Writer& writer) {
  ChunkOptions options;
  options.threads = threads;
  options.chunkBytes = importChunkBytes();
  return parseChunkedInto(grammar, source, state, headSink, options, pool, writer);
}

} // namespace dimacs

#endif
