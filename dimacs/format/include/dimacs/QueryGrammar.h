#ifndef DIMACS_QUERYGRAMMAR_H
#define DIMACS_QUERYGRAMMAR_H

// What a line of a shortest-path query file means: the sources of
// single-source runs (.ss) and the pairs of point-to-point runs (.p2p), read
// on the same roads as the other grammars, against a graph read before.
//   c ...                   comment, anywhere
//   p aux sp ss K           K source lines follow, ids 1..N
//   p aux sp ss-zero K      the same with ids 0..N-1
//   p aux sp p2p K          K pair lines follow, ids 1..N
//   p aux sp p2p-zero K     the same with ids 0..N-1
//   s ID                    a source (ss files)
//   q SRC DST               a pair (p2p files)
// N is the node count of the graph the queries are for: the caller puts it
// in State::idLimit (and sets graphHasNodes) before the first line. Fields
// split at runs of blanks, tabs and carriage returns; a record has exactly
// its fields; ids are whole integers; K is a whole number. One problem line,
// before any record; no more records than K (fewer are the caller's to tell
// at the end, see QueryFile.h). Any other record is an error: a query file
// holds nothing else.
//
// Sink: any type with these members (indices are 0-based, already checked):
//   void queryProblem(QueryKind kind, bool zeroBased, std::uint64_t count);
//   void source(std::uint32_t index);
//   void pair(std::uint32_t source, std::uint32_t target);

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "dimacs/Numbers.h"
#include "dimacs/ProblemGrammar.h"
#include "dimacs/Records.h"

namespace dimacs {

/// The kind of queries a problem line names; NONE before one is read.
enum class QueryKind : unsigned char { NONE, SINGLE_SOURCE, POINT_TO_POINT };

/// "ss", "p2p"; empty for NONE.
const char* queryKindName(QueryKind kind);

/// The kind and numbering of a problem line's fourth word ("ss", "ss-zero",
/// "p2p", "p2p-zero"); NONE for any other word.
QueryKind queryKindOf(std::string_view word, bool& zeroBased);

namespace detail {

namespace queries {

// The reasons, built off the hot path.
std::string reasonSecondProblem();
std::string reasonProblemShape(const Fields& f);
std::string reasonProblemWord(std::string_view word);
std::string reasonCount(std::string_view token);
std::string reasonBeforeProblem(char record);
std::string reasonWrongRecord(std::string_view token, QueryKind kind);
std::string reasonFields(char record, bool tooFew);
std::string reasonIdToken(std::string_view token);
std::string reasonIdRange(std::string_view token, bool zeroBased, const State& state);
std::string reasonTooMany(std::uint64_t declared, QueryKind kind);

// What a state holds of the problem line: the kind in queryKind's low bits,
// the numbering in its 0x80 bit.
constexpr unsigned char ZERO_BASED = 0x80;

inline QueryKind kindOf(const State& state) {
  return static_cast<QueryKind>(state.queryKind & 0x7F);
}

// The 0-based index of an id field, or false with the reason.
inline bool resolveQueryId(std::string_view token, const State& state, std::uint32_t& index,
                           Rejection& rejection) {
  if (!isWholeInteger(token))
    return reject(state, rejection, reasonIdToken(token));
  const bool zeroBased = (state.queryKind & ZERO_BASED) != 0;
  const Integer id = readInteger(token);
  const long long first = zeroBased ? 0 : 1;
  if (!id.fitsInt || id.value < first ||
      static_cast<unsigned long long>(id.value - first) >= state.idLimit)
    return reject(state, rejection, reasonIdRange(token, zeroBased, state));
  index = static_cast<std::uint32_t>(id.value - first);
  return true;
}

template <class Sink>
bool problemLine(const Fields& f, State& state, Sink& sink, Rejection& rejection) {
  if (state.queryKind != 0)
    return reject(state, rejection, reasonSecondProblem());
  if (f.count != 5 || f.token[1] != "aux" || f.token[2] != "sp")
    return reject(state, rejection, reasonProblemShape(f));
  bool zeroBased = false;
  const QueryKind kind = queryKindOf(f.token[3], zeroBased);
  if (kind == QueryKind::NONE)
    return reject(state, rejection, reasonProblemWord(f.token[3]));
  const Integer count = readInteger(f.token[4]);
  if (!isWholeInteger(f.token[4]) || count.value < 0 || count.value == LLONG_MAX)
    return reject(state, rejection, reasonCount(f.token[4]));
  state.queryKind =
      static_cast<unsigned char>(static_cast<unsigned char>(kind) | (zeroBased ? ZERO_BASED : 0));
  // The declared count, kept to hold the records to it.
  state.queryDeclared = static_cast<std::uint64_t>(count.value);
  ++state.counts.problemLines;
  sink.queryProblem(kind, zeroBased, state.queryDeclared);
  return true;
}

// Every line by the rules above; state.line must already number it.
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
  if (first == "c") {
    ++counts.comments;
    return true;
  }
  if (first == "p")
    return problemLine(f, state, sink, rejection);
  const QueryKind kind = kindOf(state);
  const char record = kind == QueryKind::POINT_TO_POINT ? 'q' : 's';
  if (first.size() != 1 || (first[0] != 's' && first[0] != 'q'))
    return reject(state, rejection, reasonWrongRecord(first, kind));
  if (kind == QueryKind::NONE)
    return reject(state, rejection, reasonBeforeProblem(first[0]));
  if (first[0] != record)
    return reject(state, rejection, reasonWrongRecord(first, kind));
  const unsigned wanted = record == 'q' ? 3 : 2;
  if (f.count != wanted)
    return reject(state, rejection, reasonFields(record, f.count < wanted));
  if (counts.nodeLines >= state.queryDeclared)
    return reject(state, rejection, reasonTooMany(state.queryDeclared, kind));
  std::uint32_t source, target = 0;
  if (!resolveQueryId(f.token[1], state, source, rejection) ||
      (record == 'q' && !resolveQueryId(f.token[2], state, target, rejection)))
    return false;
  if (record == 'q')
    sink.pair(source, target);
  else
    sink.source(source);
  // The records are counted as node lines: each names nodes of the graph.
  ++counts.nodeLines;
  return true;
}

} // namespace queries

} // namespace detail

/// The grammar of query files, for the reader's roads (see
/// ShortestPathGrammar for what each member owes them). Query files are
/// small: every line takes the general rules, and none is cut into chunks.
struct QueryGrammar {
  template <class Sink> const char* fastLine(const char*, const char*, bool, State&, Sink&) const {
    return nullptr;
  }
  template <class Sink>
  bool line(std::string_view text, State& state, Sink& sink, Rejection& rejection) const {
    return detail::queries::generalLine(text, state, sink, rejection);
  }
  // A record's outcome depends on how many came before it.
  bool standsAlone(const State&) const { return false; }
};

} // namespace dimacs

#endif
