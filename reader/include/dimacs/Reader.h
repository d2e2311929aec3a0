#ifndef DIMACS_READER_H
#define DIMACS_READER_H

// A reader of DIMACS shortest-path text files (.gr graph files, .co
// coordinate files) that needs nothing but the standard library: bytes in,
// records out to a sink the caller provides, and for the first line it cannot
// accept, its number and the reason.
//
// Lines are the pieces between line feeds; the bytes after the last line feed
// form one more line, even when empty (as a getline loop until end of file
// sees them). Tokens are the runs of characters other than the blank (0x20):
// a tab or a carriage return belongs to the token it stands in. The first
// token is the record kind:
//   c ...          comment
//   p sp N M       problem line: N nodes (0..2147483647), M arcs (any integer,
//                  a reservation hint only); ignored in a coordinate file
//   a S T [W]      arc from S to T, optional weight (e: the same)
//   n I W [L]      node weight, optional label
//   v I X Y        node position
// Ids are 1-based and must lie in 1..N; integers are read as strtoll reads
// their leading number, reals as strtod reads them, both in the classic
// locale. A kind of one character the reader does not know goes to the
// sink's unknown() once the graph holds nodes; a first token of two or more
// characters always does.
//
// The hot loop is a template on the sink: no virtual call per record.
//
// Sink: any type with these members (indices are 0-based and already checked
// against State::idLimit):
//   void problem(std::uint32_t nodes, std::int64_t arcsDeclared);  // graph file only
//   void arc(std::uint32_t source, std::uint32_t target, bool hasWeight, double weight);
//   void node(std::uint32_t index, double weight, bool hasLabel, std::string_view label);
//   void coordinate(std::uint32_t index, double x, double y);
//   void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber);
// lineNumber is state.line for the line: 1-based in the input for parse(),
// within its chunk for a chunked parse (ChunkInfo::firstLine places it).
// The views passed are valid during the call only. A sink may throw (say,
// std::bad_alloc); the exception leaves the reader and the state stays usable.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dimacs/ByteSource.h"
#include "dimacs/Numbers.h"

namespace dimacs {

/// Records read, by kind.
struct Counts {
  std::uint64_t problemLines = 0;    ///< accepted problem lines of a graph file
  std::uint64_t arcs = 0;            ///< a and e lines
  std::uint64_t nodeLines = 0;       ///< n lines
  std::uint64_t coordinateLines = 0; ///< v lines
  std::uint64_t comments = 0;        ///< c lines
  std::uint64_t unknown = 0;         ///< lines handed to Sink::unknown
  std::uint64_t blank = 0;           ///< lines without a token
};

/// All the reader knows between lines; copyable.
struct State {
  bool coordinates = false; ///< lines of the coordinate file: its problem line is ignored
  bool graphHasNodes =
      false;                 ///< the target holds nodes (before the import, or from a problem line)
  std::uint32_t idLimit = 0; ///< ids 1..idLimit resolve (the node table the problem line sized)
  std::uint64_t line = 0;    ///< lines handled so far (the 1-based number of the last one)
  Counts counts;
};

/// Why a line was not accepted. reason is short, lower-case, without file or line.
struct Rejection {
  std::uint64_t line = 0;
  std::string reason;
};

/// The tokens of str: the maximal runs of characters not in delimiters, in
/// order. An empty str leaves tokens unchanged; otherwise they are replaced.
void tokenize(const std::string& str, std::vector<std::string>& tokens,
              const std::string& delimiters);

namespace detail {

// The digit loops of the usual lines are the reader's hot path: keep them in
// the caller's loop, where the compiler would otherwise leave a call per field.
#if defined(__GNUC__) || defined(__clang__)
#define DIMACS_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define DIMACS_ALWAYS_INLINE inline
#endif

// Every field a record uses comes among its first four tokens.
constexpr unsigned MAX_TOKENS = 4;

struct Tokens {
  std::string_view token[MAX_TOKENS];
  unsigned count = 0;
};

// Hands each maximal run of characters for which isDelimiter is false to
// take, in order, while take returns true. The one tokenizer of the reader:
// the records split at blanks with it, and so does tokenize.
template <class IsDelimiter, class Take>
void forEachToken(std::string_view line, IsDelimiter isDelimiter, Take take) {
  const char* p = line.data();
  const char* const end = p + line.size();
  for (;;) {
    while (p != end && isDelimiter(*p))
      ++p;
    if (p == end)
      return;
    const char* const first = p;
    while (p != end && !isDelimiter(*p))
      ++p;
    if (!take(std::string_view(first, static_cast<std::size_t>(p - first))))
      return;
  }
}

// Up to MAX_TOKENS tokens of line, split at blanks.
inline void splitBlanks(std::string_view line, Tokens& tokens) {
  tokens.count = 0;
  forEachToken(
      line, [](char c) { return c == ' '; },
      [&tokens](std::string_view token) {
        tokens.token[tokens.count++] = token;
        return tokens.count < MAX_TOKENS;
      });
}

// The reasons, built off the hot path.
std::string reasonProblemWithNodes(const State& state);
std::string reasonProblemTooShort();
std::string reasonProblemKind(std::string_view kind);
std::string reasonNodeCount(std::string_view token, const Integer& value);
std::string reasonNoNodes(char kind, const State& state);
std::string reasonTooShort(char kind);
std::string reasonId(std::string_view token, const Integer& value, const State& state);
std::string reasonLineTooLong();

inline bool reject(const State& state, Rejection& rejection, std::string reason) {
  rejection.line = state.line;
  rejection.reason = std::move(reason);
  return false;
}

// The 0-based index of an id token, or false with the reason.
inline bool resolve(std::string_view token, const State& state, std::uint32_t& index,
                    Rejection& rejection) {
  const Integer id = readInteger(token);
  if (!id.fitsInt || !id.hasDigits || id.value < 1 ||
      static_cast<unsigned long long>(id.value) > state.idLimit)
    return reject(state, rejection, reasonId(token, id, state));
  index = static_cast<std::uint32_t>(id.value - 1);
  return true;
}

// How many of the eight characters of word (first character in the low byte)
// are decimal digits before the first other one.
DIMACS_ALWAYS_INLINE unsigned leadingDigits(std::uint64_t word) {
  // Digits become 0..9; a byte is flagged when it is 10 or more. A carry out of
  // a byte only ever lands after a flagged one.
  const std::uint64_t x = word ^ 0x3030303030303030ULL;
  const std::uint64_t flags = (x | (x + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
  return flags == 0 ? 8u : static_cast<unsigned>(__builtin_ctzll(flags)) / 8u;
}

// The value of the first count (1..8) characters of word, all digits.
DIMACS_ALWAYS_INLINE std::uint32_t digitValue(std::uint64_t word, unsigned count) {
  // Shifted so that the digits end the word, behind leading zeros; then pairs,
  // quadruples and the eight digits are combined by multiplication.
  std::uint64_t x = (word ^ 0x3030303030303030ULL) << (8u * (8u - count));
  x = x * 10 + (x >> 8);
  x = (((x & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((x >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  return static_cast<std::uint32_t>(x);
}

// One field of the usual record shapes: one to nine digits (after a '-' when
// signed), then a single blank or, for the last field, the end of the line:
// the end of the range, or a line feed before it when toLineFeed. Such a
// token reads the same here as through readInteger and readDouble; anything
// else is left to the general rules.
DIMACS_ALWAYS_INLINE bool plainField(const char*& p, const char* end, bool last, bool isSigned,
                                     bool toLineFeed, int& value) {
  const bool negative = isSigned && p != end && *p == '-';
  p += negative;
  const char* const first = p;
  int v = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (end - p >= 16) {
    // Eight characters at once; the ninth digit, if any, one by one.
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const unsigned digits = leadingDigits(word);
    if (digits != 0) {
      v = static_cast<int>(digitValue(word, digits));
      p += digits;
      if (digits == 8 && static_cast<unsigned char>(*p - '0') < 10) {
        v = v * 10 + (*p - '0');
        ++p;
      }
    }
  } else
#endif
  {
    while (p != end && static_cast<unsigned char>(*p - '0') < 10 && p - first < 9) {
      v = v * 10 + (*p - '0');
      ++p;
    }
  }
  // "-0" reads as minus zero as a real.
  if (p == first || (negative && v == 0))
    return false;
  if (last) {
    if (toLineFeed ? (p == end || *p != '\n') : p != end)
      return false;
  } else {
    if (p == end || *p != ' ')
      return false;
    ++p;
  }
  value = negative ? -v : v;
  return true;
}

/// The usual arc and coordinate lines ("a 1 2 5", "v 1 -7 4") in one pass,
/// for the line starting at p: the position just past it (past its line feed
/// when toLineFeed) once it is handled, null to leave it to generalLine, which
/// gives it the same outcome. Never rejects; does not count the line number.
template <class Sink>
DIMACS_ALWAYS_INLINE const char* fastRecord(const char* p, const char* const end, bool toLineFeed,
                                            State& state, Sink& sink) {
  // Seven characters ("a 1 2 3") at least, which also keeps p[1] in range.
  if (end - p < 7 || p[1] != ' ' || !state.graphHasNodes)
    return nullptr;
  int id, a, b;
  if (p[0] == 'a') {
    p += 2;
    if (!plainField(p, end, false, false, toLineFeed, id) ||
        !plainField(p, end, false, false, toLineFeed, a) ||
        !plainField(p, end, true, true, toLineFeed, b))
      return nullptr;
    const std::uint32_t source = static_cast<std::uint32_t>(id) - 1u;
    const std::uint32_t target = static_cast<std::uint32_t>(a) - 1u;
    if (source >= state.idLimit || target >= state.idLimit)
      return nullptr;
    sink.arc(source, target, true, static_cast<double>(b));
    ++state.counts.arcs;
    return p + toLineFeed;
  }
  if (p[0] == 'v') {
    p += 2;
    if (!plainField(p, end, false, false, toLineFeed, id) ||
        !plainField(p, end, false, true, toLineFeed, a) ||
        !plainField(p, end, true, true, toLineFeed, b))
      return nullptr;
    const std::uint32_t index = static_cast<std::uint32_t>(id) - 1u;
    if (index >= state.idLimit)
      return nullptr;
    sink.coordinate(index, static_cast<double>(a), static_cast<double>(b));
    ++state.counts.coordinateLines;
    return p + toLineFeed;
  }
  return nullptr;
}

/// Every line by the general rules; state.line must already number it.
template <class Sink>
bool generalLine(std::string_view line, State& state, Sink& sink, Rejection& rejection) {
  Tokens t;
  splitBlanks(line, t);
  Counts& counts = state.counts;
  if (t.count == 0) {
    ++counts.blank;
    return true;
  }
  const std::string_view kind = t.token[0];
  if (kind.size() != 1) {
    ++counts.unknown;
    sink.unknown(kind, line, state.line);
    return true;
  }
  const char c = kind[0];
  if (c == 'c') {
    ++counts.comments;
    return true;
  }
  if (c == 'p') {
    // The coordinate file's own problem line says nothing the graph file did not.
    if (state.coordinates)
      return true;
    if (state.graphHasNodes)
      return reject(state, rejection, reasonProblemWithNodes(state));
    if (t.count < 4)
      return reject(state, rejection, reasonProblemTooShort());
    if (t.token[1] != "sp")
      return reject(state, rejection, reasonProblemKind(t.token[1]));
    const Integer nodes = readInteger(t.token[2]);
    if (!nodes.fitsInt || nodes.value < 0)
      return reject(state, rejection, reasonNodeCount(t.token[2], nodes));
    const Integer arcs = readInteger(t.token[3]);
    sink.problem(static_cast<std::uint32_t>(nodes.value), arcs.value);
    ++counts.problemLines;
    state.idLimit = static_cast<std::uint32_t>(nodes.value);
    state.graphHasNodes = nodes.value > 0;
    return true;
  }
  if (!state.graphHasNodes)
    return reject(state, rejection, reasonNoNodes(c, state));
  switch (c) {
  case 'a':
  case 'e': {
    std::uint32_t source, target;
    if (t.count < 3)
      return reject(state, rejection, reasonTooShort(c));
    if (!resolve(t.token[1], state, source, rejection) ||
        !resolve(t.token[2], state, target, rejection))
      return false;
    const bool weighted = t.count >= 4;
    sink.arc(source, target, weighted, weighted ? readDouble(t.token[3]) : 0.0);
    ++counts.arcs;
    return true;
  }
  case 'n': {
    std::uint32_t index;
    if (t.count < 3)
      return reject(state, rejection, reasonTooShort(c));
    if (!resolve(t.token[1], state, index, rejection))
      return false;
    const bool labelled = t.count >= 4;
    sink.node(index, readDouble(t.token[2]), labelled, labelled ? t.token[3] : std::string_view());
    ++counts.nodeLines;
    return true;
  }
  case 'v': {
    std::uint32_t index;
    if (t.count < 4)
      return reject(state, rejection, reasonTooShort(c));
    if (!resolve(t.token[1], state, index, rejection))
      return false;
    sink.coordinate(index, readDouble(t.token[2]), readDouble(t.token[3]));
    ++counts.coordinateLines;
    return true;
  }
  default:
    ++counts.unknown;
    sink.unknown(kind, line, state.line);
    return true;
  }
}

} // namespace detail

/// One line without its line feed. True when accepted (also when only handed
/// to unknown() or ignored); false with the line's number and the reason when
/// it is an error. A rejected line reaches the sink not at all. Adds 1 to state.line.
template <class Sink>
bool parseLine(std::string_view line, State& state, Sink& sink, Rejection& rejection) {
  ++state.line;
  if (detail::fastRecord(line.data(), line.data() + line.size(), false, state, sink) != nullptr)
    return true;
  return detail::generalLine(line, state, sink, rejection);
}

/// The whole lines in [begin, end): end is just past a line feed, or the end of
/// the input when atEnd, which makes the bytes after the last line feed one
/// more line (even when empty). Stops at the first rejected line (false).
/// consumed tells where it stopped: the start of the rejected line, or with
/// atEnd false and every line accepted, the start of the unfinished last line,
/// which the caller keeps and puts before the next block.
template <class Sink>
bool parseLines(const char* begin, const char* end, bool atEnd, State& state, Sink& sink,
                Rejection& rejection, const char*& consumed) {
  const char* p = begin;
  for (;;) {
    // The usual lines are read and cut in one pass; the others are cut first.
    if (const char* next = detail::fastRecord(p, end, true, state, sink)) {
      ++state.line;
      p = next;
      continue;
    }
    const char* const lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr)
      break;
    ++state.line;
    if (!detail::generalLine(std::string_view(p, static_cast<std::size_t>(lf - p)), state, sink,
                             rejection)) {
      consumed = p;
      return false;
    }
    p = lf + 1;
  }
  if (atEnd) {
    ++state.line;
    if (!detail::generalLine(std::string_view(p, static_cast<std::size_t>(end - p)), state, sink,
                             rejection)) {
      consumed = p;
      return false;
    }
    p = end;
  }
  consumed = p;
  return true;
}

/// The longest line parse joins: beyond it the line is rejected, so that an
/// endless stream without line feeds (a device) cannot take all memory.
constexpr std::size_t MAX_LINE_BYTES = std::size_t(128) << 20;

/// Lines between two calls of the progress hook of parse.
constexpr unsigned PROGRESS_LINES_SHIFT = 18;
/// Bytes parse asks of its source at a time: a block that stays in the cache
/// keeps the copy out of the kernel cheap.
constexpr std::size_t READ_BLOCK = std::size_t(1) << 16;

/// The whole of source, joining lines across blocks. progress(consumed, total)
/// is called every 2^18 lines or so and at the end, with the source's input
/// bytes consumed and total (0 for a stream). False at the first rejected line,
/// (a line longer than MAX_LINE_BYTES is one), or when the source fails: then rejection holds the
/// line being read and the source's error text, and source.failed() is true. A line cut by the
/// failure is not parsed.
template <class Sink, class Progress>
bool parse(ByteSource& source, State& state, Sink& sink, Rejection& rejection,
           Progress&& progress) {
  std::unique_ptr<char[]> block(new char[READ_BLOCK]);
  std::string carry; // the start of a line cut by the end of a block
  std::uint64_t reported = state.line >> PROGRESS_LINES_SHIFT;
  const char* consumed = nullptr;
  for (;;) {
    const std::size_t got = source.read(block.get(), READ_BLOCK);
    if (got == 0) {
      if (source.failed()) {
        rejection.line = state.line + 1;
        rejection.reason = source.error();
        return false;
      }
      break;
    }
    const char* p = block.get();
    const char* const end = p + got;
    if (!carry.empty()) {
      const char* const lf =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (lf == nullptr) {
        carry.append(p, end);
        if (carry.size() > MAX_LINE_BYTES) {
          rejection.line = state.line + 1;
          rejection.reason = detail::reasonLineTooLong();
          return false;
        }
        continue;
      }
      carry.append(p, lf + 1);
      if (!parseLines(carry.data(), carry.data() + carry.size(), false, state, sink, rejection,
                      consumed))
        return false;
      carry.clear();
      p = lf + 1;
    }
    if (!parseLines(p, end, false, state, sink, rejection, consumed))
      return false;
    carry.assign(consumed, end);
    if ((state.line >> PROGRESS_LINES_SHIFT) != reported) {
      reported = state.line >> PROGRESS_LINES_SHIFT;
      progress(source.consumed(), source.total());
    }
  }
  if (!parseLines(carry.data(), carry.data() + carry.size(), true, state, sink, rejection,
                  consumed))
    return false;
  progress(source.consumed(), source.total());
  return true;
}

/// parse without a progress hook.
template <class Sink>
bool parse(ByteSource& source, State& state, Sink& sink, Rejection& rejection) {
  return parse(source, state, sink, rejection, [](std::uint64_t, std::uint64_t) {});
}

} // namespace dimacs

#endif
