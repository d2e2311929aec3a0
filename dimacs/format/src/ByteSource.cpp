// The byte source: a regular file, a stream or memory, read as it is or
// through the codec its first bytes tell (codecs/), in pieces on several
// threads when the input comes so (PieceReader).
#include "dimacs/ByteSource.h"
#include "dimacs/Threads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "PieceReader.h"
#include "codecs/Codec.h"

namespace dimacs {

// Holds one opened input, which begin() sets on one of three roads: pieces for gzip or zstd input
// whose pieces can be split among threads, decoder (run through pipeline when that starts) for
// other compressed input, or raw alone for plain bytes. read() tests for them in that order.
class ByteSource::Impl {
public:
  // The readers work on raw, and pipeline on *decoder, so they are torn down by hand before the
  // descriptor closes; left to the members' own destructors they would go after it. Standard input
  // is not owned and stays open.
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
    // A pipe may deliver fewer bytes than asked, so reading goes on until six are there, the
    // longest magic in the table. A zero ends the loop at end of input or on an error; short input
    // leaves magicSize below six.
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
        // The probed bytes will be read a second time, so the count starts again, and a zero
        // magicSize keeps read() from also serving them out of pending.
        raw.consumed.store(0, std::memory_order_relaxed);
        magicSize = 0;
        return;
      }
      // Input that was not rewound, such as a pipe or memory, has already given up these bytes;
      // read() hands them out first.
      std::memcpy(pending, magic, magicSize);
      return;
    case Compression::GZIP:
    case Compression::ZSTD: {
      // Pieces that record their size decompress on all threads.
      pieces.reset(new codec::PieceReader(raw, compression, decodeThreads));
      if (pieces->start(magic, magicSize))
        return;
      // Fetched before the reset destroys the reader. The decoder is primed with these bytes
      // because they have already been taken from raw.
      const codec::RawBytes head = pieces->head();
      pieces.reset();
      decoder = codec::makeDecoder(compression, raw, decodeThreads);
      decoder->prime(head.data(), head.size());
      break;
    }
    case Compression::XZ:
    case Compression::BZIP2:
      decoder = codec::makeDecoder(compression, raw, decodeThreads);
      decoder->prime(magic, magicSize);
      break;
    }
    magicSize = 0;
    pipeline.reset(new codec::DecodeAhead(*decoder));
    // Without a running pipeline, read() calls the decoder directly on the caller's thread.
    if (!pipeline->start())
      pipeline.reset();
  }

  // Returns 0 at the end of input, on failure and for n == 0; failed tells the first two apart.
  // Once failed is set, later calls return 0 too.
  std::size_t read(char* buffer, std::size_t n) {
    if (failed || n == 0)
      return 0;
    std::size_t got;
    if (pieces) {
      got = pieces->read(buffer, n);
      if (got == 0 && !pieces->error().empty()) {
        failed = true;
        error = reason = pieces->error();
      }
    } else if (decoder) {
      got = pipeline ? pipeline->read(buffer, n) : decoder->decode(buffer, n);
      // An error is looked at only when no bytes came, so output decoded ahead of it reaches the
      // caller first.
      if (got == 0) {
        const std::string& why = pipeline ? pipeline->error : decoder->error;
        if (!why.empty()) {
          failed = true;
          error = reason = why;
        }
      }
    } else if (pendingUsed < magicSize) {
      // Gives only what is left of pending, even when the buffer has room: with six bytes kept and
      // n = 4, calls return 4, then 2, and the next one reads raw.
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

  // Only the pieces road lends its output. A false here records no error; the caller falls back to
  // read(), which does.
  bool peek(LentBytes& bytes) {
    if (failed || !pieces)
      return false;
    return pieces->peek(bytes);
  }
  // Valid only on the pieces road, after a successful peek(): pieces is used without a check. Lent
  // bytes count as produced here, since they do not pass through read().
  void skip(std::size_t n) {
    pieces->skip(n);
    produced += n;
  }

  codec::RawInput raw;
  bool ownsFd = false;
  bool regular = false;
  std::uint64_t sizeAtOpen = 0;
  // Where a regular file's descriptor stood at open: standard input may have
  // been read from before (a shell's read), and the input starts there.
  std::uint64_t startAt = 0;
  std::string name;
  // After a failed open, error is the full message with the file's name and reason the bare cause;
  // read() puts the bare cause in both.
  std::string error, reason;
  bool failed = false;
  Compression compression = Compression::NONE;
  unsigned decodeThreads = 1;
  std::uint64_t produced = 0;
  unsigned char pending[6];
  std::size_t magicSize = 0, pendingUsed = 0;
  std::unique_ptr<codec::PieceReader> pieces;
  std::unique_ptr<codec::Decoder> decoder;
  std::unique_ptr<codec::DecodeAhead> pipeline;
};

Compression compressionOfFile(const std::string& path) {
  // Asked of the path before it is opened: opening a FIFO, even without
  // waiting, meets its writer, whose bytes the real open would then miss.
  struct stat before;
  if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
    return Compression::NONE;
  // The path may have become a FIFO since the stat; without O_NONBLOCK this open could wait for a
  // writer. The fstat below checks the type again on the descriptor itself.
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
  // An empty file and a failed read both count as uncompressed.
  return got > 0 ? detectCompression(magic, static_cast<std::size_t>(got)) : Compression::NONE;
}

ByteSource::ByteSource() : impl(new Impl()) {}
ByteSource::~ByteSource() = default;

bool ByteSource::open(const std::string& path, unsigned threads) {
  // Replacing the state first closes the descriptor of an earlier open() and clears its error and
  // counts.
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
    // Opening a directory read-only succeeds and only reading it fails, so it is turned away here
    // with a clear reason. The descriptor is already owned and closes with the state.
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
      // Capped at the size so that the subtraction in total() and size() cannot wrap: an offset of
      // 500 in a 300-byte file starts at 300 and leaves 0 bytes.
      if (at > 0)
        s.startAt = std::min(static_cast<std::uint64_t>(at), s.sizeAtOpen);
      s.raw.rewindable = true;
      s.raw.start = s.startAt;
    }
  }
  s.begin();
  if (s.failed) {
    // begin() leaves the bare cause in error; it moves to reason before the full message replaces
    // it.
    s.reason = s.error;
    s.error = "An error occurs while reading file : " + s.name + ": " + s.reason + ".";
    return false;
  }
  return true;
}

// Only the pointer is stored, so the memory must stay valid and unchanged for as long as the
// source reads from it.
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
unsigned ByteSource::decodingThreads() const {
  return impl->pieces != nullptr ? std::max(impl->decodeThreads, 1u) : 1u;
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
  // Relaxed is enough for a progress count that orders no other data. It counts input bytes,
  // compressed ones where the input is compressed, while produced() counts output.
  return impl->raw.consumed.load(std::memory_order_relaxed);
}
std::uint64_t ByteSource::total() const {
  // Zero stands for a stream of unknown length as well as for empty input. A 1000-byte file
  // entered at offset 200 gives 800.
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
  // Compares with the whole size at open, not the part after startAt. A failed fstat counts as
  // unchanged.
  return ::fstat(impl->raw.fd, &st) == 0 &&
         static_cast<std::uint64_t>(st.st_size) != impl->sizeAtOpen;
}

} // namespace dimacs
