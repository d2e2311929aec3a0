#ifndef DIMACS_SRC_CODECS_CODEC_H
#define DIMACS_SRC_CODECS_CODEC_H

// What each codec file (Gzip.cpp, Zstd.cpp, Xz.cpp, Bzip2.cpp) gives the byte
// source and the sink: a sequential decoder, for gzip and zstd the pieces that
// decompress on their own (read by PieceReader on several threads), and a
// format of blocks compressed each on its own. The codec a compression has is
// told by the table in dimacs/Compression.h; the dispatch is in Decoder.cpp.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dimacs/Compression.h"
#include "dimacs/WorkPool.h"

#include "../Buffers.h"

namespace dimacs::codec {

// Input bytes a decompressor is handed at a time, and the size of the blocks
// the decompressing thread hands over.
constexpr std::size_t INPUT_BLOCK = std::size_t(1) << 18;
constexpr std::size_t OUTPUT_BLOCK = std::size_t(1) << 18;
// Blocks decompressed ahead of the parser at most.
constexpr std::size_t BLOCKS_AHEAD = 4;

// The compressed or plain bytes of the input, before any decompression.
class RawInput {
public:
  int fd = -1;
  const unsigned char* memory = nullptr;
  std::size_t memorySize = 0;
  // Read by the parsing thread while the decompressing one adds to it.
  std::atomic<std::uint64_t> consumed{0};
  std::string error;
  // A regular file or memory: can be read again from any position.
  bool rewindable = false;
  std::uint64_t start = 0; // the file position of the input's first byte

  // Reads on from the input position at; false when the input cannot.
  bool rewind(std::uint64_t at) {
    if (!rewindable)
      return false;
    if (fd >= 0 && ::lseek(fd, static_cast<off_t>(start + at), SEEK_SET) < 0)
      return false;
    consumed.store(at, std::memory_order_relaxed);
    return true;
  }

  // Up to n bytes; 0 at the end, or on failure with error set.
  std::size_t read(unsigned char* buffer, std::size_t n) {
    if (fd < 0) {
      const std::uint64_t at = consumed.load(std::memory_order_relaxed);
      const std::size_t k = std::min<std::size_t>(n, static_cast<std::size_t>(memorySize - at));
      std::memcpy(buffer, memory + at, k);
      consumed.store(at + k, std::memory_order_relaxed);
      return k;
    }
    for (;;) {
      const ssize_t got = ::read(fd, buffer, n);
      if (got >= 0) {
        consumed.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
        return static_cast<std::size_t>(got);
      }
      if (errno != EINTR) {
        error = std::strerror(errno);
        return 0;
      }
    }
  }
};

// Decompresses the raw input block by block. The input buffer starts with
// the bytes already read to tell the compression.
class Decoder {
public:
  explicit Decoder(RawInput& input) : raw(input), in(INPUT_BLOCK) {}
  virtual ~Decoder() = default;

  // at: the input position of bytes[0], for the offsets messages name.
  void prime(const unsigned char* bytes, std::size_t n, std::uint64_t at = 0) {
    if (n > in.size())
      in.resize(n);
    if (n != 0)
      std::memcpy(in.data(), bytes, n);
    inBegin = 0;
    inEnd = n;
    base = at;
    pieceAt = at;
  }

  // Up to n decompressed bytes; 0 at the end or on failure (error set).
  std::size_t decode(char* out, std::size_t n) {
    while (error.empty()) {
      if (inBegin == inEnd && !inputEnded)
        refill();
      if (!error.empty())
        break;
      const std::size_t before = inBegin;
      const std::size_t k = step(out, n);
      if (k > 0 || !error.empty())
        return k;
      if (inBegin != before)
        continue;
      // No progress: the decoder needs bytes past those it holds.
      if (inputEnded) {
        if (!atStreamEnd())
          error = std::string(compressionName(kind())) + " data ends early: the file is truncated";
        break;
      }
      refill();
    }
    return 0;
  }

  std::string error;

protected:
  virtual Compression kind() const = 0;
  // Decompresses from in[inBegin, inEnd) into out, advancing inBegin; called
  // with no input left too once the input has ended, to flush what is held.
  virtual std::size_t step(char* out, std::size_t n) = 0;
  // The data so far ends a whole stream (a member, a frame).
  virtual bool atStreamEnd() const = 0;

  // Zero bytes after the last member are padding, as tape archives leave it.
  bool onlyPaddingLeft() const {
    return std::all_of(in.begin() + static_cast<std::ptrdiff_t>(inBegin),
                       in.begin() + static_cast<std::ptrdiff_t>(inEnd),
                       [](unsigned char c) { return c == 0; });
  }

  // The input position of in[inBegin].
  std::uint64_t position() const { return base + inBegin; }
  // " (the member at byte N)": where the member or frame being read began.
  std::string where(const char* piece) const {
    return std::string(" (the ") + piece + " at byte " + std::to_string(pieceAt) + ")";
  }

  RawInput& raw;
  std::vector<unsigned char> in;
  std::size_t inBegin = 0, inEnd = 0;
  std::uint64_t base = 0;    // the input position of in[0]
  std::uint64_t pieceAt = 0; // where the member or frame being read began
  bool inputEnded = false;

private:
  // Keeps the bytes not yet taken and reads more behind them.
  void refill() {
    if (inBegin != 0) {
      std::memmove(in.data(), in.data() + inBegin, inEnd - inBegin);
      inEnd -= inBegin;
      base += inBegin;
      inBegin = 0;
    }
    if (inEnd == in.size())
      in.resize(in.size() * 2);
    const std::size_t got = raw.read(in.data() + inEnd, in.size() - inEnd);
    inEnd += got;
    if (got == 0) {
      inputEnded = true;
      if (!raw.error.empty())
        error = raw.error;
    }
  }
};

// Runs a decoder on its own thread, BLOCKS_AHEAD blocks ahead of the reader.
class DecodeAhead {
public:
  explicit DecodeAhead(Decoder& source) : decoder(source) {}
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // False when no thread could be started: the caller decodes inline.
  bool start();
  std::size_t read(char* buffer, std::size_t n);

  std::string error;

private:
  void run();

  Decoder& decoder;
  pool::Worker worker;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<char>> full;
  std::vector<std::vector<char>> spare;
  bool done = false, stopping = false;
  std::vector<char> current;
  std::size_t offset = 0;
};

/// The sequential decoder of a compression (not NONE); xz's runs on up to
/// threads threads of its own.
std::unique_ptr<Decoder> makeDecoder(Compression compression, RawInput& input, unsigned threads);

// ---- pieces that decompress on their own, for PieceReader ----

// Deflate makes at most about 1032 bytes of one: a member stating more lies.
constexpr std::size_t MAX_DEFLATE_RATIO = 1040;

// One worker's state for decompressing pieces.
class PieceDecoder {
public:
  virtual ~PieceDecoder() = default;
  // Appends the output of the piece of n bytes at p to out; true when it
  // decompressed to exactly what it states, ending at its last byte with its
  // checksum right.
  virtual bool append(const unsigned char* p, std::size_t n, MappedBytes& out) = 0;
};

// How a format's input is cut into pieces.
class PieceFormat {
public:
  virtual ~PieceFormat() = default;
  // What pieceSize says besides a size.
  static constexpr std::size_t NOT_WHOLE = 0;
  static constexpr std::size_t NOT_A_PIECE = SIZE_MAX;
  // A piece to leave to the sequential decoder (a zstd frame too large to hold).
  static constexpr std::size_t TOO_LARGE = SIZE_MAX - 1;

  // The size of the piece at p, of which left bytes are at hand (0 of them:
  // NOT_A_PIECE); NOT_WHOLE when more are needed to tell.
  virtual std::size_t pieceSize(const unsigned char* p, std::size_t left) const = 0;
  // What the piece of n bytes at p says it decompresses to.
  virtual std::size_t outputOf(const unsigned char* p, std::size_t n) const = 0;
  // The size of a frame without output at p (zstd's skippable frames), whose
  // header the 8 bytes at p hold; 0 when p starts none.
  virtual std::uint64_t skippableSize(const unsigned char*) const { return 0; }
  // The piece's header alone tells its size (a gzip member's extra field):
  // no byte past the first piece is needed to start.
  virtual bool sizeInHeader() const = 0;
  // A worker's state; null when it cannot be had (out of memory).
  virtual std::unique_ptr<PieceDecoder> decoder() const = 0;
};

/// The pieces of a compression; null for one read by its sequential decoder alone.
const PieceFormat* pieceFormat(Compression compression);

// ---- the sink's blocks ----

using Bytes = std::vector<unsigned char>;

// Room for compressed bytes, kept from one block to the next and not cleared:
// only the pages the compressor writes are touched.
class Room {
public:
  void reserve(std::size_t n) {
    if (n > room) {
      bytes.reset(new unsigned char[n]);
      room = n;
    }
  }
  unsigned char* data() { return bytes.get(); }
  std::size_t size() const { return room; }

private:
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t room = 0;
};

// Input bytes and what they compress to: out[outBegin, outEnd).
struct Block {
  Bytes in;
  std::size_t inSize = 0;
  Room out;
  std::size_t outBegin = 0, outEnd = 0;
  std::uint64_t seq = 0;
  bool done = false;
  std::string error;
  // xz: the size the stream's index records.
  std::uint64_t unpaddedSize = 0;
};

// The state one thread compresses blocks with.
class Compressor {
public:
  virtual ~Compressor() = default;
  // Compresses block.in[0, inSize) into block.out; false with block.error set.
  virtual bool compress(Block& block) = 0;
};

// What a format adds around its blocks; called in output order by the one
// thread writing at a time.
class Format {
public:
  explicit Format(std::size_t input) : blockInput(input) {}
  virtual ~Format() = default;
  virtual std::unique_ptr<Compressor> compressor() const = 0;
  // Input bytes per block.
  std::size_t blockInput;
  // An empty output still holds one (empty) block, so that the format's tool
  // reads it back.
  bool emptyHasBlock = false;
  virtual Bytes header() { return {}; }
  virtual void written(const Block&) {}
  // The bytes after the last block; false with error set.
  virtual bool trailer(Bytes& out, std::string& error) {
    out.clear();
    error.clear();
    return true;
  }
};

/// The sink's format of a compression; null for NONE.
std::unique_ptr<Format> makeFormat(Compression compression);

// Each codec's own, for the dispatch.
std::unique_ptr<Decoder> makeGzipDecoder(RawInput& input);
std::unique_ptr<Decoder> makeZstdDecoder(RawInput& input);
std::unique_ptr<Decoder> makeXzDecoder(RawInput& input, unsigned threads);
std::unique_ptr<Decoder> makeBzip2Decoder(RawInput& input);
const PieceFormat& gzipPieces();
const PieceFormat& zstdPieces();
std::unique_ptr<Format> makeGzipFormat();
std::unique_ptr<Format> makeZstdFormat();
std::unique_ptr<Format> makeXzFormat();
std::unique_ptr<Format> makeBzip2Format();

} // namespace dimacs::codec

#endif
