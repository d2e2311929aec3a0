// bzip2: the sequential decoder (streams one after the other) and the sink's
// streams of about 900 kB, each compressed on its own.
#include "Codec.h"

#include <bzlib.h>

#include <new>

namespace dimacs::codec {

namespace {

class Bzip2Decoder : public Decoder {
public:
  explicit Bzip2Decoder(RawInput& input) : Decoder(input) { start(); }
  ~Bzip2Decoder() override {
    if (active)
      BZ2_bzDecompressEnd(&stream);
  }

private:
  Compression kind() const override { return Compression::BZIP2; }

  void start() {
    stream = bz_stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
      throw std::bad_alloc();
    active = true;
  }

  bool atStreamEnd() const override { return !active; }

  std::size_t step(char* out, std::size_t n) override {
    if (!active) {
      // A stream ended: another may follow.
      if (inBegin == inEnd)
        return 0;
      if (in[inBegin] != 'B') {
        if (!onlyPaddingLeft())
          error = "bzip2: bytes after the last stream are not bzip2 data";
        inBegin = inEnd;
        return 0;
      }
      start();
    }
    stream.next_in = reinterpret_cast<char*>(in.data() + inBegin);
    stream.avail_in = static_cast<unsigned>(inEnd - inBegin);
    stream.next_out = out;
    stream.avail_out = static_cast<unsigned>(std::min<std::size_t>(n, UINT32_MAX));
    const int status = BZ2_bzDecompress(&stream);
    const std::size_t produced = static_cast<std::size_t>(stream.next_out - out);
    inBegin = inEnd - stream.avail_in;
    if (status == BZ_STREAM_END) {
      BZ2_bzDecompressEnd(&stream);
      active = false;
    } else if (status != BZ_OK) {
      error =
          status == BZ_MEM_ERROR ? "bzip2: out of memory" : "bzip2: the compressed data is corrupt";
    }
    return produced;
  }

  bz_stream stream{};
  bool active = false;
};

// ---- the sink: one stream per block, the streams concatenated ----

// Somewhat under the 900 000 bytes of a level-9 block, so that an input
// block is mostly one bzip2 block.
constexpr std::size_t BZIP2_INPUT = 899000;
constexpr int BZIP2_LEVEL = 9;

class Bzip2Compressor : public Compressor {
public:
  bool compress(Block& block) override {
    bz_stream stream{};
    int status = BZ2_bzCompressInit(&stream, BZIP2_LEVEL, 0, 0);
    if (status == BZ_MEM_ERROR)
      throw std::bad_alloc();
    if (status != BZ_OK) {
      block.error = "bzip2: cannot start (" + std::to_string(status) + ")";
      return false;
    }
    // At most 1 % and 600 bytes more than the input, by bzip2's manual.
    block.out.reserve(block.inSize + block.inSize / 100 + 600);
    stream.next_in = reinterpret_cast<char*>(block.in.data());
    stream.avail_in = static_cast<unsigned>(block.inSize);
    stream.next_out = reinterpret_cast<char*>(block.out.data());
    stream.avail_out = static_cast<unsigned>(block.out.size());
    do
      status = BZ2_bzCompress(&stream, BZ_FINISH);
    while (status == BZ_FINISH_OK);
    const std::size_t size = block.out.size() - stream.avail_out;
    BZ2_bzCompressEnd(&stream);
    if (status != BZ_STREAM_END) {
      block.error = "bzip2: compression failed (" + std::to_string(status) + ")";
      return false;
    }
    block.outBegin = 0;
    block.outEnd = size;
    return true;
  }
};

class Bzip2Format : public Format {
public:
  Bzip2Format() : Format(BZIP2_INPUT) { emptyHasBlock = true; }
  std::unique_ptr<Compressor> compressor() const override {
    return std::make_unique<Bzip2Compressor>();
  }
};

} // namespace

std::unique_ptr<Decoder> makeBzip2Decoder(RawInput& input) {
  return std::make_unique<Bzip2Decoder>(input);
}

std::unique_ptr<Format> makeBzip2Format() {
  return std::make_unique<Bzip2Format>();
}

} // namespace dimacs::codec
