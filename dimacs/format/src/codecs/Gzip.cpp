// gzip: the sequential decoder (ISA-L's inflate, members one after the
// other), the members that record their size (a BGZF-style extra field),
// inflated on their own, and the sink's members of at most 64 KiB (zlib's
// deflate: ISA-L's fast levels compress too little).
#include "Codec.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstdint>
#include <new>

namespace dimacs::codec {

namespace {

class GzipDecoder : public Decoder {
public:
  // Starts between members, as where another decoder left off.
  explicit GzipDecoder(RawInput& input) : Decoder(input) {
    start();
    between = true;
  }

private:
  Compression kind() const override { return Compression::GZIP; }

  void start() {
    isal_inflate_init(&state);
    state.crc_flag = ISAL_GZIP;
    between = false;
  }

  bool atStreamEnd() const override { return between; }

  std::size_t step(char* out, std::size_t n) override {
    if (between) {
      // A member ended: another may follow.
      if (inBegin == inEnd)
        return 0;
      if (in[inBegin] != 0x1f) {
        if (!onlyPaddingLeft())
          error = "gzip: bytes after the last member are not gzip data";
        inBegin = inEnd;
        return 0;
      }
      start();
      pieceAt = position();
    }
    state.next_in = in.data() + inBegin;
    state.avail_in = static_cast<std::uint32_t>(inEnd - inBegin);
    state.next_out = reinterpret_cast<std::uint8_t*>(out);
    state.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX));
    const int status = isal_inflate(&state);
    const std::size_t produced =
        static_cast<std::size_t>(reinterpret_cast<char*>(state.next_out) - out);
    inBegin = inEnd - state.avail_in;
    if (status < 0) {
      error = std::string("gzip: ") + reason(status) + where("member");
      return produced;
    }
    if (state.block_state == ISAL_BLOCK_FINISH)
      between = true;
    return produced;
  }

  static const char* reason(int status) {
    switch (status) {
    case ISAL_INVALID_BLOCK:
      return "invalid compressed block";
    case ISAL_INVALID_SYMBOL:
      return "invalid code in the compressed data";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance in the compressed data";
    case ISAL_INVALID_WRAPPER:
      return "invalid member header";
    case ISAL_UNSUPPORTED_METHOD:
      return "unsupported compression method";
    case ISAL_INCORRECT_CHECKSUM:
      return "checksum mismatch: the data is corrupt";
    default:
      return "the compressed data is corrupt";
    }
  }

  inflate_state state{};
  bool between = false;
};

// One worker's inflate state, set up anew for each member: clearing all of
// it (85 kB) for each 64 KiB member cost more than the set-up.
class MemberInflater : public PieceDecoder {
public:
  bool append(const unsigned char* p, std::size_t n, MappedBytes& out) override {
    const std::size_t at = out.size();
    if (n < 26)
      return false;
    const std::size_t size = gzipPieces().outputOf(p, n);
    if (size > MAX_DEFLATE_RATIO * n)
      return false;
    out.resize(at + size);
    isal_inflate_init(&state);
    state.crc_flag = ISAL_GZIP;
    state.next_in = const_cast<unsigned char*>(p);
    state.avail_in = static_cast<std::uint32_t>(n);
    std::uint8_t none = 0;
    state.next_out = size != 0 ? reinterpret_cast<std::uint8_t*>(out.data() + at) : &none;
    state.avail_out = static_cast<std::uint32_t>(size);
    const int status = isal_inflate(&state);
    // The member's size field must end it: bytes left over belong to
    // something the member does not hold.
    return status == ISAL_DECOMP_OK && state.block_state == ISAL_BLOCK_FINISH &&
           state.avail_out == 0 && state.avail_in == 0;
  }

private:
  inflate_state state{};
};

class GzipPieces : public PieceFormat {
public:
  std::size_t pieceSize(const unsigned char* p, std::size_t left) const override {
    if (left < 18)
      return left == 0 ? NOT_A_PIECE : NOT_WHOLE;
    // 1f 8b 08, FEXTRA, XLEN >= 6 with the subfield 'B' 'C' of length 2 first.
    if (p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || (p[3] & 4) == 0 || p[12] != 'B' ||
        p[13] != 'C' || p[14] != 2 || p[15] != 0)
      return NOT_A_PIECE;
    const std::size_t size = (std::size_t(p[16]) | std::size_t(p[17]) << 8) + 1;
    return size <= left ? size : NOT_WHOLE;
  }
  // The member's trailer: the size of its input, modulo 2^32.
  std::size_t outputOf(const unsigned char* p, std::size_t n) const override {
    return std::size_t(p[n - 4]) | std::size_t(p[n - 3]) << 8 | std::size_t(p[n - 2]) << 16 |
           std::size_t(p[n - 1]) << 24;
  }
  bool sizeInHeader() const override { return true; }
  std::unique_ptr<PieceDecoder> decoder() const override {
    try {
      return std::make_unique<MemberInflater>();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
};

// ---- the sink: members of at most 64 KiB that give their own size ----

// A gzip member records its size minus one in 16 bits, so a member is at most
// 64 KiB: its 18 bytes of header, the deflate data and 8 bytes of trailer.
// 65280 bytes of input still fit when they must be stored uncompressed.
constexpr std::size_t GZIP_MEMBER_MAX = std::size_t(1) << 16;
constexpr std::size_t GZIP_HEADER = 18;
constexpr std::size_t GZIP_TRAILER = 8;
constexpr std::size_t GZIP_INPUT = 0xff00;
constexpr int GZIP_LEVEL = 6;

void putLittle16(unsigned char* at, std::size_t value) {
  at[0] = static_cast<unsigned char>(value & 0xff);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xff);
}

void putLittle32(unsigned char* at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k)
    at[k] = static_cast<unsigned char>((value >> (8 * k)) & 0xff);
}

class GzipCompressor : public Compressor {
public:
  ~GzipCompressor() override {
    if (deflating)
      deflateEnd(&deflater);
    if (storing)
      deflateEnd(&storer);
  }

  bool compress(Block& block) override {
    block.out.reserve(GZIP_MEMBER_MAX);
    unsigned char* const member = block.out.data();
    const std::size_t room = GZIP_MEMBER_MAX - GZIP_HEADER - GZIP_TRAILER;
    std::size_t size = 0;
    if (!deflateInto(deflater, deflating, GZIP_LEVEL, block, member + GZIP_HEADER, room, size,
                     block.error))
      return false;
    if (size == 0) {
      // Incompressible: stored, which fits by the size of the input blocks.
      if (!deflateInto(storer, storing, 0, block, member + GZIP_HEADER, room, size, block.error))
        return false;
      if (size == 0) {
        block.error = "gzip: a block does not fit a member";
        return false;
      }
    }
    const std::size_t total = GZIP_HEADER + size + GZIP_TRAILER;
    static const unsigned char HEAD[12] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0};
    std::memcpy(member, HEAD, sizeof HEAD);
    member[12] = 'B';
    member[13] = 'C';
    putLittle16(member + 14, 2);
    putLittle16(member + 16, total - 1);
    const auto crc = crc32(crc32(0, nullptr, 0), block.in.data(), static_cast<uInt>(block.inSize));
    putLittle32(member + GZIP_HEADER + size, static_cast<std::uint32_t>(crc));
    putLittle32(member + GZIP_HEADER + size + 4, static_cast<std::uint32_t>(block.inSize));
    block.outBegin = 0;
    block.outEnd = total;
    return true;
  }

private:
  // Raw deflate of the block into out[0, room); size 0 when it does not fit.
  static bool deflateInto(z_stream& stream, bool& ready, int level, const Block& block,
                          unsigned char* out, std::size_t room, std::size_t& size,
                          std::string& error) {
    int status = Z_OK;
    if (!ready) {
      stream = z_stream{};
      status = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      ready = status == Z_OK;
    } else {
      status = deflateReset(&stream);
    }
    if (status == Z_MEM_ERROR)
      throw std::bad_alloc();
    if (status != Z_OK) {
      error = std::string("gzip: ") + (stream.msg != nullptr ? stream.msg : "deflate cannot start");
      return false;
    }
    // deflate takes a non-const input pointer but does not write through it.
    stream.next_in = const_cast<unsigned char*>(block.in.data());
    stream.avail_in = static_cast<uInt>(block.inSize);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(room);
    status = deflate(&stream, Z_FINISH);
    if (status == Z_STREAM_END) {
      size = room - stream.avail_out;
      return true;
    }
    if (status == Z_OK || status == Z_BUF_ERROR) {
      size = 0; // out of room
      return true;
    }
    error = std::string("gzip: ") + (stream.msg != nullptr ? stream.msg : "deflate failed");
    return false;
  }

  z_stream deflater{}, storer{};
  bool deflating = false, storing = false;
};

class GzipFormat : public Format {
public:
  GzipFormat() : Format(GZIP_INPUT) {}
  std::unique_ptr<Compressor> compressor() const override {
    return std::make_unique<GzipCompressor>();
  }
  // The member of no bytes marks the end, as readers of such members expect.
  bool trailer(Bytes& out, std::string& error) override {
    Block empty;
    GzipCompressor last;
    if (!last.compress(empty)) {
      error = empty.error;
      return false;
    }
    out.assign(empty.out.data(), empty.out.data() + empty.outEnd);
    return true;
  }
};

} // namespace

std::unique_ptr<Decoder> makeGzipDecoder(RawInput& input) {
  return std::make_unique<GzipDecoder>(input);
}

const PieceFormat& gzipPieces() {
  static const GzipPieces PIECES;
  return PIECES;
}

std::unique_ptr<Format> makeGzipFormat() {
  return std::make_unique<GzipFormat>();
}

} // namespace dimacs::codec
