#ifndef DIMACS_BYTESINK_H
#define DIMACS_BYTESINK_H

// The bytes of one output, compressed as its name says (.gz, .zst, .xz,
// .bz2; plain otherwise), on several threads: the input is cut into blocks
// compressed each on its own, gzip as members of at most 64 KiB that record
// their size in an extra field (so that a reader can inflate them on all
// cores) and end with an empty member, zstd as frames of 4 MiB, xz as one
// stream of 4 MiB blocks, bzip2 as streams of about 900 kB one after the
// other. The blocks are written in input order, so the bytes are the same on
// any number of threads. Every output reads back with the format's tool.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>

#include "dimacs/Compression.h"

namespace dimacs {

class ByteSink {
public:
  ByteSink();
  ~ByteSink();
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  /// Writes to fd (not owned, not closed), compressed as compression says, on
  /// up to threads threads (dimacs::chooseThreads(threads): the policy's
  /// count when 0), the caller's among them; on one (or when no other can
  /// start) the caller compresses each block itself. name is how messages
  /// call the output. Opening again gives up an output not finished.
  void open(int fd, Compression compression, unsigned threads, const std::string& name);
  /// For an output its writer syncs once finished: the disk's write-back of
  /// what is written starts as it goes, a stretch at a time, so the sync has
  /// little left and the disk works while the text is still being made. Call
  /// after open; nothing for a descriptor that is not a regular file.
  void writeBackAsWritten();
  /// Appends n bytes; false once writing or compressing failed (see error()),
  /// which may be found some blocks after the bytes that failed. Waits (or
  /// compresses) when a few blocks per thread are in flight already.
  bool write(const char* data, std::size_t n);
  /// Writes what is pending and the format's trailer and waits for the
  /// threads; false on failure. Call once, after the last write. A sink
  /// destroyed unfinished writes nothing more.
  bool finish();

  bool failed() const;
  /// Why it failed: the system's text (errno) or the compressor's.
  const std::string& error() const;
  /// Bytes given to write so far, and bytes written to the descriptor.
  std::uint64_t bytesIn() const;
  std::uint64_t bytesOut() const;

  /// Input bytes a block of the compression holds (a gzip member, a zstd
  /// frame, an xz block, a bzip2 stream), each compressed on its own; for
  /// plain output the buffer, past which a write goes straight through.
  static std::size_t blockSize(Compression compression);

  class Impl;

private:
  std::unique_ptr<Impl> impl;
};

/// A std::streambuf over a ByteSink, for writers that take a std::ostream.
/// Fails the stream (badbit) once the sink fails.
class SinkStreamBuf : public std::streambuf {
public:
  explicit SinkStreamBuf(ByteSink& sink);
  ~SinkStreamBuf() override;

protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

private:
  // Hands the buffered bytes to the sink; false once the sink failed.
  bool flushBuffer();

  ByteSink& sink;
  char buffer[1 << 16];
};

} // namespace dimacs

#endif
