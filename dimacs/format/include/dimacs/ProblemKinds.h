#ifndef DIMACS_PROBLEMKINDS_H
#define DIMACS_PROBLEMKINDS_H

// The problem kinds other than shortest path, in one table: the word of the
// problem line, the letters and fields of the records, the values an arc and
// a node line carry and the names they are known by. The grammar, the import
// and the export of these files, the host's figures, the Python module, the
// fuzzers and the benchmarks all read their facts here.

#include <cstddef>
#include <string_view>

namespace dimacs {

/// The kind a problem line names; NONE before one is read.
enum class ProblemKind : unsigned char { NONE, MAX, MIN, ASN, EDGE, COL };

/// One value a record carries: the double property it fills, its words in
/// messages, and its short key (the check lines of the benchmarks, the
/// Python module's arrays).
struct ProblemValue {
  const char* property;
  const char* word;
  const char* key;
};

/// Values an arc line of a kind carries, at most.
constexpr unsigned MAX_ARC_VALUES = 3;

/// What the files of one kind hold.
struct ProblemKindInfo {
  ProblemKind kind;
  const char* word;        ///< on the problem line ("max")
  const char* extension;   ///< the usual file suffix, without the dot
  const char* title;       ///< for a person ("max-flow")
  const char* file;        ///< how messages call such a file ("a max-flow file")
  const char* description; ///< what such a file states ("maximum-flow problem")
  char arcLetter;          ///< 'a' (arcs) or 'e' (undirected edges, stored once as U->V)
  unsigned arcValueCount;
  ProblemValue arcValues[MAX_ARC_VALUES]; ///< in line order
  /// Fields of an n line, its letter included: "n ID s", "n ID SUPPLY", "n ID", "n ID W".
  unsigned nodeFields;
  /// The value of its n lines as a node property; empty (null) where the n
  /// lines say something else (the terminals, the first side).
  ProblemValue nodeValue;

  bool undirected() const { return arcLetter == 'e'; }
  /// Fields of an arc line, its letter included.
  unsigned arcFields() const { return 3 + arcValueCount; }
};

/// The kinds, in the order of the enum (NONE left out).
inline constexpr ProblemKindInfo PROBLEM_KINDS[] = {
    {ProblemKind::MAX,
     "max",
     "max",
     "max-flow",
     "a max-flow file",
     "maximum-flow problem",
     'a',
     1,
     {{"capacity", "capacity", "capacity"}, {}, {}},
     3,
     {}},
    {ProblemKind::MIN,
     "min",
     "min",
     "min-cost flow",
     "a min-cost flow file",
     "minimum-cost flow problem",
     'a',
     3,
     {{"lowerBound", "lower bound", "lower"},
      {"capacity", "capacity", "capacity"},
      {"cost", "cost", "cost"}},
     3,
     {"supply", "supply", "supply"}},
    {ProblemKind::ASN,
     "asn",
     "asn",
     "assignment",
     "an assignment file",
     "assignment problem",
     'a',
     1,
     {{"cost", "cost", "cost"}, {}, {}},
     2,
     {}},
    {ProblemKind::EDGE,
     "edge",
     "col",
     "undirected graph",
     "an edge file",
     "undirected graph",
     'e',
     0,
     {{}, {}, {}},
     3,
     {"weights", "weight", "weight"}},
    {ProblemKind::COL,
     "col",
     "col",
     "coloring",
     "a coloring file",
     "graph coloring problem",
     'e',
     0,
     {{}, {}, {}},
     3,
     {"weights", "weight", "weight"}},
};

/// The entry of kind; kind must not be NONE.
constexpr const ProblemKindInfo& problemKindInfo(ProblemKind kind) {
  return PROBLEM_KINDS[static_cast<unsigned>(kind) - 1];
}

/// How many values an arc line of kind carries (none for NONE).
constexpr unsigned arcValueCount(ProblemKind kind) {
  return kind == ProblemKind::NONE ? 0 : problemKindInfo(kind).arcValueCount;
}

/// The kind whose word is exactly word; null for any other.
const ProblemKindInfo* problemKindNamed(std::string_view word);

/// The names of every property a kind fills, each once: "capacity",
/// "lowerBound", "cost", "supply", "weights".
inline constexpr const char* PROBLEM_PROPERTY_NAMES[] = {"capacity", "lowerBound", "cost", "supply",
                                                         "weights"};

/// The kinds' words for a message: "max, min, asn, edge or col".
const char* problemKindChoices();

} // namespace dimacs

#endif
