#include "dimacs/ByteSink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "dimacs/Threads.h"

namespace dimacs {

namespace {

using Bytes = std::vector<unsigned char>;

// The plain output is gathered into writes of this size.
constexpr std::size_t PLAIN_BUFFER = std::size_t(1) << 20;
// Write-back is started on stretches of this size, aligned in the file.
constexpr std::uint64_t WRITE_BACK_STRETCH = std::uint64_t(8) << 20;
// Blocks in flight per thread at most: one compressing, one waiting for its
// turn to be written (or being filled).
constexpr std::size_t BLOCKS_PER_THREAD = 2;

// A gzip member records its size minus one in 16 bits, so a member is at most
// 64 KiB: its 18 bytes of header, the deflate data and 8 bytes of trailer.
// 65280 bytes of input still fit when they must be stored uncompressed.
constexpr std::size_t GZIP_MEMBER_MAX = std::size_t(1) << 16;
constexpr std::size_t GZIP_HEADER = 18;
constexpr std::size_t GZIP_TRAILER = 8;
constexpr std::size_t GZIP_INPUT = 0xff00;
constexpr int GZIP_LEVEL = 6;
constexpr std::size_t ZSTD_INPUT = std::size_t(4) << 20;
constexpr int ZSTD_LEVEL = 3;
// xz: preset 6, the tool's default. On road networks the faster presets
// (1 to 3) leave a third more bytes, as many as gzip does, and 4 and 5 are no
// faster; xz is chosen for its ratio. Its 8 MiB dictionary is cut to 2 MiB,
// which on blocks of 4 MiB loses nothing and takes half the memory (about
// 30 MB a thread).
constexpr std::size_t XZ_INPUT = std::size_t(4) << 20;
constexpr std::uint32_t XZ_PRESET = 6;
constexpr std::uint32_t XZ_DICTIONARY = std::uint32_t(2) << 20;
// Somewhat under the 900 000 bytes of a level-9 block, so that an input
// block is mostly one bzip2 block.
constexpr std::size_t BZIP2_INPUT = 899000;
constexpr int BZIP2_LEVEL = 9;

std::string systemText(int code) {
  return std::error_code(code, std::generic_category()).message();
}

// "" once all n bytes are written, else the system's reason.
std::string writeAll(int fd, const unsigned char* data, std::size_t n) {
  constexpr std::size_t MOST = std::size_t(1) << 30;
  while (n > 0) {
    const ssize_t put = ::write(fd, data, std::min(n, MOST));
    if (put > 0) {
      data += put;
      n -= static_cast<std::size_t>(put);
      continue;
    }
    if (put == 0)
      return "the output took no bytes";
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking descriptor: wait until it takes bytes again.
      pollfd wait{fd, POLLOUT, 0};
      if (::poll(&wait, 1, -1) < 0 && errno != EINTR)
        return systemText(errno);
      continue;
    }
    return systemText(errno);
  }
  return "";
}

void putLittle16(unsigned char* at, std::size_t value) {
  at[0] = static_cast<unsigned char>(value & 0xff);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xff);
}

void putLittle32(unsigned char* at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k)
    at[k] = static_cast<unsigned char>((value >> (8 * k)) & 0xff);
}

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

// ---- gzip: members of at most 64 KiB that give their own size ----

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

// ---- zstd: frames of a few MiB ----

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

// ---- xz: one stream of independent blocks, with the sizes in their headers ----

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

// ---- bzip2: one stream per block, the streams concatenated ----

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

std::unique_ptr<Format> makeFormat(Compression compression) {
  switch (compression) {
  case Compression::GZIP:
    return std::make_unique<GzipFormat>();
  case Compression::ZSTD:
    return std::make_unique<ZstdFormat>();
  case Compression::XZ:
    return std::make_unique<XzFormat>();
  case Compression::BZIP2:
    return std::make_unique<Bzip2Format>();
  case Compression::NONE:
    break;
  }
  return nullptr;
}

} // namespace

// Starts the disk's write-back of a file's finished stretches on a thread of
// its own, so that the writer neither waits for the disk's queue nor spends
// its time handing the pages over; on the writer itself for an output on one
// thread, and when no thread starts.
class WriteBack {
public:
  WriteBack() = default;
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;
  ~WriteBack() { end(); }

  /// From the file's offset at, for the writer of fd; on a thread of its own
  /// when ownThread.
  void begin(int descriptor, std::uint64_t at, bool ownThread) {
    end();
    quit = false;
    fd = descriptor;
    writtenTo = startedTo = at;
    on = true;
    if (!ownThread)
      return;
    try {
      thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }

  /// n more bytes written at the end.
  void wrote(std::size_t n) {
    if (!on)
      return;
    if (!thread.joinable()) {
      writtenTo += n;
      const std::uint64_t to = stretchEnd(writtenTo);
      if (to > startedTo)
        start(startedTo, to);
      startedTo = std::max(startedTo, to);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    writtenTo += n;
    if (stretchEnd(writtenTo) > startedTo)
      more.notify_one();
  }

  /// Waits for the thread; what is left is the sync's.
  void end() {
    if (thread.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
      }
      more.notify_one();
      thread.join();
    }
    on = false;
  }

private:
  static std::uint64_t stretchEnd(std::uint64_t at) { return at - at % WRITE_BACK_STRETCH; }

  void start(std::uint64_t from, std::uint64_t to) const {
#ifdef SYNC_FILE_RANGE_WRITE
    // Only a start: the sync that follows reports any failure.
    ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)from;
    (void)to;
#endif
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      more.wait(lock, [&] { return quit || stretchEnd(writtenTo) > startedTo; });
      if (quit)
        return;
      const std::uint64_t from = startedTo, to = stretchEnd(writtenTo);
      startedTo = to;
      lock.unlock();
      start(from, to);
      lock.lock();
    }
  }

  int fd = -1;
  bool on = false;
  std::thread thread;
  std::mutex mutex; // what follows
  std::condition_variable more;
  std::uint64_t writtenTo = 0, startedTo = 0;
  bool quit = false;
};

// Blocks are filled by the caller, compressed by whichever thread takes them
// (the caller too, while it waits for room), and written in input order by
// the thread that completes the next block to write.
class ByteSink::Impl {
public:
  Impl(int descriptor, Compression kind, unsigned wanted, std::string what)
      : fd(descriptor), threads(chooseThreads(wanted)), name(std::move(what)),
        format(makeFormat(kind)) {
    if (format == nullptr)
      plain.resize(PLAIN_BUFFER);
    else
      ring.assign(BLOCKS_PER_THREAD * threads + 1, nullptr);
    // Room for every block: a writer thread gives a block back without allocating.
    spare.reserve(ring.size());
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() { stop(); }

  bool write(const char* data, std::size_t n) {
    if (failed() || finished || fd < 0)
      return false;
    if (n == 0)
      return true;
    bytesIn += n;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (format == nullptr)
      return writePlain(bytes, n);
    while (n > 0) {
      if (current == nullptr)
        current = acquire();
      const std::size_t k = std::min(n, format->blockInput - current->inSize);
      std::memcpy(current->in.data() + current->inSize, bytes, k);
      current->inSize += k;
      bytes += k;
      n -= k;
      if (current->inSize == format->blockInput) {
        Block* full = current;
        current = nullptr;
        submit(full, false);
        if (failed())
          return false;
      }
    }
    return !failed();
  }

  bool finish() {
    if (finished || fd < 0)
      return !failed() && fd >= 0;
    finished = true;
    if (format == nullptr) {
      flushPlain();
      writeBack.end();
      return !failed();
    }
    if (current == nullptr && nextSeq == 0 && format->emptyHasBlock)
      current = acquire();
    if (current != nullptr) {
      Block* last = current;
      current = nullptr;
      submit(last, true);
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (nextWrite < nextSeq) {
        if (!helpLocked(lock))
          progress.wait(lock);
      }
    }
    // Every block is written: this thread is the writer now.
    writeHeader();
    if (!failed()) {
      Bytes tail;
      std::string why;
      if (format->trailer(tail, why))
        emit(tail.data(), tail.size());
      else
        fail(why);
    }
    stop();
    return !failed();
  }

  bool failed() const { return failedFlag.load(std::memory_order_acquire); }

  const int fd;
  const unsigned threads;
  const std::string name;
  std::string error;
  std::uint64_t bytesIn = 0;
  std::atomic<std::uint64_t> bytesOut{0};

private:
  // Records the first failure.
  void fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(errorMutex);
    if (!failedFlag.load(std::memory_order_relaxed)) {
      error = why;
      failedFlag.store(true, std::memory_order_release);
    }
  }

  // Writes bytes to the descriptor unless the output failed; for the one writer.
  void emit(const unsigned char* data, std::size_t n) {
    if (n == 0 || failed())
      return;
    const std::string why = writeAll(fd, data, n);
    if (!why.empty()) {
      fail(why);
      return;
    }
    bytesOut.fetch_add(n, std::memory_order_relaxed);
    writeBack.wrote(n);
  }

public:
  void writeBackAsWritten() {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
      return;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0)
      writeBack.begin(fd, static_cast<std::uint64_t>(at), threads > 1);
  }

private:
  void writeHeader() {
    if (headerWritten)
      return;
    headerWritten = true;
    const Bytes head = format->header();
    emit(head.data(), head.size());
  }

  bool writePlain(const unsigned char* data, std::size_t n) {
    if (plainSize + n <= plain.size()) {
      std::memcpy(plain.data() + plainSize, data, n);
      plainSize += n;
      return true;
    }
    flushPlain();
    if (n >= plain.size()) {
      emit(data, n);
    } else {
      std::memcpy(plain.data(), data, n);
      plainSize = n;
    }
    return !failed();
  }

  void flushPlain() {
    emit(plain.data(), plainSize);
    plainSize = 0;
  }

  // A block to fill: a spare one, a new one while fewer than the ring holds
  // exist, else the caller compresses queued blocks until one is freed.
  Block* acquire() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (!spare.empty()) {
        Block* block = spare.back();
        spare.pop_back();
        return block;
      }
      if (blocks.size() < ring.size()) {
        lock.unlock();
        auto block = std::make_unique<Block>();
        block->in.resize(format->blockInput);
        lock.lock();
        blocks.push_back(std::move(block));
        return blocks.back().get();
      }
      if (!helpLocked(lock))
        progress.wait(lock);
    }
  }

  // Compresses the first queued block on the caller's thread; false when
  // none is queued. Called and returns with the lock held.
  bool helpLocked(std::unique_lock<std::mutex>& lock) {
    if (queue.empty())
      return false;
    Block* block = queue.front();
    queue.pop_front();
    lock.unlock();
    run(*block, own);
    lock.lock();
    return true;
  }

  void submit(Block* block, bool last) {
    // The only block of a short output is compressed here: not worth
    // starting threads for.
    if (!started && !last && threads > 1)
      startWorkers();
    std::unique_lock<std::mutex> lock(mutex);
    block->seq = nextSeq++;
    block->done = false;
    block->error.clear();
    ring[block->seq % ring.size()] = block;
    if (workers.empty()) {
      lock.unlock();
      run(*block, own);
      return;
    }
    queue.push_back(block);
    lock.unlock();
    work.notify_one();
  }

  void startWorkers() {
    started = true;
    for (unsigned k = 1; k < threads; ++k) {
      try {
        workers.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break; // fewer threads, the same bytes
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }

  void serve() {
    std::unique_ptr<Compressor> mine;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return quit || !queue.empty(); });
      if (queue.empty())
        return;
      Block* block = queue.front();
      queue.pop_front();
      lock.unlock();
      run(*block, mine);
      lock.lock();
    }
  }

  // Compresses a block with the thread's compressor (made when first needed)
  // unless the output failed already, then writes the blocks next in order
  // unless another thread is writing them.
  void run(Block& block, std::unique_ptr<Compressor>& compressor) {
    if (!failed()) {
      try {
        if (compressor == nullptr)
          compressor = format->compressor();
        if (!compressor->compress(block))
          fail(block.error);
      } catch (const std::bad_alloc&) {
        fail("out of memory");
      }
    }
    std::unique_lock<std::mutex> lock(mutex);
    block.done = true;
    if (writing)
      return;
    writing = true;
    while (nextWrite < nextSeq) {
      Block* next = ring[nextWrite % ring.size()];
      if (!next->done)
        break;
      lock.unlock();
      writeHeader();
      emit(next->out.data() + next->outBegin, next->outEnd - next->outBegin);
      if (!failed())
        format->written(*next);
      next->inSize = 0;
      lock.lock();
      ++nextWrite;
      spare.push_back(next);
      progress.notify_all();
    }
    writing = false;
  }

  void stop() {
    if (!finished && fd >= 0)
      fail("the output was given up before it was finished");
    {
      std::lock_guard<std::mutex> lock(mutex);
      quit = true;
    }
    work.notify_all();
    for (std::thread& t : workers)
      t.join();
    workers.clear();
    writeBack.end();
  }

  std::atomic<bool> failedFlag{false};
  std::mutex errorMutex; // error
  bool finished = false;

  Bytes plain;
  std::size_t plainSize = 0;

  std::unique_ptr<Format> format;
  std::unique_ptr<Compressor> own; // the caller's
  std::vector<std::unique_ptr<Block>> blocks;
  Block* current = nullptr;
  bool headerWritten = false; // by the writer
  WriteBack writeBack;        // for the writer

  std::mutex mutex; // what follows
  std::condition_variable work, progress;
  std::vector<Block*> spare;
  std::deque<Block*> queue;
  std::vector<Block*> ring; // blocks in flight, by seq modulo its size
  std::uint64_t nextSeq = 0, nextWrite = 0;
  bool writing = false;
  bool quit = false, started = false;
  std::vector<std::thread> workers;
};

ByteSink::ByteSink() : impl(std::make_unique<Impl>(-1, Compression::NONE, 1, "")) {}
ByteSink::~ByteSink() = default;

void ByteSink::open(int fd, Compression compression, unsigned threads, const std::string& name) {
  auto fresh = std::make_unique<Impl>(fd, compression, threads, name);
  impl = std::move(fresh); // an earlier output's threads end here
}

void ByteSink::writeBackAsWritten() {
  impl->writeBackAsWritten();
}

std::size_t ByteSink::blockSize(Compression compression) {
  const std::unique_ptr<Format> format = makeFormat(compression);
  return format == nullptr ? PLAIN_BUFFER : format->blockInput;
}

bool ByteSink::write(const char* data, std::size_t n) {
  return impl->write(data, n);
}
bool ByteSink::finish() {
  return impl->finish();
}
bool ByteSink::failed() const {
  return impl->failed();
}
const std::string& ByteSink::error() const {
  return impl->error;
}
std::uint64_t ByteSink::bytesIn() const {
  return impl->bytesIn;
}
std::uint64_t ByteSink::bytesOut() const {
  return impl->bytesOut.load(std::memory_order_relaxed);
}

SinkStreamBuf::SinkStreamBuf(ByteSink& output) : sink(output) {
  setp(buffer, buffer + sizeof buffer);
}

SinkStreamBuf::~SinkStreamBuf() {
  sync();
}

bool SinkStreamBuf::flushBuffer() {
  const std::ptrdiff_t n = pptr() - pbase();
  setp(buffer, buffer + sizeof buffer);
  if (n > 0)
    return sink.write(buffer, static_cast<std::size_t>(n));
  return !sink.failed();
}

SinkStreamBuf::int_type SinkStreamBuf::overflow(int_type c) {
  if (!flushBuffer())
    return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize SinkStreamBuf::xsputn(const char* s, std::streamsize n) {
  if (n <= 0)
    return 0; // an empty write may come with no buffer at all
  if (n <= epptr() - pptr()) {
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  if (!flushBuffer())
    return 0;
  if (n >= static_cast<std::streamsize>(sizeof buffer))
    return sink.write(s, static_cast<std::size_t>(n)) ? n : 0;
  std::memcpy(pptr(), s, static_cast<std::size_t>(n));
  pbump(static_cast<int>(n));
  return n;
}

int SinkStreamBuf::sync() {
  return flushBuffer() ? 0 : -1;
}

} // namespace dimacs
