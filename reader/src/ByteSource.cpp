#include "dimacs/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace dimacs {

const char* compressionName(Compression compression) {
  switch (compression) {
  case Compression::GZIP:
    return "gzip";
  case Compression::ZSTD:
    return "zstd";
  case Compression::XZ:
    return "xz";
  case Compression::BZIP2:
    return "bzip2";
  case Compression::NONE:
    break;
  }
  return "none";
}

namespace {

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

  void prime(const unsigned char* bytes, std::size_t n) {
    std::memcpy(in.data(), bytes, n);
    inBegin = 0;
    inEnd = n;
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

  RawInput& raw;
  std::vector<unsigned char> in;
  std::size_t inBegin = 0, inEnd = 0;
  bool inputEnded = false;

private:
  // Keeps the bytes not yet taken and reads more behind them.
  void refill() {
    if (inBegin != 0) {
      std::memmove(in.data(), in.data() + inBegin, inEnd - inBegin);
      inEnd -= inBegin;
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
  explicit GzipDecoder(RawInput& input) : Decoder(input) { start(); }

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
      error = std::string("gzip: ") + reason(status);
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
    ZSTD_inBuffer input{in.data() + inBegin, inEnd - inBegin, 0};
    ZSTD_outBuffer output{out, n, 0};
    const std::size_t status = ZSTD_decompressStream(context, &output, &input);
    inBegin += input.pos;
    if (ZSTD_isError(status)) {
      error = std::string("zstd: ") + ZSTD_getErrorName(status);
      return output.pos;
    }
    // 0: a frame ended and all of it is out; a call without input says nothing.
    if (input.pos != 0 || status == 0)
      frameDone = status == 0;
    return output.pos;
  }

  ZSTD_DCtx* context;
  bool frameDone = false;
};

class XzDecoder : public Decoder {
public:
  explicit XzDecoder(RawInput& input) : Decoder(input) {
    if (lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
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
      if (got > 0)
        full.push_back(std::move(block));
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

Compression detect(const unsigned char* p, std::size_t n) {
  if (n >= 2 && p[0] == 0x1f && p[1] == 0x8b)
    return Compression::GZIP;
  if (n >= 4 && p[0] == 0x28 && p[1] == 0xb5 && p[2] == 0x2f && p[3] == 0xfd)
    return Compression::ZSTD;
  if (n >= 6 && std::memcmp(p,
                            "\xfd"
                            "7zXZ\0",
                            6) == 0)
    return Compression::XZ;
  if (n >= 4 && p[0] == 'B' && p[1] == 'Z' && p[2] == 'h' && p[3] >= '1' && p[3] <= '9')
    return Compression::BZIP2;
  return Compression::NONE;
}

} // namespace

class ByteSource::Impl {
public:
  ~Impl() {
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
    compression = detect(magic, magicSize);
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
      decoder.reset(new GzipDecoder(raw));
      break;
    case Compression::ZSTD:
      decoder.reset(new ZstdDecoder(raw));
      break;
    case Compression::XZ:
      decoder.reset(new XzDecoder(raw));
      break;
    case Compression::BZIP2:
      decoder.reset(new Bzip2Decoder(raw));
      break;
    }
    decoder->prime(magic, magicSize);
    magicSize = 0;
    pipeline.reset(new Pipeline(*decoder));
    if (!pipeline->start())
      pipeline.reset();
  }

  std::size_t read(char* buffer, std::size_t n) {
    if (failed || n == 0)
      return 0;
    std::size_t got;
    if (decoder) {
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
  std::uint64_t produced = 0;
  unsigned char pending[6];
  std::size_t magicSize = 0, pendingUsed = 0;
  std::unique_ptr<Decoder> decoder;
  std::unique_ptr<Pipeline> pipeline;
};

ByteSource::ByteSource() : impl(new Impl()) {}
ByteSource::~ByteSource() = default;

bool ByteSource::open(const std::string& path) {
  impl.reset(new Impl());
  Impl& s = *impl;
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

void ByteSource::openMemory(const void* data, std::size_t size) {
  impl.reset(new Impl());
  impl->name = "memory";
  impl->raw.memory = static_cast<const unsigned char*>(data);
  impl->raw.memorySize = size;
  impl->sizeAtOpen = size;
  impl->begin();
}

std::size_t ByteSource::read(char* buffer, std::size_t n) {
  return impl->read(buffer, n);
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
