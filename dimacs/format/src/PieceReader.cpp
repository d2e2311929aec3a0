// The pieces of a gzip or zstd input decompressed on several threads; see PieceReader.h.
#include "PieceReader.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "dimacs/WorkPool.h"

namespace dimacs::codec {

namespace {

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

} // namespace

class PieceReader::Impl {
public:
  Impl(RawInput& input, Compression compression, unsigned threadCount)
      : raw(input), kind(compression), format(*pieceFormat(compression)),
        threads(std::max(threadCount, 1u)), results(2 * std::size_t(threads) + 1) {
    flow->bound = outputInFlight();
  }
  ~Impl() {
    pipeline.reset();
    stopThreads();
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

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
      workers.reserve(std::size_t(threads) + 1); // a worker started is always kept
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (unsigned k = 0; k < threads; ++k) {
      pool::Worker w;
      if (!w.start([this] { work(); }))
        break; // fewer workers finish the work with the same outcome
      workers.push_back(std::move(w));
    }
    if (!workers.empty()) {
      pool::Worker w;
      if (w.start([this] { split(); })) {
        workers.push_back(std::move(w));
        return true;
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
    for (pool::Worker& w : workers)
      w.join();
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
    rest = makeDecoder(kind, raw, 1);
    rest->prime(bytes.data(), bytes.size(), at);
    pipeline.reset(new DecodeAhead(*rest));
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
  // Input buffers kept for later batches at most: several windows that grew
  // to a pzstd frame (2.5 MB), which a fresh one would fault in anew.
  static constexpr std::size_t SPARE_INPUT_MOST = std::size_t(24) << 20;
  static constexpr std::uint64_t NO_REST = UINT64_MAX;
  static constexpr std::size_t TOO_LARGE = PieceFormat::TOO_LARGE;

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

  // The size of the piece at window[at] (see PieceFormat::pieceSize): 0
  // when it is not whole in the window, SIZE_MAX when the bytes there are
  // not a piece, TOO_LARGE for one to leave to the sequential decoder.
  std::size_t pieceSize(std::size_t at) const {
    return format.pieceSize(window.data() + at, window.size() - at);
  }

  bool findFirstPiece() {
    for (;;) {
      const std::size_t size = pieceSize(0);
      if (size == SIZE_MAX || size == TOO_LARGE)
        return false;
      if (size != 0)
        return format.sizeInHeader() || size < window.size() || inputEnded;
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
        const std::uint64_t skip = left >= 8 ? format.skippableSize(window.data() + end) : 0;
        if (skip != 0) {
          if (skip > left && skip > INPUT_BLOCK) {
            // Large and not whole: skipped as it comes, once the pieces
            // before it are handed over.
            if (end > 0)
              break;
            if (!skipFrame(skip)) {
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
            job.outBytes +=
                std::min(format.outputOf(window.data() + end, size), MAX_DEFLATE_RATIO * size);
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
        next.reserve(std::max(window.capacity(), BATCH_BYTES + 2 * INPUT_BLOCK));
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
    const std::unique_ptr<PieceDecoder> decoder = format.decoder();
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
        r.verified = decoder != nullptr && decompress(job, out, *decoder);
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
  }

  // True when every piece of the batch decompressed to exactly what it
  // states, ending at its last byte with its checksum right.
  bool decompress(const Job& job, MappedBytes& out, PieceDecoder& decoder) const {
    out.reserve(job.outBytes);
    std::size_t begin = 0;
    for (const std::size_t end : job.ends) {
      if (!decoder.append(job.bytes.data() + begin, end - begin, out))
        return false;
      begin = end;
    }
    return true;
  }

  RawInput& raw;
  const Compression kind;
  const PieceFormat& format;
  const unsigned threads;
  RawBytes window;                // the splitter's (the caller's until start)
  std::uint64_t windowOffset = 0; // input position of window[0]
  bool inputEnded = false;
  std::vector<pool::Worker> workers;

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
  std::unique_ptr<DecodeAhead> pipeline;
};

PieceReader::PieceReader(RawInput& input, Compression compression, unsigned threads)
    : impl(new Impl(input, compression, threads)) {}
PieceReader::~PieceReader() = default;

bool PieceReader::start(const unsigned char* magic, std::size_t n) {
  return impl->start(magic, n);
}
const RawBytes& PieceReader::head() const {
  return impl->head();
}
std::size_t PieceReader::read(char* buffer, std::size_t n) {
  return impl->read(buffer, n);
}
bool PieceReader::peek(LentBytes& bytes) {
  return impl->peek(bytes);
}
void PieceReader::skip(std::size_t n) {
  impl->skip(n);
}
const std::string& PieceReader::error() const {
  return impl->error;
}

} // namespace dimacs::codec
