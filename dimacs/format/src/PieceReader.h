#ifndef DIMACS_SRC_PIECEREADER_H
#define DIMACS_SRC_PIECEREADER_H

#include <cstddef>
#include <memory>
#include <string>

#include "dimacs/ByteSource.h"

#include "Buffers.h"
#include "codecs/Codec.h"

namespace dimacs::codec {

// Gzip members that record their size (a BGZF-style extra field) and zstd
// frames decompress on their own: a splitter thread cuts the compressed input
// into batches of whole pieces, workers decompress the batches, and read()
// hands the output over in input order (or peek() lends it).
//
// A piece counts only when it decompresses to exactly the output it states
// and its decompression ends exactly at its last byte, with its trailer and
// checksum. The first batch that fails so, and any place the splitter cannot
// cut (a member that does not record its size, bytes that are not a piece, a
// piece cut short, a frame too large to hold), hands the input from there on
// to the sequential decoder: whatever the damage, the output and the error
// are those of one thread. A file whose first piece cannot be told goes to
// the sequential decoder at once, primed with the bytes read so far.
class PieceReader {
public:
  /// compression: one with pieces (see pieceFormat); threadCount decompress.
  PieceReader(RawInput& input, Compression compression, unsigned threadCount);
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  /// With the first bytes of the input (the magic): reads ahead until it can
  /// tell whether the input comes in pieces. False: it does not (or no thread
  /// could start); head() then holds every byte read, for the sequential decoder.
  bool start(const unsigned char* magic, std::size_t n);
  const RawBytes& head() const;

  /// As ByteSource::read, peek and skip.
  std::size_t read(char* buffer, std::size_t n);
  bool peek(LentBytes& bytes);
  void skip(std::size_t n);
  /// Why the last read or peek gave nothing ("" at the end of the input).
  const std::string& error() const;

private:
  class Impl;
  std::unique_ptr<Impl> impl;
};

} // namespace dimacs::codec

#endif
