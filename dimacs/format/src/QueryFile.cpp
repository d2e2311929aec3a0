/*
 * Reads a query file into a QueryFile: the kind of query, the declared count, and the sources or
 * pairs. parseSource drives QueryGrammar over the bytes and calls a sink as records are accepted;
 * the sink appends them to the output and notes where the problem line stood. readQueries then
 * makes the checks that need the whole file, namely that a problem line came and that enough
 * queries followed it. The reason functions word the rejections, and sniffQueryKind tells the kind
 * from the opening bytes without a parse.
 */
#include "dimacs/QueryFile.h"

#include <cstring>
#include <string>

#include "dimacs/Reader.h"

namespace dimacs {

const char* queryKindName(QueryKind kind) {
  switch (kind) {
  case QueryKind::SINGLE_SOURCE:
    return "ss";
  case QueryKind::POINT_TO_POINT:
    return "p2p";
  case QueryKind::NONE:
    break;
  }
  return "";
}

// zeroBased is set ahead of each group of words, so a match can return at once with the right
// flag. It is put back to false for an unknown word, which leaves the caller with NONE and a
// defined flag.
QueryKind queryKindOf(std::string_view word, bool& zeroBased) {
  zeroBased = false;
  if (word == "ss")
    return QueryKind::SINGLE_SOURCE;
  if (word == "p2p")
    return QueryKind::POINT_TO_POINT;
  zeroBased = true;
  if (word == "ss-zero")
    return QueryKind::SINGLE_SOURCE;
  if (word == "p2p-zero")
    return QueryKind::POINT_TO_POINT;
  zeroBased = false;
  return QueryKind::NONE;
}

namespace detail {

namespace queries {

namespace {

const char* recordsOf(QueryKind kind) {
  return kind == QueryKind::POINT_TO_POINT ? "pair lines ('q')" : "source lines ('s')";
}

} // namespace

std::string reasonSecondProblem() {
  return "a second problem line";
}

// Tests the second field before the field count, so a graph's problem line is named for what it
// is: "p sp 5 4" gives "not 'p sp ...'" rather than a complaint about missing fields. The last
// text covers five fields that start with aux but still have the wrong shape.
std::string reasonProblemShape(const Fields& f) {
  if (f.count >= 2 && f.token[1] != "aux")
    return "the problem line of a query file reads 'p aux sp ss|p2p COUNT', not 'p " +
           quoted(f.token[1]) + " ...'";
  if (f.count < 5)
    return "a query file's problem line needs 'aux sp', a kind and a count";
  if (f.count > 5)
    return "too many fields for a query file's problem line";
  return "the problem line of a query file reads 'p aux sp ss|p2p COUNT'";
}

std::string reasonProblemWord(std::string_view word) {
  if (word == "co")
    return "the problem kind is 'co': a coordinate file, not a query file (ss, ss-zero, p2p, "
           "p2p-zero)";
  return "the query kind is '" + quoted(word) + "', not ss, ss-zero, p2p or p2p-zero";
}

std::string reasonCount(std::string_view token) {
  return "the query count '" + quoted(token) + "' is not a whole number of 0 or more";
}

std::string reasonBeforeProblem(char record) {
  return std::string("an '") + record + "' line before the problem line";
}

std::string reasonWrongRecord(std::string_view token, QueryKind kind) {
  // "an 'a' line", "a 'q' line".
  const bool vowelSound = token.size() == 1 && std::strchr("aefhilmnorsx", token[0]) != nullptr;
  const std::string line = (vowelSound ? "an '" : "a '") + quoted(token) + "' line";
  // With no kind known there is no record type to recommend, so the message lists every line
  // letter instead.
  if (kind == QueryKind::NONE)
    return line + " has no place in a query file (c, p, s or q lines)";
  return line + " has no place in " + (kind == QueryKind::SINGLE_SOURCE ? "an " : "a ") +
         queryKindName(kind) + " query file, which holds " + recordsOf(kind);
}

std::string reasonFields(char record, bool tooFew) {
  return std::string(tooFew ? "too few" : "too many") + " fields for " +
         (record == 'q' ? "a 'q' line (q SOURCE TARGET)" : "an 's' line (s SOURCE)");
}

std::string reasonIdToken(std::string_view token) {
  return "the id '" + quoted(token) + "' is not a whole number";
}

// The range shown follows the file's own numbering: 5 nodes read "1 to 5", or "0 to 4" when
// zeroBased. The case of no nodes must come first, because 0 + 0 - 1 would wrap round to a huge
// unsigned number.
std::string reasonIdRange(std::string_view token, bool zeroBased, const State& state) {
  if (state.idLimit == 0)
    return "no node has id " + quoted(token) + ": the graph has no nodes";
  const unsigned long long first = zeroBased ? 0 : 1;
  return "no node has id " + quoted(token) + ": the graph's ids run from " + std::to_string(first) +
         " to " + std::to_string(first + state.idLimit - 1) +
         (zeroBased ? " (a -zero file numbers from 0)" : "");
}

std::string reasonTooMany(std::uint64_t declared, QueryKind kind) {
  return std::string("more ") + recordsOf(kind) + " than the " + std::to_string(declared) +
         " the problem line declares";
}

} // namespace queries

} // namespace detail

namespace {

// Holds a reference to the caller's QueryFile, so records accepted before a later line is rejected
// are already in it.
struct Collect {
  QueryFile& out;
  void queryProblem(QueryKind kind, bool zeroBased, std::uint64_t count) {
    out.kind = kind;
    out.zeroBased = zeroBased;
    out.declared = count;
  }
  void source(std::uint32_t index) { out.sources.push_back(index); }
  void pair(std::uint32_t s, std::uint32_t t) { out.pairs.emplace_back(s, t); }
};

} // namespace

// Clears out first, so nothing of an earlier read survives. On false, error is set and out may
// hold part of the file; use it only after true.
bool readQueries(ByteSource& source, std::uint32_t nodes, QueryFile& out, std::string& error) {
  out = QueryFile();
  State state;
  state.idLimit = nodes;
  state.graphHasNodes = nodes > 0;
  Collect sink{out};
  std::uint64_t problemAt = 0;
  // The problem line's number, caught as the sink hears of it.
  struct Numbered {
    Collect& inner;
    const State& state;
    std::uint64_t& at;
    void queryProblem(QueryKind kind, bool zeroBased, std::uint64_t count) {
      // state is the same object that parseSource is given, so its line has to be copied during
      // this call, before the parse moves on to later lines.
      at = state.line;
      inner.queryProblem(kind, zeroBased, count);
    }
    void source(std::uint32_t index) { inner.source(index); }
    void pair(std::uint32_t s, std::uint32_t t) { inner.pair(s, t); }
  } numbered{sink, state, problemAt};
  const ParseResult r =
      parseSource(QueryGrammar(), source, state, numbered, [](std::uint64_t, std::uint64_t) {});
  if (!r.ok) {
    // A failure of the source belongs to no line of text, so only a rejected line gets a number
    // after the name.
    error = r.sourceFailed ? source.name() + ": " + r.rejection.reason
                           : source.name() + ":" + std::to_string(r.rejection.line) + ": " +
                                 r.rejection.reason;
    return false;
  }
  out.problemLine = problemAt;
  if (out.kind == QueryKind::NONE) {
    error = source.name() + ": no problem line (p aux sp ss COUNT or p aux sp p2p COUNT)";
    return false;
  }
  // Only a shortfall is tested here: 10 declared and 7 present is an error that points at the
  // problem line.
  if (out.count() < out.declared) {
    error = source.name() + ":" + std::to_string(problemAt) + ": the problem line declares " +
            std::to_string(out.declared) + " queries, the file has " + std::to_string(out.count()) +
            ": it may be cut short";
    return false;
  }
  return true;
}

bool readQueryFile(const std::string& path, std::uint32_t nodes, QueryFile& out,
                   std::string& error) {
  ByteSource source;
  if (!source.open(path, 1)) {
    error = source.error();
    return false;
  }
  return readQueries(source, nodes, out, error);
}

// Stops at the first line that starts with "p", and returns NONE if that line is not a query
// file's. A last line without a line feed is examined as well, so head has to reach past the kind
// word for a sure answer.
QueryKind sniffQueryKind(std::string_view head) {
  std::size_t at = 0;
  while (at < head.size()) {
    const std::size_t lf = head.find('\n', at);
    const std::size_t stop = lf == std::string_view::npos ? head.size() : lf;
    detail::Fields f;
    detail::splitFields(head.substr(at, stop - at), f);
    if (f.count > 0 && f.token[0] == "p") {
      // Needed only for the call: a "-zero" word gives the same kind as the plain one, and the
      // numbering is dropped.
      bool zeroBased = false;
      if (f.count >= 4 && f.token[1] == "aux" && f.token[2] == "sp")
        return queryKindOf(f.token[3], zeroBased);
      return QueryKind::NONE;
    }
    if (lf == std::string_view::npos)
      break;
    at = lf + 1;
  }
  return QueryKind::NONE;
}

} // namespace dimacs
