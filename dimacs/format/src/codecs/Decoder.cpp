// The sequential decoders' common parts: the thread that runs one ahead of
// its reader, and which codec a compression has.
#include "Codec.h"

#include <new>

namespace dimacs::codec {

// run() tests stopping only between blocks, so the join can last until the block in progress is
// decoded.
DecodeAhead::~DecodeAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  if (worker.joinable())
    worker.join();
}

bool DecodeAhead::start() {
  return worker.start([this] { run(); });
}

std::size_t DecodeAhead::read(char* buffer, std::size_t n) {
  while (current.empty() || offset == current.size()) {
    std::unique_lock<std::mutex> lock(mutex);
    // The used-up buffer goes back to run(), which refills it instead of allocating another.
    if (!current.empty())
      spare.push_back(std::move(current));
    current.clear();
    offset = 0;
    // Taking a block below wakes nobody, so this must come before the wait: run() may still sleep
    // on a queue that was full.
    changed.notify_all();
    changed.wait(lock, [this] { return !full.empty() || done; });
    // Blocks queued before the end or a failure are handed out first; only then does
    // decoder.error, final once done is set, reach the caller.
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

void DecodeAhead::run() {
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
      // decode() may return less than asked, so only its 0 ends the filling. A short block thus
      // means the end: 600 KiB of output gives blocks of 256, 256 and 88 KiB.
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
    // Bytes decoded before a failure are kept and still reach the reader.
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
    // Output of exactly 512 KiB ends with a third, empty round that queues nothing.
    if (got < OUTPUT_BLOCK || failed) {
      done = true;
      changed.notify_all();
      return;
    }
    changed.notify_all();
  }
}

std::unique_ptr<Decoder> makeDecoder(Compression compression, RawInput& input, unsigned threads) {
  switch (compression) {
  case Compression::GZIP:
    return makeGzipDecoder(input);
  case Compression::ZSTD:
    return makeZstdDecoder(input);
  case Compression::XZ:
    return makeXzDecoder(input, threads);
  case Compression::BZIP2:
    return makeBzip2Decoder(input);
  case Compression::NONE:
    break;
  }
  return nullptr;
}

// The caller does not own the result and must not delete it.
const PieceFormat* pieceFormat(Compression compression) {
  switch (compression) {
  case Compression::GZIP:
    return &gzipPieces();
  case Compression::ZSTD:
    return &zstdPieces();
  case Compression::XZ:
  case Compression::BZIP2:
  case Compression::NONE:
    break;
  }
  return nullptr;
}

// Each call makes a new object, since header(), written() and trailer() may change a format's
// state.
std::unique_ptr<Format> makeFormat(Compression compression) {
  switch (compression) {
  case Compression::GZIP:
    return makeGzipFormat();
  case Compression::ZSTD:
    return makeZstdFormat();
  case Compression::XZ:
    return makeXzFormat();
  case Compression::BZIP2:
    return makeBzip2Format();
  case Compression::NONE:
    break;
  }
  return nullptr;
}

} // namespace dimacs::codec
