#ifndef ORVANE_IMPORT_KINDFIGURES_H
#define ORVANE_IMPORT_KINDFIGURES_H

// The values of the problem files other than shortest path, as the summary,
// the JSON and the check show them: read from the graph's double properties
// ("capacity", "lowerBound", "cost" on the edges, "supply", "weights" on the
// nodes) and from the report's problem kind, terminals and first side.

#include <cstdint>
#include <optional>
#include <string>

#include <dimacs/ImportReport.h>
#include <nlohmann/json.hpp>

namespace ovn {
class Graph;
}

namespace orvane::host {

/// The words of a kind for a person: "max-flow", "min-cost flow", ...
std::string kindTitle(const std::string& kind);

/// One value over the edges or the nodes. A NaN value is left out of min and
/// max (not of the sum) and counted in negative, as a value that is not a
/// number cannot stand for a capacity or a bound either.
struct ValueFigures {
  std::uint64_t count = 0;    ///< values looked at
  std::uint64_t nonZero = 0;  ///< of them, those other than zero (NaN included)
  std::uint64_t negative = 0; ///< below zero or NaN
  double min = 0, max = 0, sum = 0;
};

/// What the values of one kind's graph come to. A value whose property the
/// graph lacks is empty.
struct KindFigures {
  std::string kind; ///< "max", "min", "asn", "edge" or "col"
  std::optional<ValueFigures> capacities, lowerBounds, costs; ///< over the edges
  std::optional<ValueFigures> supplies, nodeWeights;          ///< over the nodes
  std::uint64_t lowerAboveCapacity = 0; ///< arcs whose lower bound exceeds the capacity
  /// Of the supplies: the positive ones summed, and the negative ones negated.
  double supplyTotal = 0, demandTotal = 0;
  std::optional<unsigned long long> source, sink; ///< as the file's node ids (1..n; max)
  std::optional<std::uint64_t> firstSide;         ///< nodes of the first side (asn)
  /// Of an assignment, arcs that do not go from the first side to the other.
  std::uint64_t crossingWrongWay = 0;
  /// Undirected degrees of an edge or coloring graph (a self-loop counts twice).
  std::uint64_t degreeMin = 0, degreeMax = 0;
  double degreeMean = 0;

  std::string title() const { return kindTitle(kind); }
  /// Whether its records are undirected edges (edge, col) rather than arcs.
  bool undirected() const;
  /// Whether its records carry the value of that property (kinds' table).
  bool carries(const char* property) const;
};

/// The kind's figures of an imported graph; empty for a shortest-path import
/// (the report names no kind). A root graph is read on up to threads threads,
/// with the same figures for any number (sums add blocks of 2^20 in order).
std::optional<KindFigures> computeKindFigures(const ovn::Graph& graph,
                                              const dimacs::ReadRecords& read,
                                              unsigned int threads = 1);

/// The "problem" object of the JSON report.
nlohmann::json kindJson(const KindFigures& kind);

/// "min 1, max 9, sum 40": the figures of a value as the summary shows them,
/// "none" without values.
std::string valueText(const std::optional<ValueFigures>& v);

/// How a min-cost flow file's supplies balance: "exact" when their sum is 0;
/// "within rounding" when it is no more than SUPPLY_TOLERANCE of the supply
/// (fractions such as 0.1 + 0.2 - 0.3 do not sum to 0 as doubles); else "".
const char* supplyBalance(const KindFigures& k);
constexpr double SUPPLY_TOLERANCE = 1e-9;

} // namespace orvane::host

#endif
