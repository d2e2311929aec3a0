#ifndef ORVANE_FUZZ_FUZZREADER_H
#define ORVANE_FUZZ_FUZZREADER_H

// What the reader targets share: sinks that check what they are handed (one
// a grammar), and the run of a byte source to its end with the invariants
// checked after it.

#include <cstdint>
#include <string>
#include <string_view>

#include <dimacs/ByteSource.h>
#include <dimacs/ProblemGrammar.h>
#include <dimacs/Reader.h>

#include "FuzzCheck.h"

namespace fuzz {

// Counts the records and checks every index against the node table.
struct CheckingSink {
  const dimacs::State* state = nullptr;
  std::uint64_t records = 0;
  void problem(std::uint32_t nodes, std::int64_t) {
    FUZZ_CHECK(nodes <= 2147483647u, "node count beyond int");
    ++records;
  }
  void arc(std::uint32_t s, std::uint32_t t, bool, double) {
    FUZZ_CHECK(s < state->idLimit && t < state->idLimit, "arc end outside the node table");
    ++records;
  }
  void node(std::uint32_t i, double, bool hasLabel, std::string_view label) {
    FUZZ_CHECK(i < state->idLimit, "node line outside the node table");
    FUZZ_CHECK(hasLabel || label.empty(), "label without the flag");
    FUZZ_CHECK(label.find(' ') == std::string_view::npos, "label holds a blank");
    ++records;
  }
  void coordinate(std::uint32_t i, double, double) {
    FUZZ_CHECK(i < state->idLimit, "coordinate line outside the node table");
    ++records;
  }
  void unknown(std::string_view token, std::string_view line, std::uint64_t) {
    FUZZ_CHECK(!token.empty() && line.find(token) != std::string_view::npos,
               "unknown token not in its line");
    ++records;
  }
};

// Reads source to its end as a graph file (coordinates false) or a
// coordinate file after a problem line of 8 nodes; checks what must hold
// whatever the bytes. Answers whether the whole input was accepted.
inline bool readAll(dimacs::ByteSource& source, bool coordinates) {
  dimacs::State state;
  state.coordinates = coordinates;
  if (coordinates) {
    state.graphHasNodes = true;
    state.idLimit = 8;
  }
  CheckingSink sink;
  sink.state = &state;
  dimacs::Rejection rejection;
  const bool ok = dimacs::parse(source, state, sink, rejection);
  const dimacs::Counts& c = state.counts;
  const std::uint64_t counted =
      c.problemLines + c.arcs + c.nodeLines + c.coordinateLines + c.unknown;
  FUZZ_CHECK(counted == sink.records, "counts and records disagree");
  FUZZ_CHECK(counted + c.comments + c.blank <= state.line, "more records than lines");
  if (ok) {
    FUZZ_CHECK(rejection.reason.empty() && !source.failed(), "accepted with a reason");
  } else {
    FUZZ_CHECK(!rejection.reason.empty(), "rejected without a reason");
    FUZZ_CHECK(rejection.line >= 1 && rejection.line <= state.line + 1,
               "rejected line beyond the lines read");
    FUZZ_CHECK(rejection.reason.find('\n') == std::string::npos, "reason of several lines");
  }
  return ok;
}

// The same for the other problem kinds: every index in the node table, values
// exactly for the kinds that have them, two different terminals.
struct KindCheckingSink {
  const dimacs::State* state = nullptr;
  std::uint64_t records = 0;
  void problem(dimacs::ProblemKind kind, std::uint32_t nodes, std::int64_t arcs) {
    FUZZ_CHECK(kind != dimacs::ProblemKind::NONE, "a problem line without a kind");
    FUZZ_CHECK(nodes <= 2147483647u && arcs >= 0, "node or arc count out of range");
    ++records;
  }
  void arc(std::uint32_t s, std::uint32_t t, const double* values) {
    const auto kind = static_cast<dimacs::ProblemKind>(state->kind);
    FUZZ_CHECK(s < state->idLimit && t < state->idLimit, "arc end outside the node table");
    FUZZ_CHECK((values == nullptr) == (dimacs::arcValueCount(kind) == 0),
               "arc values for a kind without them, or none for a kind with them");
    ++records;
  }
  void terminal(std::uint32_t i, bool isSource) {
    FUZZ_CHECK(static_cast<dimacs::ProblemKind>(state->kind) == dimacs::ProblemKind::MAX,
               "a terminal outside a max-flow file");
    FUZZ_CHECK(i < state->idLimit, "terminal outside the node table");
    FUZZ_CHECK((isSource ? state->flowSource : state->flowSink) == i, "terminal not in the state");
    FUZZ_CHECK(state->flowSource != state->flowSink, "the source is the sink");
    ++records;
  }
  void supply(std::uint32_t i, double) { node(i, dimacs::ProblemKind::MIN); }
  void firstSide(std::uint32_t i) { node(i, dimacs::ProblemKind::ASN); }
  void nodeWeight(std::uint32_t i, double) {
    const auto kind = static_cast<dimacs::ProblemKind>(state->kind);
    node(i, kind == dimacs::ProblemKind::COL ? kind : dimacs::ProblemKind::EDGE);
  }
  void node(std::uint32_t i, dimacs::ProblemKind kind) {
    FUZZ_CHECK(static_cast<dimacs::ProblemKind>(state->kind) == kind,
               "a node record of another kind");
    FUZZ_CHECK(i < state->idLimit, "node line outside the node table");
    ++records;
  }
  void unknown(std::string_view token, std::string_view line, std::uint64_t) {
    FUZZ_CHECK(!token.empty() && line.find(token) != std::string_view::npos,
               "unknown token not in its line");
    ++records;
  }
};

// Reads source to its end as a file of the other problem kinds, with the
// checks of readAll. Answers whether the whole input was accepted.
inline bool readAllKinds(dimacs::ByteSource& source) {
  dimacs::State state;
  KindCheckingSink sink;
  sink.state = &state;
  const dimacs::ParseResult r = dimacs::parseSource(dimacs::ProblemGrammar(), source, state, sink,
                                                    [](std::uint64_t, std::uint64_t) {});
  const dimacs::Counts& c = state.counts;
  const std::uint64_t counted = c.problemLines + c.arcs + c.nodeLines + c.unknown;
  FUZZ_CHECK(counted == sink.records, "counts and records disagree");
  FUZZ_CHECK(counted + c.comments + c.blank <= state.line, "more records than lines");
  FUZZ_CHECK(c.coordinateLines == 0, "coordinates counted in a problem file");
  if (r.ok) {
    FUZZ_CHECK(r.rejection.reason.empty() && !source.failed(), "accepted with a reason");
  } else {
    FUZZ_CHECK(!r.rejection.reason.empty(), "rejected without a reason");
    FUZZ_CHECK(r.rejection.line >= 1 && r.rejection.line <= state.line + 1,
               "rejected line beyond the lines read");
    FUZZ_CHECK(r.rejection.reason.find('\n') == std::string::npos, "reason of several lines");
  }
  return r.ok;
}

} // namespace fuzz

#endif
