#ifndef DIMACS_SHORTESTPATHGRAMMAR_H
#define DIMACS_SHORTESTPATHGRAMMAR_H

// What a line of a shortest-path file means: the one place that knows the
// record kinds of .gr and .co files, used by every road of the reader.
//   c ...          comment
//   p sp N M       problem line: N nodes (0..2147483647), M arcs (any integer,
//                  a reservation hint only); ignored in a coordinate file
//   a S T [W]      arc from S to T, optional weight (e: the same)
//   n I W [L]      node weight, optional label
//   v I X Y        node position
// Ids are 1-based and must lie in 1..N; integers are read as strtoll reads
// their leading number, reals as strtod reads them, both in the classic
// locale. A kind of one character the grammar does not know goes to the
// sink's unknown() once the graph holds nodes; a first token of two or more
// characters always does.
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
#include <string>
#include <string_view>

#include "dimacs/Numbers.h"
#include "dimacs/Records.h"

namespace dimacs {

namespace detail {

// The reasons, built off the hot path.
std::string reasonProblemWithNodes(const State& state);
std::string reasonProblemTooShort();
std::string reasonProblemKind(std::string_view kind);
std::string reasonNodeCount(std::string_view token, const Integer& value);
std::string reasonArcCountPast(std::string_view token);
std::string reasonNoNodes(char kind, const State& state);
std::string reasonTooShort(char kind);
std::string reasonId(std::string_view token, const Integer& value, const State& state);

// The 0-based index of an id token, or false with the reason.
inline bool resolve(std::string_view token, const State& state, std::uint32_t& index,
                    Rejection& rejection) {
  const Integer id = readInteger(token);
  if (!id.fitsInt || !id.hasDigits || id.value < state.firstId ||
      static_cast<unsigned long long>(id.value) - state.firstId >= state.idLimit)
    return reject(state, rejection, reasonId(token, id, state));
  index = static_cast<std::uint32_t>(id.value - state.firstId);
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
    const std::uint32_t source = static_cast<std::uint32_t>(id) - state.firstId;
    const std::uint32_t target = static_cast<std::uint32_t>(a) - state.firstId;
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
    const std::uint32_t index = static_cast<std::uint32_t>(id) - state.firstId;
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
    if (arcs.saturated)
      return reject(state, rejection, reasonArcCountPast(t.token[3]));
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

/// The grammar of shortest-path files. A grammar is what the reader's roads
/// (parseLine, parseLines, parse, parseChunked) ask of a line kind:
///   fastLine(p, end, toLineFeed, state, sink): the usual lines in one pass,
///     the position past the line (past its line feed when toLineFeed), or
///     null to leave it to line(), which must then give it the same outcome;
///     never rejects and does not count state.line;
///   line(text, state, sink, rejection): any line by the general rules, with
///     state.line already numbering it; false with the reason to reject it;
///   standsAlone(state): from this state on, a line's outcome does not depend
///     on the lines before it, so the rest may be cut into chunks.
struct ShortestPathGrammar {
  template <class Sink>
  DIMACS_ALWAYS_INLINE const char* fastLine(const char* p, const char* end, bool toLineFeed,
                                            State& state, Sink& sink) const {
    return detail::fastRecord(p, end, toLineFeed, state, sink);
  }
  template <class Sink>
  bool line(std::string_view text, State& state, Sink& sink, Rejection& rejection) const {
    return detail::generalLine(text, state, sink, rejection);
  }
  // Once the graph holds nodes a problem line is an error whatever came
  // before, and a coordinate file's lines never depend on each other.
  bool standsAlone(const State& state) const { return state.graphHasNodes || state.coordinates; }
};

} // namespace dimacs

#endif
