// xz: the sequential decoder (liblzma's, on threads when the blocks record
// their size) and the sink's one stream of independent 4 MiB blocks.
#include "Codec.h"

#include <sys/mman.h>

#include <lzma.h>

#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

namespace dimacs::codec {

namespace {

// liblzma's memory: its large buffers (a block's output, a dictionary) are
// mapped on their own, so that freeing one gives it back at once instead of
// leaving it in the freeing thread's allocator arena, and the rest comes
// from malloc. A header before each allocation says which it was.
struct XzMemory {
  static constexpr std::size_t HEADER = 64; // keeps malloc's alignment
  static constexpr std::size_t MAPPED_FROM = std::size_t(1) << 20;

  static void* allocate(void*, std::size_t count, std::size_t size) {
    if (size != 0 && count > (SIZE_MAX - HEADER) / size)
      return nullptr;
    const std::size_t n = count * size + HEADER;
    char* p;
    if (n >= MAPPED_FROM) {
      void* m = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (m == MAP_FAILED)
        return nullptr;
      p = static_cast<char*>(m);
    } else {
      p = static_cast<char*>(std::malloc(n));
      if (p == nullptr)
        return nullptr;
    }
    std::memcpy(p, &n, sizeof n);
    return p + HEADER;
  }
  static void release(void*, void* at) {
    if (at == nullptr)
      return;
    char* const p = static_cast<char*>(at) - HEADER;
    std::size_t n;
    std::memcpy(&n, p, sizeof n);
    if (n >= MAPPED_FROM)
      ::munmap(p, n);
    else
      std::free(p);
  }
};

const lzma_allocator XZ_ALLOCATOR = {XzMemory::allocate, XzMemory::release, nullptr};

class XzDecoder : public Decoder {
public:
  explicit XzDecoder(RawInput& input, unsigned threads) : Decoder(input) {
    stream.allocator = &XZ_ALLOCATOR;
    // Blocks that record their size (as a multi-threaded compressor writes
    // them) are decoded on all threads; a single-block file on one.
    // The threaded decoder fails, not falls back, when it cannot start its
    // threads: try one first.
    if (threads > 1) {
      try {
        std::thread([] {}).join();
      } catch (const std::system_error&) {
        threads = 1;
      }
    }
    lzma_mt options{};
    options.flags = LZMA_CONCATENATED;
    options.threads = std::max(threads, 1u);
    options.timeout = 0;
    // Beyond this the decoder takes fewer threads rather than more memory: a
    // thread holds a whole block's output and its dictionary (about 36 MiB
    // for the 24 MiB blocks of xz -T0, so some fourteen threads; small blocks
    // get all). Less memory here costs time at once: 128 MiB, three threads,
    // makes a file of such blocks three times slower to read.
    options.memlimit_threading = std::uint64_t(512) << 20;
    options.memlimit_stop = UINT64_MAX;
    if ((threads < 2 || lzma_stream_decoder_mt(&stream, &options) != LZMA_OK) &&
        lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
      throw std::bad_alloc();
  }
  ~XzDecoder() override { lzma_end(&stream); }

private:
  Compression kind() const override { return Compression::XZ; }

  bool atStreamEnd() const override { return ended; }

  std::size_t step(char* out, std::size_t n) override {
    if (ended) {
      inBegin = inEnd;
      return 0;
    }
    stream.next_in = in.data() + inBegin;
    stream.avail_in = inEnd - inBegin;
    stream.next_out = reinterpret_cast<std::uint8_t*>(out);
    stream.avail_out = n;
    const bool last = inputEnded;
    const lzma_ret status = lzma_code(&stream, last ? LZMA_FINISH : LZMA_RUN);
    const std::size_t produced = n - stream.avail_out;
    inBegin = inEnd - stream.avail_in;
    switch (status) {
    case LZMA_OK:
      break;
    case LZMA_STREAM_END:
      ended = true;
      break;
    case LZMA_BUF_ERROR:
      // No progress possible: the caller tells a cut-short input.
      break;
    case LZMA_DATA_ERROR:
      error = "xz: the compressed data is corrupt";
      break;
    case LZMA_FORMAT_ERROR:
      error = "xz: not in the xz format";
      break;
    case LZMA_OPTIONS_ERROR:
      error = "xz: unsupported options";
      break;
    case LZMA_MEM_ERROR:
      error = "xz: out of memory";
      break;
    default:
      error = "xz: decompression failed";
      break;
    }
    return produced;
  }

  lzma_stream stream = LZMA_STREAM_INIT;
  bool ended = false;
};

// ---- the sink: one stream of independent blocks, with the sizes in their headers ----

// xz: preset 6, the tool's default. On road networks the faster presets
// (1 to 3) leave a third more bytes, as many as gzip does, and 4 and 5 are no
// faster; xz is chosen for its ratio. Its 8 MiB dictionary is cut to 2 MiB,
// which on blocks of 4 MiB loses nothing and takes half the memory (about
// 30 MB a thread).
constexpr std::size_t XZ_INPUT = std::size_t(4) << 20;
constexpr std::uint32_t XZ_PRESET = 6;
constexpr std::uint32_t XZ_DICTIONARY = std::uint32_t(2) << 20;

std::string lzmaText(lzma_ret status) {
  switch (status) {
  case LZMA_MEM_ERROR:
    return "xz: out of memory";
  case LZMA_OPTIONS_ERROR:
    return "xz: options not supported";
  case LZMA_DATA_ERROR:
    return "xz: the data cannot be encoded (too large)";
  case LZMA_BUF_ERROR:
    return "xz: output buffer too small";
  default:
    return "xz: internal error " + std::to_string(static_cast<int>(status));
  }
}

class XzCompressor : public Compressor {
public:
  XzCompressor() {
    presetKnown = !lzma_lzma_preset(&options, XZ_PRESET);
    options.dict_size = std::min(options.dict_size, XZ_DICTIONARY);
    filters[0].id = LZMA_FILTER_LZMA2;
    filters[0].options = &options;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
  }
  ~XzCompressor() override { lzma_end(&stream); }
  XzCompressor(const XzCompressor&) = delete;
  XzCompressor& operator=(const XzCompressor&) = delete;

  bool compress(Block& block) override {
    if (!presetKnown)
      return fail(block, LZMA_OPTIONS_ERROR);
    lzma_block header{};
    header.version = 0;
    header.check = LZMA_CHECK_CRC64;
    header.filters = filters;
    header.compressed_size = LZMA_VLI_UNKNOWN;
    header.uncompressed_size = LZMA_VLI_UNKNOWN;
    lzma_ret status = lzma_block_encoder(&stream, &header);
    if (status != LZMA_OK)
      return fail(block, status);
    // The data goes after room for the largest block header; the header,
    // which holds the sizes only known at the end, is put right before it.
    const std::size_t room = LZMA_BLOCK_HEADER_SIZE_MAX;
    block.out.reserve(room + lzma_block_buffer_bound(block.inSize));
    stream.next_in = block.in.data();
    stream.avail_in = block.inSize;
    stream.next_out = block.out.data() + room;
    stream.avail_out = block.out.size() - room;
    do
      status = lzma_code(&stream, LZMA_FINISH);
    while (status == LZMA_OK);
    if (status != LZMA_STREAM_END)
      return fail(block, status);
    const std::size_t end = block.out.size() - stream.avail_out;
    status = lzma_block_header_size(&header);
    if (status == LZMA_OK)
      status = lzma_block_header_encode(&header, block.out.data() + room - header.header_size);
    if (status != LZMA_OK)
      return fail(block, status);
    block.outBegin = room - header.header_size;
    block.outEnd = end;
    block.unpaddedSize = lzma_block_unpadded_size(&header);
    return true;
  }

private:
  static bool fail(Block& block, lzma_ret status) {
    if (status == LZMA_MEM_ERROR)
      throw std::bad_alloc();
    block.error = lzmaText(status);
    return false;
  }

  lzma_stream stream = LZMA_STREAM_INIT;
  lzma_options_lzma options{};
  lzma_filter filters[2]{};
  bool presetKnown = false;
};

class XzFormat : public Format {
public:
  XzFormat() : Format(XZ_INPUT), index(lzma_index_init(nullptr)) {
    if (index == nullptr)
      throw std::bad_alloc();
    flags.version = 0;
    flags.check = LZMA_CHECK_CRC64;
  }
  ~XzFormat() override { lzma_index_end(index, nullptr); }
  XzFormat(const XzFormat&) = delete;
  XzFormat& operator=(const XzFormat&) = delete;

  std::unique_ptr<Compressor> compressor() const override {
    return std::make_unique<XzCompressor>();
  }
  Bytes header() override {
    Bytes out(LZMA_STREAM_HEADER_SIZE);
    if (lzma_stream_header_encode(&flags, out.data()) != LZMA_OK)
      out.clear(); // cannot happen with these flags; the trailer would then fail too
    return out;
  }
  void written(const Block& block) override {
    if (appendStatus == LZMA_OK)
      appendStatus = lzma_index_append(index, nullptr, block.unpaddedSize, block.inSize);
  }
  bool trailer(Bytes& out, std::string& error) override {
    if (appendStatus != LZMA_OK) {
      error = lzmaText(appendStatus);
      return false;
    }
    const std::size_t indexSize = static_cast<std::size_t>(lzma_index_size(index));
    out.resize(indexSize + LZMA_STREAM_HEADER_SIZE);
    std::size_t at = 0;
    lzma_ret status = lzma_index_buffer_encode(index, out.data(), &at, indexSize);
    lzma_stream_flags footer = flags;
    footer.backward_size = indexSize;
    if (status == LZMA_OK)
      status = lzma_stream_footer_encode(&footer, out.data() + at);
    if (status != LZMA_OK) {
      error = lzmaText(status);
      return false;
    }
    return true;
  }

private:
  lzma_index* index;
  lzma_stream_flags flags{};
  lzma_ret appendStatus = LZMA_OK;
};

} // namespace

std::unique_ptr<Decoder> makeXzDecoder(RawInput& input, unsigned threads) {
  return std::make_unique<XzDecoder>(input, threads);
}

std::unique_ptr<Format> makeXzFormat() {
  return std::make_unique<XzFormat>();
}

} // namespace dimacs::codec
