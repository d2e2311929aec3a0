// zstd: the sequential decoder (frames one after the other, skippable ones
// among them), the frames decompressed each on its own, whole, and the sink's
// frames of 4 MiB.
#include "Codec.h"

#define ZSTD_STATIC_LINKING_ONLY // ZSTD_decompressBound
#include <zstd.h>
#include <zstd_errors.h>

#include <new>

namespace dimacs::codec {

namespace {

class ZstdDecoder : public Decoder {
public:
  explicit ZstdDecoder(RawInput& input) : Decoder(input), context(ZSTD_createDCtx()) {
    if (context == nullptr)
      throw std::bad_alloc();
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(context); }

private:
  Compression kind() const override { return Compression::ZSTD; }

  bool atStreamEnd() const override { return frameDone; }

  std::size_t step(char* out, std::size_t n) override {
    if (frameDone && inBegin != inEnd && in[inBegin] == 0) {
      if (!onlyPaddingLeft())
        error = "zstd: bytes after the last frame are not zstd data";
      inBegin = inEnd;
      return 0;
    }
    ZSTD_inBuffer input{in.data() + inBegin, inEnd - inBegin, 0};
    ZSTD_outBuffer output{out, n, 0};
    const std::size_t status = ZSTD_decompressStream(context, &output, &input);
    inBegin += input.pos;
    if (ZSTD_isError(status)) {
      error = std::string("zstd: ") + ZSTD_getErrorName(status) + where("frame");
      return output.pos;
    }
    // 0: a frame ended and all of it is out; a call without input says nothing.
    if (input.pos != 0 || status == 0)
      frameDone = status == 0;
    if (status == 0)
      pieceAt = position();
    return output.pos;
  }

  ZSTD_DCtx* context;
  bool frameDone = true; // between frames, as where another decoder left off
};

// A zstd frame is decompressed whole into a buffer of the size it states (or
// its blocks bound): one larger goes to the sequential decoder.
constexpr unsigned long long FRAME_ROOM_MOST = 64ull << 20;
// The window the sequential zstd decoder accepts: a frame that asks for more
// is its to refuse.
constexpr unsigned long long FRAME_WINDOW_MOST = 1ull << 27;

// The room a frame is decompressed into: the size it states, else the bound
// its blocks give (parallel compressors write no size).
unsigned long long frameRoom(const unsigned char* p, std::size_t n) {
  const unsigned long long size = ZSTD_getFrameContentSize(p, n);
  return size == ZSTD_CONTENTSIZE_UNKNOWN ? ZSTD_decompressBound(p, n) : size;
}

bool skippable(const unsigned char* p) {
  return (p[0] & 0xf0) == 0x50 && p[1] == 0x2a && p[2] == 0x4d && p[3] == 0x18;
}

class FrameDecompressor : public PieceDecoder {
public:
  explicit FrameDecompressor(ZSTD_DCtx* c) : context(c) {}
  ~FrameDecompressor() override { ZSTD_freeDCtx(context); }
  FrameDecompressor(const FrameDecompressor&) = delete;
  FrameDecompressor& operator=(const FrameDecompressor&) = delete;

  bool append(const unsigned char* p, std::size_t n, MappedBytes& out) override {
    const std::size_t at = out.size();
    const unsigned long long size = ZSTD_getFrameContentSize(p, n);
    if (size == ZSTD_CONTENTSIZE_ERROR)
      return false;
    const unsigned long long room = frameRoom(p, n);
    if (room > FRAME_ROOM_MOST)
      return false;
    out.resize(at + static_cast<std::size_t>(room));
    const std::size_t got =
        ZSTD_decompressDCtx(context, out.data() + at, static_cast<std::size_t>(room), p, n);
    if (ZSTD_isError(got) || (size != ZSTD_CONTENTSIZE_UNKNOWN && got != size))
      return false;
    out.resize(at + got);
    return true;
  }

private:
  ZSTD_DCtx* context;
};

class ZstdPieces : public PieceFormat {
public:
  std::size_t pieceSize(const unsigned char* p, std::size_t left) const override {
    if (left == 0)
      return NOT_A_PIECE;
    const std::size_t size = ZSTD_findFrameCompressedSize(p, left);
    if (ZSTD_isError(size))
      return ZSTD_getErrorCode(size) == ZSTD_error_srcSize_wrong ? NOT_WHOLE : NOT_A_PIECE;
    if (skippable(p))
      return size;
    ZSTD_frameHeader header;
    if (ZSTD_getFrameHeader(&header, p, size) != 0 || header.windowSize > FRAME_WINDOW_MOST ||
        frameRoom(p, size) > FRAME_ROOM_MOST)
      return TOO_LARGE;
    return size;
  }
  std::size_t outputOf(const unsigned char* p, std::size_t n) const override {
    return static_cast<std::size_t>(frameRoom(p, n));
  }
  std::uint64_t skippableSize(const unsigned char* p) const override {
    if (!skippable(p))
      return 0;
    return 8 + (std::uint64_t(p[4]) | std::uint64_t(p[5]) << 8 | std::uint64_t(p[6]) << 16 |
                std::uint64_t(p[7]) << 24);
  }
  // A frame's end is found by walking its blocks: the first frame is told
  // once a byte past it (or the input's end) is read.
  bool sizeInHeader() const override { return false; }
  std::unique_ptr<PieceDecoder> decoder() const override {
    ZSTD_DCtx* const context = ZSTD_createDCtx();
    if (context == nullptr)
      return nullptr;
    try {
      return std::make_unique<FrameDecompressor>(context);
    } catch (const std::bad_alloc&) {
      ZSTD_freeDCtx(context);
      return nullptr;
    }
  }
};

// ---- the sink: frames of a few MiB ----

constexpr std::size_t ZSTD_INPUT = std::size_t(4) << 20;
constexpr int ZSTD_LEVEL = 3;

class ZstdCompressor : public Compressor {
public:
  ZstdCompressor() : context(ZSTD_createCCtx()) {
    if (context == nullptr)
      throw std::bad_alloc();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, ZSTD_LEVEL);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
  }
  ~ZstdCompressor() override { ZSTD_freeCCtx(context); }
  ZstdCompressor(const ZstdCompressor&) = delete;
  ZstdCompressor& operator=(const ZstdCompressor&) = delete;

  bool compress(Block& block) override {
    block.out.reserve(ZSTD_compressBound(block.inSize));
    // ZSTD_compress2 rather than ZSTD_compressCCtx, which would drop the
    // checksum flag set above.
    const std::size_t size =
        ZSTD_compress2(context, block.out.data(), block.out.size(), block.in.data(), block.inSize);
    if (ZSTD_isError(size) != 0) {
      block.error = std::string("zstd: ") + ZSTD_getErrorName(size);
      return false;
    }
    block.outBegin = 0;
    block.outEnd = size;
    return true;
  }

private:
  ZSTD_CCtx* context;
};

class ZstdFormat : public Format {
public:
  ZstdFormat() : Format(ZSTD_INPUT) { emptyHasBlock = true; }
  std::unique_ptr<Compressor> compressor() const override {
    return std::make_unique<ZstdCompressor>();
  }
};

} // namespace

std::unique_ptr<Decoder> makeZstdDecoder(RawInput& input) {
  return std::make_unique<ZstdDecoder>(input);
}

const PieceFormat& zstdPieces() {
  static const ZstdPieces PIECES;
  return PIECES;
}

std::unique_ptr<Format> makeZstdFormat() {
  return std::make_unique<ZstdFormat>();
}

} // namespace dimacs::codec
