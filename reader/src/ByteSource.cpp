#include "dimacs/ByteSource.h"
#include "dimacs/Threads.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#define ZSTD_STATIC_LINKING_ONLY // ZSTD_decompressBound
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace dimacs {

namespace {

// Input bytes a decompressor is handed at a time, and the size of the blocks
// the decompressing thread hands over.
constexpr std::size_t INPUT_BLOCK = std::size_t(1) << 18;
constexpr std::size_t OUTPUT_BLOCK = std::size_t(1) << 18;
// Blocks decompressed ahead of the parser at most.
constexpr std::size_t BLOCKS_AHEAD = 4;

// An allocator that leaves new elements unwritten: a buffer about to be read
// into need not be zeroed first.
template <class T> struct Unzeroed : std::allocator<T> {
  // The names the allocator interface asks for.
  // NOLINTNEXTLINE(readability-identifier-naming)
  template <class U> struct rebind {
    using other = Unzeroed<U>; // NOLINT(readability-identifier-naming)
  };
  Unzeroed() = default;
  template <class U> Unzeroed(const Unzeroed<U>&) noexcept {}
  template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
  template <class U, class... Args> void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using RawBytes = std::vector<unsigned char, Unzeroed<unsigned char>>;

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

// Runs a decoder on its own thread, BLOCKS_AHEAD blocks ahead of the reader.
class Pipeline {
public:
  explicit Pipeline(Decoder& source) : decoder(source) {}
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (worker.joinable())
      worker.join();
  }

  // False when no thread could be started: the caller decodes inline.
  bool start() {
    try {
      worker = std::thread([this] { run(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  std::size_t read(char* buffer, std::size_t n) {
    while (current.empty() || offset == current.size()) {
      std::unique_lock<std::mutex> lock(mutex);
      if (!current.empty())
        spare.push_back(std::move(current));
      current.clear();
      offset = 0;
      changed.notify_all();
      changed.wait(lock, [this] { return !full.empty() || done; });
      if (full.empty()) {
        error = decoder.error;
        return 0;
      }
      current = std::move(full.front());
      full.pop_front();
    }
    const std::size_t k = std::min(n, current.size() - offset);
    std::memcpy(buffer, current.data() + offset, k);
    offset += k;
    return k;
  }

  std::string error;

private:
  void run() {
    for (;;) {
      std::vector<char> block;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return stopping || full.size() < BLOCKS_AHEAD; });
        if (stopping)
          return;
        if (!spare.empty()) {
          block = std::move(spare.back());
          spare.pop_back();
        }
      }
      std::size_t got = 0;
      bool failed = false;
      try {
        block.resize(OUTPUT_BLOCK);
        while (got < block.size()) {
          const std::size_t k = decoder.decode(block.data() + got, block.size() - got);
          if (k == 0)
            break;
          got += k;
        }
      } catch (const std::bad_alloc&) {
        decoder.error = "out of memory while decompressing";
        failed = true;
      }
      block.resize(got);
      std::lock_guard<std::mutex> lock(mutex);
      if (got > 0) {
        try {
          full.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
          decoder.error = "out of memory while decompressing";
          failed = true;
        }
      }
      if (got < OUTPUT_BLOCK || failed) {
        done = true;
        changed.notify_all();
        return;
      }
      changed.notify_all();
    }
  }

  Decoder& decoder;
  std::thread worker;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<char>> full;
  std::vector<std::vector<char>> spare;
  bool done = false, stopping = false;
  std::vector<char> current;
  std::size_t offset = 0;
};

// Output of decompressed pieces: memory mapped on its own and unmapped when
// done, so that what a worker thread freed goes back at once instead of
// staying in that thread's allocator arena.
class MappedBytes {
public:
  MappedBytes() = default;
  MappedBytes(MappedBytes&& o) noexcept : bytes(o.bytes), used(o.used), room(o.room) {
    o.bytes = nullptr;
    o.used = o.room = 0;
  }
  MappedBytes& operator=(MappedBytes&& o) noexcept {
    if (this != &o) {
      release();
      bytes = o.bytes;
      used = o.used;
      room = o.room;
      o.bytes = nullptr;
      o.used = o.room = 0;
    }
    return *this;
  }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes() { release(); }

  char* data() { return bytes; }
  const char* data() const { return bytes; }
  std::size_t size() const { return used; }
  std::size_t capacity() const { return room; }
  bool empty() const { return used == 0; }
  void clear() { used = 0; }
  // Room for n bytes in all, keeping the content.
  void reserve(std::size_t n) {
    if (n <= room)
      return;
    // Whole MiB past one, so that a buffer that goes round fits the next
    // batch, which is rarely the same size to the page; untouched pages cost nothing.
    const std::size_t unit = n >= (std::size_t(1) << 20) ? std::size_t(1) << 20 : 4096;
    const std::size_t want = (n + unit - 1) / unit * unit;
    // A new mapping and a copy rather than mremap, which thread checkers do
    // not follow.
    void* p = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
      throw std::bad_alloc();
    if (used != 0)
      std::memcpy(p, bytes, used);
    const std::size_t keep = used;
    release();
    bytes = static_cast<char*>(p);
    room = want;
    used = keep;
  }
  // Grows keeping the content; new bytes are unwritten.
  void resize(std::size_t n) {
    if (n > room)
      reserve(std::max(n, 2 * room));
    used = n;
  }
  void assign(const unsigned char* first, const unsigned char* last) {
    resize(static_cast<std::size_t>(last - first));
    if (used != 0)
      std::memcpy(bytes, first, used);
  }

private:
  void release() {
    if (bytes != nullptr)
      ::munmap(bytes, room);
    bytes = nullptr;
    used = room = 0;
  }
  char* bytes = nullptr;
  std::size_t used = 0, room = 0;
};

// The output buffers of the pieces and their bound, shared with the buffers
// lent out, so that a buffer comes back here whenever its last holder lets go.
struct PieceFlow {
  std::mutex mutex; // all below, and the reader's state
  // Room in the bound or among the batches in flight: the splitter waits for it.
  std::condition_variable changed;
  std::vector<MappedBytes> spare;
  std::size_t mappedBytes = 0;   // the room of every buffer, spare or in use
  std::size_t inFlightBytes = 0; // the output of the batches pushed and not given back
  std::size_t bound = 0;
};

// Gives a batch's output back: kept for a later batch while the other
// buffers mapped stay within the bound, unmapped otherwise.
struct GiveBack {
  std::shared_ptr<PieceFlow> flow;
  std::size_t outBytes = 0;
  void operator()(MappedBytes* bytes) const {
    const std::unique_ptr<MappedBytes> owned(bytes);
    MappedBytes dropped; // unmapped once the lock is released
    {
      std::lock_guard<std::mutex> lock(flow->mutex);
      flow->inFlightBytes -= outBytes;
      if (owned->capacity() != 0 && flow->mappedBytes - owned->capacity() < flow->bound) {
        owned->clear();
        flow->spare.push_back(std::move(*owned));
      } else {
        flow->mappedBytes -= owned->capacity();
        dropped = std::move(*owned);
      }
    }
    flow->changed.notify_all();
  }
};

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
  PieceReader(RawInput& input, Compression format, unsigned threadCount)
      : raw(input), kind(format), threads(std::max(threadCount, 1u)),
        results(2 * std::size_t(threads) + 1) {
    flow->bound = outputInFlight();
  }
  ~PieceReader() {
    pipeline.reset();
    stopThreads();
  }
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // With the first bytes of the input (the magic): reads ahead until it can
  // tell whether the input comes in pieces. False: it does not (or no thread
  // could start); head() then holds every byte read, for the sequential decoder.
  bool start(const unsigned char* magic, std::size_t n) {
    window.assign(magic, magic + n);
    if (!findFirstPiece() || threads < 2)
      return false;
    // The workers first: the splitter takes the input from the window, so
    // once it runs there is no going back to the sequential decoder.
    try {
      for (unsigned k = 0; k < threads; ++k)
        workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer workers finish the work with the same outcome.
    } catch (const std::bad_alloc&) {
    }
    if (!workers.empty()) {
      try {
        workers.emplace_back([this] { split(); });
        return true;
      } catch (const std::system_error&) {
      } catch (const std::bad_alloc&) {
      }
    }
    stopThreads();
    stopping = false;
    return false;
  }
  const RawBytes& head() const { return window; }

  std::size_t read(char* buffer, std::size_t n) {
    if (!fillSafely())
      return 0;
    const std::size_t k = std::min(n, current->size() - offset);
    std::memcpy(buffer, current->data() + offset, k);
    offset += k;
    return k;
  }

  bool peek(LentBytes& bytes) {
    if (!fillSafely())
      return false;
    bytes.data = current->data() + offset;
    bytes.size = current->size() - offset;
    bytes.keep = current;
    return true;
  }
  void skip(std::size_t n) { offset += n; }

  std::string error;

private:
  struct Job {
    std::uint64_t index = 0;
    std::uint64_t offset = 0; // input position of bytes[0]
    RawBytes bytes;
    std::vector<std::size_t> ends; // where each piece ends in bytes
    std::size_t outBytes = 0;      // the output the pieces say they hold
    std::string error;             // the splitter's, after the pieces
  };
  struct Result {
    std::shared_ptr<MappedBytes> bytes; // null when the batch failed before any output
    std::uint64_t offset = 0;           // the batch's input position
    bool verified = false;              // every piece was what it says
    RawBytes input; // the batch's bytes, kept when the input cannot be read again
    std::string error;
  };

  void stopThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wakeAll();
    for (std::thread& t : workers)
      t.join();
    workers.clear();
  }

  bool fillSafely() {
    try {
      return fill();
    } catch (const std::bad_alloc&) {
      error = "out of memory while decompressing";
      pendingError = error;
      return false;
    }
  }

  // Makes current hold output not yet read; false when none is left (error
  // set when a piece failed).
  bool fill() {
    while (current == nullptr || offset == current->size()) {
      if (!pendingError.empty()) {
        // The output of the pieces before a failing one is out: now the failure.
        error = pendingError;
        return false;
      }
      if (rest)
        return fillSequentially();
      // Given back before waiting: the bound counts it until then.
      current.reset();
      offset = 0;
      Result r;
      {
        std::unique_lock<std::mutex> lock(mutex);
        resultReady.wait(
            lock, [this] { return slot(nextOut).has_value() || (ended && nextOut >= jobs); });
        if (!slot(nextOut)) {
          // Every batch is out: the end, or the rest for the sequential decoder.
          if (restAt == NO_REST)
            return false;
          lock.unlock();
          handOver(restAt, RawBytes());
          continue;
        }
        r = std::move(*slot(nextOut));
        slot(nextOut).reset();
        ++nextOut;
        --inFlight;
        if (r.verified && !r.error.empty()) {
          pendingError = r.error;
          stopping = true;
          jobReady.notify_all();
        }
        if (r.verified && spareInputBytes + r.input.capacity() <= SPARE_INPUT_MOST &&
            r.input.capacity() != 0) {
          spareInputBytes += r.input.capacity();
          spareInput.push_back(std::move(r.input));
        }
        changed.notify_all();
      }
      if (!r.verified) {
        r.bytes.reset(); // gives its buffer back, which takes the lock
        handOver(r.offset, std::move(r.input));
        continue;
      }
      current = std::move(r.bytes);
    }
    return true;
  }

  // The input from at on goes to the sequential decoder: the threads stop,
  // and it reads from at again, or (when the input cannot be read again) from
  // the bytes split and not yet read, first, the head among them.
  void handOver(std::uint64_t at, RawBytes head) {
    stopThreads();
    RawBytes bytes;
    if (raw.rewind(at)) {
      window.clear();
    } else if (raw.rewindable) {
      // The batches' bytes were not kept: without the file there is no going on.
      pendingError = std::string("cannot read the file again: ") + std::strerror(errno);
      return;
    } else {
      bytes = std::move(head);
      for (std::uint64_t k = nextOut; k < jobs; ++k)
        if (slot(k))
          bytes.insert(bytes.end(), slot(k)->input.begin(), slot(k)->input.end());
      for (const Job& job : queue)
        bytes.insert(bytes.end(), job.bytes.begin(), job.bytes.end());
      bytes.insert(bytes.end(), window.begin(), window.end());
    }
    for (std::optional<Result>& r : results)
      r.reset();
    queue.clear();
    window = RawBytes();
    if (kind == Compression::GZIP)
      rest.reset(new GzipDecoder(raw));
    else
      rest.reset(new ZstdDecoder(raw));
    rest->prime(bytes.data(), bytes.size(), at);
    pipeline.reset(new Pipeline(*rest));
    if (!pipeline->start())
      pipeline.reset();
  }

  bool fillSequentially() {
    if (current == nullptr || current.use_count() != 1)
      current = std::make_shared<MappedBytes>();
    current->resize(OUTPUT_BLOCK);
    offset = 0;
    std::size_t got = 0;
    while (got < OUTPUT_BLOCK) {
      char* const to = current->data() + got;
      const std::size_t k =
          pipeline ? pipeline->read(to, OUTPUT_BLOCK - got) : rest->decode(to, OUTPUT_BLOCK - got);
      if (k == 0)
        break;
      got += k;
    }
    current->resize(got);
    if (got == 0) {
      error = pipeline ? pipeline->error : rest->error;
      return false;
    }
    return true;
  }

  // Each waiter wakes only for what it waits for: a wake-up for every
  // thread at every batch cost a tenth of the CPU.
  void wakeAll() {
    changed.notify_all();
    jobReady.notify_all();
    resultReady.notify_all();
  }

  std::optional<Result>& slot(std::uint64_t index) { return results[index % results.size()]; }

  // Output in flight at most (batches split and not yet given back: being
  // decompressed, waiting for their turn, or lent to a parse). Each of the
  // 8 MiB frames parallel compressors write is decompressed whole, so this
  // is how many threads decompress at once: 7 MiB a thread is as fast as
  // more and keeps the import of a graph and a coordinate file, which share
  // the cores, within a tenth of the memory of a plain one; at 6 MiB, with
  // a third of the threads idle, the pair took 5 % longer.
  std::size_t outputInFlight() const {
    return std::max(std::size_t(32) << 20, std::size_t(threads) * (std::size_t(7) << 20));
  }
  static constexpr std::size_t MAX_DEFLATE_RATIO = 1040;
  static constexpr std::size_t SPARE_INPUT_MOST = std::size_t(8) << 20;
  // A zstd frame is decompressed whole into a buffer of the size it states
  // (or its blocks bound): one larger goes to the sequential decoder.
  static constexpr unsigned long long FRAME_ROOM_MOST = 64ull << 20;
  // The window the sequential zstd decoder accepts: a frame that asks for
  // more is its to refuse.
  static constexpr unsigned long long FRAME_WINDOW_MOST = 1ull << 27;
  static constexpr std::uint64_t NO_REST = UINT64_MAX;
  // A piece this reader leaves to the sequential decoder (see pieceSize).
  static constexpr std::size_t TOO_LARGE = SIZE_MAX - 1;

  // What the piece of n bytes at p says it decompresses to.
  std::size_t outputOf(const unsigned char* p, std::size_t n) const {
    if (kind == Compression::GZIP)
      return std::size_t(p[n - 4]) | std::size_t(p[n - 3]) << 8 | std::size_t(p[n - 2]) << 16 |
             std::size_t(p[n - 1]) << 24;
    return static_cast<std::size_t>(frameRoom(p, n));
  }

  // The room a zstd frame is decompressed into: the size it states, else the
  // bound its blocks give (parallel compressors write no size).
  static unsigned long long frameRoom(const unsigned char* p, std::size_t n) {
    const unsigned long long size = ZSTD_getFrameContentSize(p, n);
    return size == ZSTD_CONTENTSIZE_UNKNOWN ? ZSTD_decompressBound(p, n) : size;
  }

  // Compressed bytes of a batch: large enough that handing it over costs
  // little; and the output a batch may state at most past its first piece.
  static constexpr std::size_t BATCH_BYTES = std::size_t(1) << 18;
  static constexpr std::size_t BATCH_OUTPUT = std::size_t(8) << 20;
  // Read ahead to find where a zstd frame ends, at most.
  static constexpr std::size_t WINDOW_MOST = std::size_t(16) << 20;

  // Reads more input behind the window; false at its end (or a failure).
  bool readMore() {
    const std::size_t at = window.size();
    window.resize(at + INPUT_BLOCK);
    const std::size_t got = raw.read(window.data() + at, INPUT_BLOCK);
    window.resize(at + got);
    if (got == 0)
      inputEnded = true;
    return got != 0;
  }

  static bool skippable(const unsigned char* p) {
    return (p[0] & 0xf0) == 0x50 && p[1] == 0x2a && p[2] == 0x4d && p[3] == 0x18;
  }

  // The size of the piece at window[at]; 0 when it is not whole in the
  // window; SIZE_MAX when the bytes there are not a piece this reader
  // splits; TOO_LARGE for a zstd frame to leave to the sequential decoder.
  std::size_t pieceSize(std::size_t at) const {
    const unsigned char* p = window.data() + at;
    const std::size_t left = window.size() - at;
    if (kind == Compression::GZIP) {
      if (left < 18)
        return left == 0 ? SIZE_MAX : 0;
      // 1f 8b 08, FEXTRA, XLEN >= 6 with the subfield 'B' 'C' of length 2 first.
      if (p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || (p[3] & 4) == 0 || p[12] != 'B' ||
          p[13] != 'C' || p[14] != 2 || p[15] != 0)
        return SIZE_MAX;
      const std::size_t size = (std::size_t(p[16]) | std::size_t(p[17]) << 8) + 1;
      return size <= left ? size : 0;
    }
    if (left == 0)
      return SIZE_MAX;
    const std::size_t size = ZSTD_findFrameCompressedSize(p, left);
    if (ZSTD_isError(size))
      return ZSTD_getErrorCode(size) == ZSTD_error_srcSize_wrong ? 0 : SIZE_MAX;
    if (skippable(p))
      return size;
    ZSTD_frameHeader header;
    if (ZSTD_getFrameHeader(&header, p, size) != 0 || header.windowSize > FRAME_WINDOW_MOST ||
        frameRoom(p, size) > FRAME_ROOM_MOST)
      return TOO_LARGE;
    return size;
  }

  bool findFirstPiece() {
    for (;;) {
      const std::size_t size = pieceSize(0);
      if (size == SIZE_MAX || size == TOO_LARGE)
        return false;
      if (size != 0)
        return kind == Compression::GZIP || size < window.size() || inputEnded;
      if (window.size() >= WINDOW_MOST || !readMore())
        return false;
    }
  }

  // Only zero bytes from at on: padding, as tape archives leave it.
  bool onlyZeros(std::size_t at) const {
    return std::all_of(window.begin() + static_cast<std::ptrdiff_t>(at), window.end(),
                       [](unsigned char c) { return c == 0; });
  }

  // False when the reader stopped the splitter: the job is not queued.
  bool push(Job& job) {
    std::unique_lock<std::mutex> lock(mutex);
    // Nothing held at all lets a batch larger than the bound through.
    changed.wait(lock, [this, &job] {
      return stopping ||
             (inFlight < 2 * std::size_t(threads) &&
              (flow->inFlightBytes == 0 || flow->inFlightBytes + job.outBytes <= flow->bound));
    });
    if (stopping)
      return false;
    job.index = jobs;
    const std::size_t outBytes = job.outBytes;
    queue.push_back(std::move(job));
    ++jobs;
    ++inFlight;
    flow->inFlightBytes += outBytes;
    jobReady.notify_one();
    return true;
  }

  // Drops the skippable frame of size bytes at the window's start without
  // holding it; false when the input ends (or fails) first.
  bool skipFrame(std::uint64_t size) {
    const std::size_t held = window.size();
    window.clear();
    windowOffset += held;
    size -= held;
    while (size != 0) {
      window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, INPUT_BLOCK)));
      const std::size_t got = raw.read(window.data(), window.size());
      window.clear();
      if (got == 0) {
        inputEnded = true;
        return false;
      }
      size -= got;
      windowOffset += got;
    }
    return true;
  }

  void split() {
    try {
      splitPieces();
    } catch (const std::bad_alloc&) {
      // What is not split yet goes to the sequential decoder, which needs
      // far less memory.
      std::lock_guard<std::mutex> lock(mutex);
      restAt = windowOffset;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    wakeAll();
  }

  // The splitter: whole pieces in batches, in input order. The window holds
  // the input from windowOffset on that is not in a batch yet.
  void splitPieces() {
    bool finished = false;
    while (!finished) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping)
          return;
      }
      Job job;
      job.offset = windowOffset;
      std::size_t end = 0;
      bool restHere = false; // the input from window[end] on is the sequential decoder's
      while (end < BATCH_BYTES && (end == 0 || job.outBytes < BATCH_OUTPUT)) {
        const std::size_t left = window.size() - end;
        if (kind == Compression::ZSTD && left >= 8 && skippable(window.data() + end)) {
          const unsigned char* p = window.data() + end;
          const std::uint64_t size = 8 + (std::uint64_t(p[4]) | std::uint64_t(p[5]) << 8 |
                                          std::uint64_t(p[6]) << 16 | std::uint64_t(p[7]) << 24);
          if (size > left && size > INPUT_BLOCK) {
            // Large and not whole: skipped as it comes, once the pieces
            // before it are handed over.
            if (end > 0)
              break;
            if (!skipFrame(size)) {
              job.error =
                  !raw.error.empty() ? raw.error : "zstd data ends early: the file is truncated";
              finished = true;
              break;
            }
            job.offset = windowOffset;
            if (!readMore()) {
              finished = true;
              break;
            }
            continue;
          }
        }
        const std::size_t size = pieceSize(end);
        if (size == 0) {
          // A piece not whole yet: hand over those that are, then read on
          // (past pieces without output, as the skippable frame before each
          // frame of a parallel compressor).
          if (end > 0 && job.outBytes != 0)
            break;
          if (left >= WINDOW_MOST) {
            restHere = true; // a frame too large to hold
            break;
          }
          if (!readMore()) {
            // Cut short: the sequential decoder reads what there is of it.
            if (!raw.error.empty())
              job.error = raw.error;
            else
              restHere = true;
            finished = true;
            break;
          }
          continue;
        }
        if (size == TOO_LARGE) {
          restHere = true;
          break;
        }
        if (size != SIZE_MAX) {
          if (size >= 8)
            job.outBytes += std::min(outputOf(window.data() + end, size), MAX_DEFLATE_RATIO * size);
          end += size;
          job.ends.push_back(end);
          continue;
        }
        // Not a piece: the end, padding of zero bytes, or something else
        // (a member that does not record its size, bytes that are not the
        // format's), which the sequential decoder reads or refuses.
        if (!onlyZeros(end) || left >= WINDOW_MOST) {
          restHere = true;
          break;
        }
        if (inputEnded || !readMore()) {
          if (!raw.error.empty())
            job.error = raw.error;
          finished = true;
          break;
        }
      }
      if (!job.ends.empty() || !job.error.empty()) {
        // The batch takes the window's buffer and a spare one the rest of
        // the window (less than a piece), instead of the batch being copied out.
        RawBytes next;
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (!spareInput.empty()) {
            next = std::move(spareInput.back());
            spareInput.pop_back();
            spareInputBytes -= next.capacity();
          }
        }
        next.reserve(BATCH_BYTES + 2 * INPUT_BLOCK);
        next.assign(window.begin() + static_cast<std::ptrdiff_t>(end), window.end());
        window.resize(end);
        job.bytes = std::move(window);
        window = std::move(next);
        if (!job.error.empty())
          finished = true;
        if (!push(job)) {
          // Stopped: the window holds the batch's bytes again, for the reader.
          job.bytes.insert(job.bytes.end(), window.begin(), window.end());
          window = std::move(job.bytes);
          return;
        }
      }
      windowOffset += end;
      if (restHere) {
        std::lock_guard<std::mutex> lock(mutex);
        restAt = windowOffset;
        return;
      }
      if (!finished && window.size() < BATCH_BYTES && !inputEnded)
        readMore();
    }
  }

  void work() {
    ZSTD_DCtx* context = kind == Compression::ZSTD ? ZSTD_createDCtx() : nullptr;
    // One inflate state a worker, set up anew for each member: clearing all
    // of it (some 70 kB) for each 64 KiB member cost more than the set-up.
    std::unique_ptr<inflate_state> gzip;
    if (kind == Compression::GZIP) {
      try {
        gzip.reset(new inflate_state());
      } catch (const std::bad_alloc&) {
      }
    }
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        jobReady.wait(lock, [this] { return stopping || !queue.empty() || ended; });
        if (stopping || queue.empty())
          break;
        job = std::move(queue.front());
        queue.pop_front();
      }
      Result r;
      r.offset = job.offset;
      MappedBytes out;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!flow->spare.empty()) {
          out = std::move(flow->spare.back());
          flow->spare.pop_back();
        }
      }
      const std::size_t roomBefore = out.capacity();
      try {
        // Out of memory here leaves the batch to the sequential decoder.
        r.verified = (gzip != nullptr || context != nullptr) &&
                     decompress(job, out, context, gzip.get());
      } catch (const std::bad_alloc&) {
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        flow->mappedBytes += out.capacity() - roomBefore; // rooms only grow
      }
      MappedBytes* made = nullptr;
      try {
        made = new MappedBytes(std::move(out));
        // Should the control block fail, the buffer is given back all the same.
        r.bytes.reset(made, GiveBack{flow, job.outBytes});
      } catch (const std::bad_alloc&) {
        r.verified = false;
        if (made == nullptr) {
          std::lock_guard<std::mutex> lock(mutex);
          flow->inFlightBytes -= job.outBytes;
          flow->mappedBytes -= out.capacity();
        }
      }
      r.error = std::move(job.error);
      std::lock_guard<std::mutex> lock(mutex);
      if (raw.rewindable && spareInputBytes + job.bytes.capacity() <= SPARE_INPUT_MOST) {
        try {
          spareInput.push_back(std::move(job.bytes));
          spareInputBytes += spareInput.back().capacity();
        } catch (const std::bad_alloc&) {
        }
      } else if (!raw.rewindable) {
        r.input = std::move(job.bytes); // for the sequential decoder, should it take over
      }
      slot(job.index) = std::move(r);
      // The reader waits for its next batch alone.
      if (job.index == nextOut)
        resultReady.notify_one();
    }
    ZSTD_freeDCtx(context);
  }

  // True when every piece of the batch decompressed to exactly what it
  // states, ending at its last byte with its checksum right.
  bool decompress(const Job& job, MappedBytes& out, ZSTD_DCtx* context,
                  inflate_state* gzip) const {
    out.reserve(job.outBytes);
    std::size_t begin = 0;
    for (const std::size_t end : job.ends) {
      const unsigned char* p = job.bytes.data() + begin;
      const std::size_t n = end - begin;
      begin = end;
      const std::size_t at = out.size();
      if (kind == Compression::GZIP) {
        if (n < 26)
          return false;
        const std::size_t size = outputOf(p, n);
        // Deflate makes at most about 1032 bytes of one: a larger size is a lie.
        if (size > MAX_DEFLATE_RATIO * n)
          return false;
        out.resize(at + size);
        inflate_state& state = *gzip;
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
        if (status != ISAL_DECOMP_OK || state.block_state != ISAL_BLOCK_FINISH ||
            state.avail_out != 0 || state.avail_in != 0)
          return false;
        continue;
      }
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
    }
    return true;
  }

  RawInput& raw;
  const Compression kind;
  const unsigned threads;
  RawBytes window;                // the splitter's (the caller's until start)
  std::uint64_t windowOffset = 0; // input position of window[0]
  bool inputEnded = false;
  std::vector<std::thread> workers;

  const std::shared_ptr<PieceFlow> flow = std::make_shared<PieceFlow>();
  std::mutex& mutex = flow->mutex; // all below
  std::condition_variable& changed = flow->changed;
  std::condition_variable jobReady;    // a batch queued, the end, or stopping: the workers
  std::condition_variable resultReady; // the next batch decompressed, the end: the reader
  std::deque<Job> queue;
  // The batches decompressed and not yet read, by index: never more than
  // 2 * threads at once, so that handing one over allocates nothing.
  std::vector<std::optional<Result>> results;
  // The input of batches decompressed, for later batches: fresh memory for
  // each would be faulted in anew.
  std::vector<RawBytes> spareInput;
  std::size_t spareInputBytes = 0;
  std::uint64_t jobs = 0, nextOut = 0;
  std::size_t inFlight = 0; // batches pushed and not yet taken by the reader
  bool ended = false, stopping = false;
  std::uint64_t restAt = NO_REST; // where the splitter left the rest to the sequential decoder

  std::shared_ptr<MappedBytes> current; // the reader's
  std::size_t offset = 0;
  std::string pendingError;
  // The sequential decoder, once it has taken over.
  std::unique_ptr<Decoder> rest;
  std::unique_ptr<Pipeline> pipeline;
};

} // namespace

class ByteSource::Impl {
public:
  ~Impl() {
    pieces.reset();
    pipeline.reset();
    decoder.reset();
    if (ownsFd && raw.fd >= 0)
      ::close(raw.fd);
  }

  // Reads the first bytes, tells the compression and sets up the decoder.
  void begin() {
    unsigned char magic[6];
    while (magicSize < sizeof magic) {
      const std::size_t got = raw.read(magic + magicSize, sizeof magic - magicSize);
      if (got == 0)
        break;
      magicSize += got;
    }
    if (!raw.error.empty()) {
      failed = true;
      error = raw.error;
      return;
    }
    compression = detectCompression(magic, magicSize);
    switch (compression) {
    case Compression::NONE:
      // A regular file starts over, so that its reads stay on page boundaries:
      // the kernel copies aligned blocks several times faster.
      if (regular &&
          ::lseek(raw.fd, static_cast<off_t>(startAt), SEEK_SET) == static_cast<off_t>(startAt)) {
        raw.consumed.store(0, std::memory_order_relaxed);
        magicSize = 0;
        return;
      }
      std::memcpy(pending, magic, magicSize);
      return;
    case Compression::GZIP:
    case Compression::ZSTD: {
      // Pieces that record their size decompress on all threads.
      pieces.reset(new PieceReader(raw, compression, decodeThreads));
      if (pieces->start(magic, magicSize))
        return;
      const RawBytes head = pieces->head();
      pieces.reset();
      if (compression == Compression::GZIP)
        decoder.reset(new GzipDecoder(raw));
      else
        decoder.reset(new ZstdDecoder(raw));
      decoder->prime(head.data(), head.size());
      break;
    }
    case Compression::XZ:
      decoder.reset(new XzDecoder(raw, decodeThreads));
      decoder->prime(magic, magicSize);
      break;
    case Compression::BZIP2:
      decoder.reset(new Bzip2Decoder(raw));
      decoder->prime(magic, magicSize);
      break;
    }
    magicSize = 0;
    pipeline.reset(new Pipeline(*decoder));
    if (!pipeline->start())
      pipeline.reset();
  }

  std::size_t read(char* buffer, std::size_t n) {
    if (failed || n == 0)
      return 0;
    std::size_t got;
    if (pieces) {
      got = pieces->read(buffer, n);
      if (got == 0 && !pieces->error.empty()) {
        failed = true;
        error = reason = pieces->error;
      }
    } else if (decoder) {
      got = pipeline ? pipeline->read(buffer, n) : decoder->decode(buffer, n);
      if (got == 0) {
        const std::string& why = pipeline ? pipeline->error : decoder->error;
        if (!why.empty()) {
          failed = true;
          error = reason = why;
        }
      }
    } else if (pendingUsed < magicSize) {
      got = std::min(n, magicSize - pendingUsed);
      std::memcpy(buffer, pending + pendingUsed, got);
      pendingUsed += got;
    } else {
      got = raw.read(reinterpret_cast<unsigned char*>(buffer), n);
      if (got == 0 && !raw.error.empty()) {
        failed = true;
        error = reason = raw.error;
      }
    }
    produced += got;
    return got;
  }

  bool peek(LentBytes& bytes) {
    if (failed || !pieces)
      return false;
    return pieces->peek(bytes);
  }
  void skip(std::size_t n) {
    pieces->skip(n);
    produced += n;
  }

  RawInput raw;
  bool ownsFd = false;
  bool regular = false;
  std::uint64_t sizeAtOpen = 0;
  // Where a regular file's descriptor stood at open: standard input may have
  // been read from before (a shell's read), and the input starts there.
  std::uint64_t startAt = 0;
  std::string name;
  std::string error, reason;
  bool failed = false;
  Compression compression = Compression::NONE;
  unsigned decodeThreads = 1;
  std::uint64_t produced = 0;
  unsigned char pending[6];
  std::size_t magicSize = 0, pendingUsed = 0;
  std::unique_ptr<PieceReader> pieces;
  std::unique_ptr<Decoder> decoder;
  std::unique_ptr<Pipeline> pipeline;
};

Compression compressionOfFile(const std::string& path) {
  // Asked of the path before it is opened: opening a FIFO, even without
  // waiting, meets its writer, whose bytes the real open would then miss.
  struct stat before;
  if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
    return Compression::NONE;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return Compression::NONE;
  unsigned char magic[6];
  struct stat st;
  ssize_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do
      got = ::pread(fd, magic, sizeof magic, 0);
    while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  return got > 0 ? detectCompression(magic, static_cast<std::size_t>(got)) : Compression::NONE;
}

ByteSource::ByteSource() : impl(new Impl()) {}
ByteSource::~ByteSource() = default;

bool ByteSource::open(const std::string& path, unsigned threads) {
  impl.reset(new Impl());
  Impl& s = *impl;
  s.decodeThreads = chooseThreads(threads);
  const bool standardInput = path == "-";
  s.name = standardInput ? "standard input" : path;
  int fd;
  if (standardInput) {
    fd = 0;
  } else {
    // A FIFO opens once a writer comes, as any reader of it waits.
    do
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      s.failed = true;
      s.reason = std::strerror(errno);
      s.error = "Cannot open file : " + path + ": " + s.reason + ".";
      return false;
    }
    s.ownsFd = true;
  }
  s.raw.fd = fd;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      s.failed = true;
      s.reason = "it is a directory";
      s.error = "Cannot open file : " + s.name + ": " + s.reason + ".";
      return false;
    }
    s.regular = S_ISREG(st.st_mode);
    if (s.regular) {
      s.sizeAtOpen = static_cast<std::uint64_t>(st.st_size);
      const off_t at = ::lseek(fd, 0, SEEK_CUR);
      if (at > 0)
        s.startAt = std::min(static_cast<std::uint64_t>(at), s.sizeAtOpen);
      s.raw.rewindable = true;
      s.raw.start = s.startAt;
    }
  }
  s.begin();
  if (s.failed) {
    s.reason = s.error;
    s.error = "An error occurs while reading file : " + s.name + ": " + s.reason + ".";
    return false;
  }
  return true;
}

void ByteSource::openMemory(const void* data, std::size_t size, unsigned threads) {
  impl.reset(new Impl());
  impl->decodeThreads = chooseThreads(threads);
  impl->name = "memory";
  impl->raw.memory = static_cast<const unsigned char*>(data);
  impl->raw.memorySize = size;
  impl->raw.rewindable = true;
  impl->sizeAtOpen = size;
  impl->begin();
}

std::size_t ByteSource::read(char* buffer, std::size_t n) {
  return impl->read(buffer, n);
}
bool ByteSource::lends() const {
  return impl->pieces != nullptr;
}
bool ByteSource::peek(LentBytes& bytes) {
  return impl->peek(bytes);
}
void ByteSource::skip(std::size_t n) {
  impl->skip(n);
}
bool ByteSource::failed() const {
  return impl->failed;
}
const std::string& ByteSource::error() const {
  return impl->error;
}
const std::string& ByteSource::reason() const {
  return impl->reason;
}
const std::string& ByteSource::name() const {
  return impl->name;
}
Compression ByteSource::compression() const {
  return impl->compression;
}
std::uint64_t ByteSource::consumed() const {
  return impl->raw.consumed.load(std::memory_order_relaxed);
}
std::uint64_t ByteSource::total() const {
  return impl->regular || impl->raw.memory != nullptr ? impl->sizeAtOpen - impl->startAt : 0;
}
std::uint64_t ByteSource::produced() const {
  return impl->produced;
}
bool ByteSource::isPlainRegularFile() const {
  return impl->regular && impl->compression == Compression::NONE;
}
int ByteSource::fd() const {
  return impl->raw.fd;
}
std::uint64_t ByteSource::size() const {
  return impl->sizeAtOpen - impl->startAt;
}
std::uint64_t ByteSource::startOffset() const {
  return impl->startAt;
}
bool ByteSource::sizeChanged() const {
  if (!impl->regular)
    return false;
  struct stat st;
  return ::fstat(impl->raw.fd, &st) == 0 &&
         static_cast<std::uint64_t>(st.st_size) != impl->sizeAtOpen;
}

} // namespace dimacs
