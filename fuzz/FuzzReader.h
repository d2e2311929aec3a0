#ifndef ORVANE_FUZZ_FUZZREADER_H
#define ORVANE_FUZZ_FUZZREADER_H

// What the reader targets share: a sink that checks what it is handed, and
// the run of a byte source to its end with the invariants checked after it.

#include <cstdint>
#include <string>
#include <string_view>

#include <dimacs/ByteSource.h>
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

} // namespace fuzz

#endif
