// Arbitrary bytes to the reader, with no file: read through a byte source
// (plain, or decompressed when they start like an archive), cut at every
// line feed through parseLine, with and without the fast path, and in chunks
// of a few bytes on two threads; all must stop at the same line with the
// same reason and records. Both grammars read every input: as a
// shortest-path file (or a coordinate file) and as a file of the other
// problem kinds.
#include <cstring>
#include <vector>

#include <dimacs/ChunkedParse.h>
#include <dimacs/ProblemGrammar.h>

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

// Values an arc of the input's kind has: the kinds' log writes that many.
unsigned kindValues = 0;

struct KindLog {
  std::string text;
  void clear() { text.clear(); }
  void problem(dimacs::ProblemKind kind, std::uint32_t n, std::int64_t m) {
    text += std::string("p") + dimacs::problemKindName(kind) + std::to_string(n) + "," +
            std::to_string(m) + ";";
  }
  void arc(std::uint32_t s, std::uint32_t t, const double* values) {
    text += "a" + std::to_string(s) + ">" + std::to_string(t);
    if (values != nullptr)
      text.append(reinterpret_cast<const char*>(values), kindValues * sizeof(double));
    text += ";";
  }
  void terminal(std::uint32_t i, bool isSource) {
    text += (isSource ? "s" : "t") + std::to_string(i) + ";";
  }
  void supply(std::uint32_t i, double x) { value("b", i, x); }
  void firstSide(std::uint32_t i) { text += "f" + std::to_string(i) + ";"; }
  void nodeWeight(std::uint32_t i, double x) { value("w", i, x); }
  void value(const char* kind, std::uint32_t i, double x) {
    text += kind + std::to_string(i);
    text.append(reinterpret_cast<const char*>(&x), sizeof x);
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

// A grammar without its fast path: every usual line must read the same by
// the general rules.
template <class Grammar> struct GeneralRulesOnly {
  template <class Sink>
  const char* fastLine(const char*, const char*, bool, dimacs::State&, Sink&) const {
    return nullptr;
  }
  template <class Sink>
  bool line(std::string_view text, dimacs::State& state, Sink& sink,
            dimacs::Rejection& rejection) const {
    return Grammar().line(text, state, sink, rejection);
  }
  bool standsAlone(const dimacs::State& state) const { return Grammar().standsAlone(state); }
};

// Every line through parseLine; false at the first rejected one.
template <class Grammar, class Sink>
bool lineByLine(const Grammar& grammar, const std::uint8_t* data, std::size_t size,
                dimacs::State& state, Sink& sink, dimacs::Rejection& rejection) {
  const char* p = reinterpret_cast<const char*>(data);
  const char* const end = p + size;
  for (;;) {
    const char* eol =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const stop = eol != nullptr ? eol : end;
    if (!dimacs::parseLine(grammar, std::string_view(p, static_cast<std::size_t>(stop - p)), state,
                           sink, rejection))
      return false;
    if (eol == nullptr)
      return true;
    p = eol + 1;
  }
}

// The plain bytes on every road through grammar, from start: the block
// road, the line road with and without the fast path, and the chunked road.
template <class Grammar, class Log>
void expectEveryRoadAgrees(const std::uint8_t* data, std::size_t size, const dimacs::State& start,
                           dimacs::ChunkPool<Log>& pool) {
  const Grammar grammar;
  dimacs::ByteSource again;
  again.openMemory(data, size);
  dimacs::State blockState = start;
  Log blockLog;
  const dimacs::ParseResult block = dimacs::parseSource(grammar, again, blockState, blockLog,
                                                        [](std::uint64_t, std::uint64_t) {});
  const dimacs::Rejection& blockRejection = block.rejection;

  dimacs::State lineState = start;
  Log lineLog;
  dimacs::Rejection lineRejection;
  const bool lineOk = lineByLine(grammar, data, size, lineState, lineLog, lineRejection);
  FUZZ_CHECK(block.ok == lineOk, "the block and line roads disagree on the result");
  FUZZ_CHECK(blockRejection.line == lineRejection.line, "the roads stop at different lines");
  FUZZ_CHECK(blockRejection.reason == lineRejection.reason, "the roads give different reasons");
  FUZZ_CHECK(blockLog.text == lineLog.text, "the roads give different records");

  dimacs::State generalState = start;
  Log generalLog;
  dimacs::Rejection generalRejection;
  const bool generalOk = lineByLine(GeneralRulesOnly<Grammar>(), data, size, generalState,
                                    generalLog, generalRejection);
  FUZZ_CHECK(generalOk == block.ok && generalRejection.line == blockRejection.line &&
                 generalRejection.reason == blockRejection.reason,
             "the fast path changes the outcome");
  FUZZ_CHECK(generalLog.text == blockLog.text, "the fast path gives other records");
  FUZZ_CHECK(generalState.counts.arcs == blockState.counts.arcs &&
                 generalState.counts.coordinateLines == blockState.counts.coordinateLines,
             "the fast path counts other records");

  // In chunks by turns (a memory source is a stream), on two threads kept
  // from one input to the next.
  dimacs::ByteSource chunkSource;
  chunkSource.openMemory(data, size);
  dimacs::State chunkState = start;
  Log head;
  std::string chunkText;
  dimacs::ChunkOptions options;
  options.threads = 2;
  options.chunkBytes = 1 + (size > 1 ? data[1] % 16 : 0);
  const dimacs::ChunkedResult chunked = dimacs::parseChunked<Log>(
      grammar, chunkSource, chunkState, head, options, pool,
      [&chunkText](Log& b, const dimacs::ChunkInfo&, dimacs::ChunkOrder&) {
        chunkText += b.text;
        return true;
      },
      [](Log&, const dimacs::ChunkInfo&) {});
  FUZZ_CHECK(chunked.ok == block.ok, "the chunked road disagrees on the result");
  FUZZ_CHECK(chunked.rejection.line == blockRejection.line,
             "the chunked road stops at another line");
  FUZZ_CHECK(chunked.rejection.reason == blockRejection.reason,
             "the chunked road gives another reason");
  FUZZ_CHECK(head.text + chunkText == blockLog.text, "the chunked road gives other records");
  FUZZ_CHECK(chunkState.line == blockState.line, "the chunked road counts other lines");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool coordinates = size > 0 && (data[0] & 1);
  dimacs::ByteSource source;
  source.openMemory(data, size);
  fuzz::readAll(source, coordinates);
  dimacs::ByteSource kinds;
  kinds.openMemory(data, size);
  fuzz::readAllKinds(kinds);
  if (source.compression() != dimacs::Compression::NONE)
    return 0;

  // Plain bytes: every road agrees, for either grammar.
  dimacs::State start;
  start.coordinates = coordinates;
  static dimacs::ChunkPool<Log> pool;
  expectEveryRoadAgrees<dimacs::ShortestPathGrammar>(data, size, start, pool);

  const dimacs::ProblemLineSniff sniff =
      dimacs::sniffProblemKind(std::string_view(reinterpret_cast<const char*>(data), size), true);
  kindValues = dimacs::arcValueCount(sniff.kind);
  static dimacs::ChunkPool<KindLog> kindPool;
  expectEveryRoadAgrees<dimacs::ProblemGrammar>(data, size, dimacs::State(), kindPool);
  return 0;
}
