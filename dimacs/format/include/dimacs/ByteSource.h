#ifndef DIMACS_BYTESOURCE_H
#define DIMACS_BYTESOURCE_H

// The bytes of one input, whatever holds them: a regular file, a FIFO, a pipe,
// standard input or a character device (read as streams, which wait for their
// writer as any reader does), compressed or not. The compression is told by
// the first bytes, never by the name: gzip (several members read one after
// the other), zstd, xz and bzip2; anything else is read as it is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dimacs/Compression.h"

namespace dimacs {

/// Decompressed bytes lent by a source: valid while keep (or a copy of it) lives.
struct LentBytes {
  const char* data = nullptr;
  std::size_t size = 0;
  std::shared_ptr<const void> keep;
};

/// The compression a regular file's first bytes tell (NONE for one that
/// cannot be read or is not a regular file), as ByteSource::open tells it.
Compression compressionOfFile(const std::string& path);

class ByteSource {
public:
  ByteSource();
  ~ByteSource();
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  /// Opens path ("-" is standard input, which is not closed afterwards).
  /// False, with a message naming the file in error(), for a directory or a
  /// path that cannot be opened. May wait for a FIFO's writer. At most
  /// threads threads decompress it (0: as many as dimacs::chooseThreads()).
  bool open(const std::string& path, unsigned threads = 0);
  /// Reads the bytes of the memory [data, data + size) (not copied: they
  /// must outlive the source), decompressing them when their first bytes say
  /// so, on threads threads as open does.
  void openMemory(const void* data, std::size_t size, unsigned threads = 0);

  /// Up to n bytes (decompressed) into buffer; 0 at the end of the input or
  /// after a failure (see failed()).
  std::size_t read(char* buffer, std::size_t n);

  /// The source decompresses in pieces on several threads and can lend
  /// their output (peek) instead of copying it out (read).
  bool lends() const;
  /// The threads that decompress it when it lends (1 otherwise).
  unsigned decodingThreads() const;
  /// The bytes not yet read of the piece decompressed last (of the next one
  /// when it is all read), lent without a copy; they stay unread until
  /// skip(). False at the end, on failure (read() then returns 0 and tells
  /// it) and when the source does not lend.
  bool peek(LentBytes& bytes);
  /// Takes the first n bytes of those peek() gave as read.
  void skip(std::size_t n);

  /// Reading or decompressing failed; error() says why.
  bool failed() const;
  /// Why open or read failed ("" when they did not). open's text names the
  /// file; read's is the system's or the decompressor's reason alone.
  const std::string& error() const;
  /// The reason alone, without the file's name ("" when nothing failed).
  const std::string& reason() const;

  /// The path as given, or "standard input" for "-": how messages name it.
  const std::string& name() const;
  Compression compression() const;
  /// Bytes of the input (before decompression) consumed so far.
  std::uint64_t consumed() const;
  /// The input's size in bytes when known (a regular file), else 0.
  std::uint64_t total() const;
  /// Bytes handed out by read so far (after decompression).
  std::uint64_t produced() const;

  /// An uncompressed regular file: fd() and size() then let a caller read it
  /// in chunks by pread or mmap instead of through read().
  bool isPlainRegularFile() const;
  int fd() const;
  /// Bytes of the input: from startOffset() to the end of the file at open.
  std::uint64_t size() const;
  /// The file position of the input's first byte: where the descriptor stood
  /// at open (standard input may have been read from before), else 0.
  std::uint64_t startOffset() const;
  /// For a regular file: its size now differs from its size at open. Call at the end.
  bool sizeChanged() const;

  class Impl;

private:
  std::unique_ptr<Impl> impl;
};

} // namespace dimacs

#endif
