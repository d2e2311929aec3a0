// Arbitrary bytes to the reader, with no file: read through a byte source
// (plain, or decompressed when they start like an archive), cut at every
// line feed through parseLine, and in chunks of a few bytes on two threads;
// all must stop at the same line with the same reason and records.
#include <cstring>
#include <vector>

#include <dimacs/ChunkedParse.h>

#include "FuzzReader.h"

namespace {

struct Log {
  std::string text;
  void clear() { text.clear(); }
  void problem(std::uint32_t n, std::int64_t m) {
    text += "p" + std::to_string(n) + "," + std::to_string(m) + ";";
  }
  void arc(std::uint32_t s, std::uint32_t t, bool w, double x) {
    text += "a" + std::to_string(s) + ">" + std::to_string(t);
    if (w)
      text.append(reinterpret_cast<const char*>(&x), sizeof x);
    text += ";";
  }
  void node(std::uint32_t i, double x, bool, std::string_view label) {
    text += "n" + std::to_string(i);
    text.append(reinterpret_cast<const char*>(&x), sizeof x);
    text.append(label);
    text += ";";
  }
  void coordinate(std::uint32_t i, double x, double y) {
    text += "v" + std::to_string(i);
    text.append(reinterpret_cast<const char*>(&x), sizeof x);
    text.append(reinterpret_cast<const char*>(&y), sizeof y);
    text += ";";
  }
  void unknown(std::string_view token, std::string_view line, std::uint64_t) {
    text += "?";
    text.append(token);
    text += "|";
    text.append(line);
    text += ";";
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool coordinates = size > 0 && (data[0] & 1);
  dimacs::ByteSource source;
  source.openMemory(data, size);
  fuzz::readAll(source, coordinates);
  if (source.compression() != dimacs::Compression::NONE)
    return 0;

  // Plain bytes: the block road and the line road agree.
  dimacs::ByteSource again;
  again.openMemory(data, size);
  dimacs::State blockState;
  blockState.coordinates = coordinates;
  Log blockLog;
  dimacs::Rejection blockRejection;
  const bool blockOk = dimacs::parse(again, blockState, blockLog, blockRejection);

  dimacs::State lineState;
  lineState.coordinates = coordinates;
  Log lineLog;
  dimacs::Rejection lineRejection;
  bool lineOk = true;
  const char* p = reinterpret_cast<const char*>(data);
  const char* const end = p + size;
  for (;;) {
    const char* eol =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const stop = eol != nullptr ? eol : end;
    if (!dimacs::parseLine(std::string_view(p, static_cast<std::size_t>(stop - p)), lineState,
                           lineLog, lineRejection)) {
      lineOk = false;
      break;
    }
    if (eol == nullptr)
      break;
    p = eol + 1;
  }
  FUZZ_CHECK(blockOk == lineOk, "the block and line roads disagree on the result");
  FUZZ_CHECK(blockRejection.line == lineRejection.line, "the roads stop at different lines");
  FUZZ_CHECK(blockRejection.reason == lineRejection.reason, "the roads give different reasons");
  FUZZ_CHECK(blockLog.text == lineLog.text, "the roads give different records");

  // In chunks by turns (a memory source is a stream), on two threads kept
  // from one input to the next.
  static dimacs::ChunkPool<Log> pool;
  dimacs::ByteSource chunkSource;
  chunkSource.openMemory(data, size);
  dimacs::State chunkState;
  chunkState.coordinates = coordinates;
  Log head;
  std::string chunkText;
  dimacs::ChunkOptions options;
  options.threads = 2;
  options.chunkBytes = 1 + (size > 1 ? data[1] % 16 : 0);
  const dimacs::ChunkedResult chunked = dimacs::parseChunked<Log>(
      chunkSource, chunkState, head, options, pool,
      [&chunkText](Log& b, const dimacs::ChunkInfo&, dimacs::ChunkOrder&) {
        chunkText += b.text;
        return true;
      },
      [](Log&, const dimacs::ChunkInfo&) {});
  FUZZ_CHECK(chunked.ok == blockOk, "the chunked road disagrees on the result");
  FUZZ_CHECK(chunked.rejection.line == blockRejection.line,
             "the chunked road stops at another line");
  FUZZ_CHECK(chunked.rejection.reason == blockRejection.reason,
             "the chunked road gives another reason");
  FUZZ_CHECK(head.text + chunkText == blockLog.text, "the chunked road gives other records");
  FUZZ_CHECK(chunkState.line == blockState.line, "the chunked road counts other lines");
  return 0;
}
