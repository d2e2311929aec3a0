#ifndef ORVANE_TESTS_GENERATOR_ROADMEASURES_H
#define ORVANE_TESTS_GENERATOR_ROADMEASURES_H

#include <cstdint>
#include <string>

namespace orvane::test {

/// What makes a network look and measure like a road network, read back from
/// its DIMACS files.
struct RoadMeasures {
  std::uint64_t nodes = 0; ///< from the problem line
  std::uint64_t arcs = 0;  ///< arc lines read
  std::uint64_t declaredArcs = 0;
  std::uint64_t placed = 0;    ///< nodes with a coordinate line
  double meanOutDegree = 0;    ///< arcs per node
  double largestStrong = 0;    ///< share of the nodes in the largest strongly connected component
  double densityVariation = 0; ///< coefficient of variation of the nodes per cell of a 64 x 64 grid
  double emptyCells = 0;       ///< share of those cells without a node
  double weightLength = 0;     ///< Pearson r of the arc weight against the straight-line length
  bool spatialIds = false;     ///< consecutive ids lie much closer than random pairs
  double consecutiveGap = 0;   ///< median distance between nodes k and k + 1
  double randomGap = 0;        ///< median distance between nodes k and a far id
};

/// Reads graph and coordinates (throws std::runtime_error naming the file on a
/// line it cannot read) and measures them. The grid spans the box of the placed
/// nodes; every arc end must be placed for the weights to be measured.
RoadMeasures measureRoads(const std::string& graphFile, const std::string& coordinateFile);

} // namespace orvane::test

#endif
