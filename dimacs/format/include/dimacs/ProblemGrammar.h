#ifndef DIMACS_PROBLEMGRAMMAR_H
#define DIMACS_PROBLEMGRAMMAR_H

// What a line of the other problem files means: max-flow, min-cost flow,
// assignment and edge (coloring) files, read on the same roads as the
// shortest-path grammar.
//   c ...              comment; so is a line whose first token is END (any case)
//   p KIND N M         KIND max, min, asn, edge (edges reads as edge) or col;
//                      N nodes (0..2147483647), M arcs or edges (0 or more)
//   max   n ID s | n ID t        the source, the sink
//         a U V CAP
//   min   n ID SUPPLY
//         a U V LOW CAP COST
//   asn   n ID                   a node of the first side
//         a U V COST
//   edge, col
//         n ID W                 node weight
//         e U V                  one undirected edge, stored once as U->V
// Fields split at runs of blanks, tabs and carriage returns. A record has
// exactly its fields; ids are whole integers in 1..N, values whole tokens
// that read as decimal numbers (integer or real; not range-checked). A
// max-flow file has at most one source line and one sink line, on two
// different nodes; a min-cost flow file at most one supply line a node. A
// kind of one letter the file's kind does not know, and a first token of
// several letters, go to the sink's unknown() once the problem line is read
// (before it, a one-letter kind is an error).
//
// Sink: any type with these members (indices are 0-based and already checked
// against State::idLimit):
//   void problem(ProblemKind kind, std::uint32_t nodes, std::int64_t arcsDeclared);
//   void arc(std::uint32_t source, std::uint32_t target, const double* values);
//        // values: max {capacity}; min {lower, capacity, cost}; asn {cost};
//        // edge, col: none (nullptr)
//   void terminal(std::uint32_t index, bool isSource);   // max
//   void supply(std::uint32_t index, double supply);     // min
//   void firstSide(std::uint32_t index);                 // asn
//   void nodeWeight(std::uint32_t index, double weight); // edge, col
//   void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber);
// and, optionally, the arc record of the usual lines, whose values are all
// 32-bit integers, count of them as arc has (a sink without it gets them
// through arc, as doubles):
//   void arcIntegers(std::uint32_t source, std::uint32_t target, const std::int32_t* values,
//                    unsigned count);
// lineNumber and the views are as for the shortest-path sink: the views and
// values are valid during the call only.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <emmintrin.h>
#define DIMACS_WIDE_ARCS 1
#endif

#include "dimacs/Numbers.h"
#include "dimacs/ProblemKinds.h"
#include "dimacs/Records.h"
#include "dimacs/ShortestPathGrammar.h"

namespace dimacs {

/// "max", "min", "asn", "edge", "col"; empty for NONE.
const char* problemKindName(ProblemKind kind);

/// The kind of a problem line's word ("edges" is EDGE); NONE for any other word.
ProblemKind problemKindOf(std::string_view word);

/// What the first problem line of some text says.
struct ProblemLineSniff {
  bool found = false;                   ///< a problem line is among the whole lines
  bool shortestPath = false;            ///< its kind is "sp"
  ProblemKind kind = ProblemKind::NONE; ///< its kind when one of the kinds above
  std::string_view word;                ///< its kind as written (a view into the text)
  std::uint64_t line = 0;               ///< its 1-based line number
};

/// The first problem line among the whole lines of head (those that end with
/// a line feed; the bytes after the last one too when head is the whole
/// input): for a host that peeks at the start of a file to choose its reader.
/// A line is a problem line when its first token is "p".
ProblemLineSniff sniffProblemKind(std::string_view head, bool headIsWholeInput = false);

/// sniffProblemKind over a head that only grows, read piece by piece: each
/// whole line is looked at once, however often look is called.
class ProblemLineScan {
public:
  /// True once the first problem line is found, or once text ended (atEnd)
  /// without one. text is all that was given before and what came since.
  bool look(std::string_view text, bool atEnd);
  /// What look found, with its line numbered in the whole head; its word is
  /// a view into the text last given.
  const ProblemLineSniff& sniff() const { return found; }

private:
  ProblemLineSniff found;
  std::size_t seen = 0;        // bytes of whole lines looked at
  std::uint64_t seenLines = 0; // and their count
  bool decided = false;
};

namespace detail {

// The longest record has six fields; one more tells that a line has too many.
constexpr unsigned MAX_FIELDS = 7;

struct Fields {
  std::string_view token[MAX_FIELDS];
  unsigned count = 0;
};

// Up to MAX_FIELDS fields of line.
inline void splitFields(std::string_view line, Fields& fields) {
  fields.count = 0;
  forEachToken(
      line, [](char c) { return c == ' ' || c == '\t' || c == '\r'; },
      [&fields](std::string_view token) {
        fields.token[fields.count++] = token;
        return fields.count < MAX_FIELDS;
      });
}

// An optional sign and decimal digits, nothing else.
inline bool isWholeInteger(std::string_view token) {
  std::size_t k = !token.empty() && (token[0] == '-' || token[0] == '+') ? 1 : 0;
  if (k == token.size())
    return false;
  for (; k < token.size(); ++k)
    if (!isDigit(token[k]))
      return false;
  return true;
}

// A decimal number and nothing else: an optional sign, digits with an
// optional fraction (or a fraction alone), an optional exponent.
inline bool isWholeNumber(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  if (p != end && (*p == '-' || *p == '+'))
    ++p;
  const char* const whole = p;
  while (p != end && isDigit(*p))
    ++p;
  bool digits = p != whole;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    while (p != end && isDigit(*p))
      ++p;
    digits = digits || p != fraction;
  }
  if (!digits)
    return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '-' || *p == '+'))
      ++p;
    const char* const exponent = p;
    while (p != end && isDigit(*p))
      ++p;
    if (p == exponent)
      return false;
  }
  return p == end;
}

namespace kinds {

// The reasons, built off the hot path.
std::string reasonSecondProblem();
std::string reasonProblemFields(bool tooFew);
std::string reasonProblemWord(std::string_view word);
std::string reasonCount(const char* what, std::string_view token, const Integer& value);
std::string reasonBeforeProblem(char record);
std::string reasonNoNodes(char record);
std::string reasonFields(char record, ProblemKind kind, bool tooFew);
std::string reasonIdToken(std::string_view token);
std::string reasonValue(const char* what, std::string_view token);
std::string reasonValueRange(const char* what, std::string_view token, bool tooLarge);
std::string reasonTerminalWord(std::string_view word);
std::string reasonThirdTerminal();
std::string reasonSecondTerminal(bool isSource);
std::string reasonSameTerminal(std::uint64_t id, bool isSource);
std::string reasonSecondSupply(std::uint64_t id);

// The fields of a record, its kind letter included.
inline unsigned fieldsOf(ProblemKind kind, char record) {
  const ProblemKindInfo& info = problemKindInfo(kind);
  return record == info.arcLetter ? info.arcFields() : info.nodeFields;
}

// The 0-based index of an id field, or false with the reason.
inline bool resolveId(std::string_view token, const State& state, std::uint32_t& index,
                      Rejection& rejection) {
  if (!isWholeInteger(token))
    return reject(state, rejection, reasonIdToken(token));
  return resolve(token, state, index, rejection);
}

// Whether the digits of a number before its exponent are all zeros.
inline bool zeroDigits(std::string_view token) {
  for (const char c : token) {
    if (c == 'e' || c == 'E')
      break;
    if (c >= '1' && c <= '9')
      return false;
  }
  return true;
}

inline bool readValue(std::string_view token, const char* what, const State& state, double& value,
                      Rejection& rejection) {
  if (!isWholeNumber(token))
    return reject(state, rejection, reasonValue(what, token));
  value = readDouble(token);
  // Past a double's range either way the value read would not be the file's.
  if (std::isinf(value) || (value == 0 && !zeroDigits(token)))
    return reject(state, rejection, reasonValueRange(what, token, value != 0));
  return true;
}

inline bool isEndWord(std::string_view token) {
  return token.size() == 3 && (token[0] | 0x20) == 'e' && (token[1] | 0x20) == 'n' &&
         (token[2] | 0x20) == 'd';
}

template <class Sink>
bool problemLine(const Fields& f, State& state, Sink& sink, Rejection& rejection) {
  if (state.kind != 0 || state.counts.problemLines > 0)
    return reject(state, rejection, reasonSecondProblem());
  if (f.count != 4)
    return reject(state, rejection, reasonProblemFields(f.count < 4));
  const ProblemKind kind = problemKindOf(f.token[1]);
  if (kind == ProblemKind::NONE)
    return reject(state, rejection, reasonProblemWord(f.token[1]));
  const Integer nodes = readInteger(f.token[2]);
  if (!isWholeInteger(f.token[2]) || !nodes.fitsInt || nodes.value < 0)
    return reject(state, rejection, reasonCount("node count", f.token[2], nodes));
  const Integer arcs = readInteger(f.token[3]);
  if (!isWholeInteger(f.token[3]) || arcs.value < 0 || arcs.saturated)
    return reject(state, rejection, reasonCount("arc count", f.token[3], arcs));
  sink.problem(kind, static_cast<std::uint32_t>(nodes.value),
               static_cast<std::int64_t>(arcs.value));
  ++state.counts.problemLines;
  state.kind = static_cast<unsigned char>(kind);
  state.idLimit = static_cast<std::uint32_t>(nodes.value);
  state.graphHasNodes = nodes.value > 0;
  if (kind == ProblemKind::MIN)
    state.supplied = std::make_shared<NodeMarks>();
  return true;
}

template <class Sink>
bool arcLine(const Fields& f, ProblemKind kind, State& state, Sink& sink, Rejection& rejection) {
  std::uint32_t source, target;
  if (!resolveId(f.token[1], state, source, rejection) ||
      !resolveId(f.token[2], state, target, rejection))
    return false;
  const ProblemKindInfo& info = problemKindInfo(kind);
  if (info.arcValueCount == 0) {
    sink.arc(source, target, static_cast<const double*>(nullptr));
    ++state.counts.arcs;
    return true;
  }
  double values[MAX_ARC_VALUES] = {0.0, 0.0, 0.0};
  for (unsigned k = 0; k < info.arcValueCount; ++k)
    if (!readValue(f.token[3 + k], info.arcValues[k].word, state, values[k], rejection))
      return false;
  sink.arc(source, target, static_cast<const double*>(values));
  ++state.counts.arcs;
  return true;
}

template <class Sink>
bool terminalLine(const Fields& f, State& state, Sink& sink, Rejection& rejection) {
  if (state.flowSource != NO_NODE && state.flowSink != NO_NODE)
    return reject(state, rejection, reasonThirdTerminal());
  std::uint32_t index;
  if (!resolveId(f.token[1], state, index, rejection))
    return false;
  const std::string_view word = f.token[2];
  if (word.size() != 1 || ((word[0] | 0x20) != 's' && (word[0] | 0x20) != 't'))
    return reject(state, rejection, reasonTerminalWord(word));
  const bool isSource = (word[0] | 0x20) == 's';
  std::uint32_t& mine = isSource ? state.flowSource : state.flowSink;
  const std::uint32_t other = isSource ? state.flowSink : state.flowSource;
  if (mine != NO_NODE)
    return reject(state, rejection, reasonSecondTerminal(isSource));
  if (other == index)
    return reject(state, rejection,
                  reasonSameTerminal(std::uint64_t(index) + state.firstId, isSource));
  mine = index;
  sink.terminal(index, isSource);
  ++state.counts.nodeLines;
  return true;
}

// A supply line's node, once: on a chunk read out of turn the check waits
// for the chunk's turn (the node is noted for it).
inline bool takeSupply(std::uint32_t index, State& state, Rejection& rejection) {
  if (state.deferredSupplies != nullptr) {
    state.deferredSupplies->push_back(index);
    return true;
  }
  if (!state.supplied)
    state.supplied = std::make_shared<NodeMarks>();
  if (!state.supplied->mark(index))
    return reject(state, rejection, reasonSecondSupply(std::uint64_t(index) + state.firstId));
  return true;
}

template <class Sink>
bool nodeLine(const Fields& f, ProblemKind kind, State& state, Sink& sink, Rejection& rejection) {
  if (kind == ProblemKind::MAX)
    return terminalLine(f, state, sink, rejection);
  std::uint32_t index;
  if (!resolveId(f.token[1], state, index, rejection))
    return false;
  double value = 0.0;
  switch (kind) {
  case ProblemKind::MIN:
    if (!readValue(f.token[2], problemKindInfo(kind).nodeValue.word, state, value, rejection) ||
        !takeSupply(index, state, rejection))
      return false;
    sink.supply(index, value);
    break;
  case ProblemKind::ASN:
    sink.firstSide(index);
    break;
  default:
    if (!readValue(f.token[2], problemKindInfo(kind).nodeValue.word, state, value, rejection))
      return false;
    sink.nodeWeight(index, value);
    break;
  }
  ++state.counts.nodeLines;
  return true;
}

// Every line by the general rules; state.line must already number it.
template <class Sink>
bool generalLine(std::string_view line, State& state, Sink& sink, Rejection& rejection) {
  Fields f;
  splitFields(line, f);
  Counts& counts = state.counts;
  if (f.count == 0) {
    ++counts.blank;
    return true;
  }
  const std::string_view first = f.token[0];
  if (first.size() != 1) {
    if (isEndWord(first)) {
      ++counts.comments;
      return true;
    }
    ++counts.unknown;
    sink.unknown(first, line, state.line);
    return true;
  }
  const char c = first[0];
  if (c == 'c') {
    ++counts.comments;
    return true;
  }
  if (c == 'p')
    return problemLine(f, state, sink, rejection);
  const ProblemKind kind = static_cast<ProblemKind>(state.kind);
  if (kind == ProblemKind::NONE)
    return reject(state, rejection, reasonBeforeProblem(c));
  const char record = problemKindInfo(kind).arcLetter;
  if (c != record && c != 'n') {
    ++counts.unknown;
    sink.unknown(first, line, state.line);
    return true;
  }
  if (state.idLimit == 0)
    return reject(state, rejection, reasonNoNodes(c));
  const unsigned wanted = fieldsOf(kind, c);
  if (f.count != wanted)
    return reject(state, rejection, reasonFields(c, kind, f.count < wanted));
  return c == 'n' ? nodeLine(f, kind, state, sink, rejection)
                  : arcLine(f, kind, state, sink, rejection);
}

// Whether Sink takes arcs of 32-bit integer values through arcIntegers.
template <class Sink, class = void> struct TakesIntegers : std::false_type {};
template <class Sink>
struct TakesIntegers<
    Sink, std::void_t<decltype(std::declval<Sink&>().arcIntegers(
              std::uint32_t(), std::uint32_t(), static_cast<const std::int32_t*>(nullptr), 1u))>>
    : std::true_type {};

// The rest of an a line of N plain integer values, after its kind letter and
// blank: the position after it, or null to leave it to generalLine.
template <unsigned N, class Sink>
DIMACS_ALWAYS_INLINE const char* fastArc(const char* p, const char* const end, bool toLineFeed,
                                         State& state, Sink& sink) {
  int u, v;
  if (!plainField(p, end, false, false, toLineFeed, u) ||
      !plainField(p, end, false, false, toLineFeed, v))
    return nullptr;
  // As integers for a sink that takes them, else converted as they are read
  // (a sink's arc reads its kind's count of MAX_ARC_VALUES doubles).
  constexpr bool INTEGERS = TakesIntegers<Sink>::value;
  using Value = std::conditional_t<INTEGERS, std::int32_t, double>;
  Value values[INTEGERS ? N : MAX_ARC_VALUES] = {};
  // The values before the last, each a lone 0 (nearly every lower bound) taken
  // as plainField reads it, or a plain field; then the last.
  int x;
  for (unsigned k = 0; k + 1 < N; ++k) {
    if (end - p >= 2 && p[0] == '0' && p[1] == ' ') {
      p += 2;
      continue;
    }
    if (!plainField(p, end, false, true, toLineFeed, x))
      return nullptr;
    values[k] = static_cast<Value>(x);
  }
  if (!plainField(p, end, true, true, toLineFeed, x))
    return nullptr;
  values[N - 1] = static_cast<Value>(x);
  const std::uint32_t source = static_cast<std::uint32_t>(u) - state.firstId;
  const std::uint32_t target = static_cast<std::uint32_t>(v) - state.firstId;
  if (source >= state.idLimit || target >= state.idLimit)
    return nullptr;
  if constexpr (INTEGERS)
    sink.arcIntegers(source, target, static_cast<const std::int32_t*>(values), N);
  else
    sink.arc(source, target, static_cast<const double*>(values));
  ++state.counts.arcs;
  return p + toLineFeed;
}

#ifdef DIMACS_WIDE_ARCS
// The rest of an a line of N values as fastArc reads it, when the line is
// found whole in the 32 bytes at p: every field 1 to 8 digits, one blank
// between, a line feed after. The blanks and the line feed are found in all
// 32 bytes at once, so that no field's reading waits for the one before it
// (fastArc's fields each start where the last ended). Null leaves the line to
// fastArc, which takes every line this takes, with the same values.
template <unsigned N, class Sink>
DIMACS_ALWAYS_INLINE const char* wideArc(const char* p, const char* const end, State& state,
                                         Sink& sink) {
  // 32 bytes for the masks, and an 8-byte word from the last field's start.
  if (end - p < 40)
    return nullptr;
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const auto bits = [low, high](auto test) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(test(low))) |
           (static_cast<std::uint32_t>(_mm_movemask_epi8(test(high))) << 16);
  };
  const std::uint32_t feeds =
      bits([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8('\n')); });
  if (feeds == 0)
    return nullptr;
  const unsigned length = static_cast<unsigned>(__builtin_ctz(feeds));
  const std::uint32_t line = (std::uint32_t(1) << length) - 1;
  const std::uint32_t blanks =
      bits([](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')); }) & line;
  // Bytes of the ASCII digits (a byte past 0x7f compares as negative).
  const std::uint32_t digits = bits([](__m128i x) {
    return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)),
                         _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
  });
  constexpr unsigned FIELDS = N + 2;
  // Digits and single blanks, none first or last.
  if (((digits | blanks) & line) != line || (blanks & 1) != 0 || (blanks & (blanks >> 1)) != 0 ||
      (blanks >> (length - 1)) != 0)
    return nullptr;
  // FIELDS - 1 blanks, no more (counted as they are taken: a portable build
  // has no popcount instruction).
  unsigned first[FIELDS], size[FIELDS];
  std::uint32_t rest = blanks;
  unsigned start = 0;
  for (unsigned k = 0; k + 1 < FIELDS; ++k) {
    if (rest == 0)
      return nullptr;
    const unsigned at = static_cast<unsigned>(__builtin_ctz(rest));
    rest &= rest - 1;
    first[k] = start;
    size[k] = at - start;
    start = at + 1;
  }
  if (rest != 0)
    return nullptr;
  first[FIELDS - 1] = start;
  size[FIELDS - 1] = length - start;
  std::uint32_t value[FIELDS];
  for (unsigned k = 0; k < FIELDS; ++k) {
    if (size[k] > 8)
      return nullptr;
    std::uint64_t word;
    std::memcpy(&word, p + first[k], sizeof word);
    value[k] = digitValue(word, size[k]);
  }
  const std::uint32_t source = value[0] - state.firstId;
  const std::uint32_t target = value[1] - state.firstId;
  if (source >= state.idLimit || target >= state.idLimit)
    return nullptr;
  if constexpr (TakesIntegers<Sink>::value) {
    std::int32_t values[N];
    for (unsigned k = 0; k < N; ++k)
      values[k] = static_cast<std::int32_t>(value[2 + k]);
    sink.arcIntegers(source, target, static_cast<const std::int32_t*>(values), N);
  } else {
    double values[MAX_ARC_VALUES] = {};
    for (unsigned k = 0; k < N; ++k)
      values[k] = static_cast<double>(value[2 + k]);
    sink.arc(source, target, static_cast<const double*>(values));
  }
  ++state.counts.arcs;
  return p + length + 1;
}
#endif

// The usual a and e lines of plain integer fields in one pass; null leaves
// the line to generalLine, which gives it the same outcome.
template <class Sink>
DIMACS_ALWAYS_INLINE const char* fastRecord(const char* p, const char* const end, bool toLineFeed,
                                            State& state, Sink& sink) {
  // Five characters ("e 1 2") at least, which also keeps p[1] in range.
  if (end - p < 5 || p[1] != ' ')
    return nullptr;
  // The kinds by their values an arc, tested as constants: this runs for every line.
  static_assert(arcValueCount(ProblemKind::MIN) == 3 && arcValueCount(ProblemKind::MAX) == 1 &&
                    arcValueCount(ProblemKind::ASN) == 1 && arcValueCount(ProblemKind::EDGE) == 0 &&
                    arcValueCount(ProblemKind::COL) == 0,
                "the fast road's kinds");
  static_assert(problemKindInfo(ProblemKind::EDGE).arcLetter == 'e' &&
                    problemKindInfo(ProblemKind::COL).arcLetter == 'e' &&
                    problemKindInfo(ProblemKind::MAX).arcLetter == 'a' &&
                    problemKindInfo(ProblemKind::MIN).arcLetter == 'a' &&
                    problemKindInfo(ProblemKind::ASN).arcLetter == 'a',
                "the fast road's letters");
  const ProblemKind kind = static_cast<ProblemKind>(state.kind);
  if (p[0] == 'a') {
    if (kind == ProblemKind::MIN) {
#ifdef DIMACS_WIDE_ARCS
      if (toLineFeed)
        if (const char* next = wideArc<3>(p + 2, end, state, sink))
          return next;
#endif
      return fastArc<3>(p + 2, end, toLineFeed, state, sink);
    }
    if (kind == ProblemKind::MAX || kind == ProblemKind::ASN) {
#ifdef DIMACS_WIDE_ARCS
      if (toLineFeed)
        if (const char* next = wideArc<1>(p + 2, end, state, sink))
          return next;
#endif
      return fastArc<1>(p + 2, end, toLineFeed, state, sink);
    }
    return nullptr;
  }
  if (p[0] != 'e' || (kind != ProblemKind::EDGE && kind != ProblemKind::COL))
    return nullptr;
  p += 2;
  int u, v;
  if (!plainField(p, end, false, false, toLineFeed, u) ||
      !plainField(p, end, true, false, toLineFeed, v))
    return nullptr;
  const std::uint32_t source = static_cast<std::uint32_t>(u) - state.firstId;
  const std::uint32_t target = static_cast<std::uint32_t>(v) - state.firstId;
  if (source >= state.idLimit || target >= state.idLimit)
    return nullptr;
  sink.arc(source, target, static_cast<const double*>(nullptr));
  ++state.counts.arcs;
  return p + toLineFeed;
}

} // namespace kinds

} // namespace detail

/// The grammar of max-flow, min-cost flow, assignment and edge files, for
/// the reader's roads (see ShortestPathGrammar for what each member owes them).
struct ProblemGrammar {
  template <class Sink>
  DIMACS_ALWAYS_INLINE const char* fastLine(const char* p, const char* end, bool toLineFeed,
                                            State& state, Sink& sink) const {
    return detail::kinds::fastRecord(p, end, toLineFeed, state, sink);
  }
  template <class Sink>
  bool line(std::string_view text, State& state, Sink& sink, Rejection& rejection) const {
    return detail::kinds::generalLine(text, state, sink, rejection);
  }
  // Once the problem line is read a second one is an error whatever came
  // before; a max-flow file's n lines depend on each other until both
  // terminals are read, after which any further one is an error.
  bool standsAlone(const State& state) const {
    const ProblemKind kind = static_cast<ProblemKind>(state.kind);
    if (kind == ProblemKind::NONE)
      return false;
    return kind != ProblemKind::MAX || (state.flowSource != NO_NODE && state.flowSink != NO_NODE);
  }
};

} // namespace dimacs

#endif
