// The sink: blocks filled by the caller, compressed on threads by the codec
// of the output's compression (codecs/), written in input order.
#include "dimacs/ByteSink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "dimacs/Threads.h"
#include "dimacs/WorkPool.h"

#include "codecs/Codec.h"

namespace dimacs {

namespace {

using codec::Block;
using codec::Bytes;
using codec::Compressor;
using codec::Format;
using codec::makeFormat;

// The plain output is gathered into writes of this size.
constexpr std::size_t PLAIN_BUFFER = std::size_t(1) << 20;
// Write-back is started on stretches of this size, aligned in the file.
constexpr std::uint64_t WRITE_BACK_STRETCH = std::uint64_t(8) << 20;
// Blocks in flight per thread at most: one compressing, one waiting for its
// turn to be written (or being filled).
constexpr std::size_t BLOCKS_PER_THREAD = 2;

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
    thread.start([this] { run(); }); // else on the writer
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
  pool::Worker thread;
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
    try {
      workers.reserve(threads); // a worker started is always kept
    } catch (const std::bad_alloc&) {
      return;
    }
    for (unsigned k = 1; k < threads; ++k) {
      pool::Worker w;
      if (!w.start([this] { serve(); }))
        break; // fewer threads, the same bytes
      workers.push_back(std::move(w));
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
    for (pool::Worker& w : workers)
      w.join();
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
  std::vector<pool::Worker> workers;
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
