// Prints how road-like a DIMACS network is:
//   orvane-road-stats FILE.gr FILE.co
#include <cstdio>
#include <exception>

#include "RoadMeasures.h"

// The exit status tells a script what happened: 2 for a wrong number of arguments, 1 when
// measureRoads throws, 0 when all figures were printed. Usage and errors go to standard error, so
// standard output holds figures alone.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvane-road-stats FILE.gr FILE.co\n");
    return 2;
  }
  try {
    const orvane::test::RoadMeasures m = orvane::test::measureRoads(argv[1], argv[2]);
    // printf converts nothing by itself, so the casts give %llu the exact type it needs.
    std::printf("nodes                    %llu (%llu placed)\n", (unsigned long long)m.nodes,
                (unsigned long long)m.placed);
    std::printf("arcs                     %llu (declared %llu)\n", (unsigned long long)m.arcs,
                (unsigned long long)m.declaredArcs);
    std::printf("mean out-degree          %.3f\n", m.meanOutDegree);
    // A share from 0 to 1, shown as percent: 0.987 prints as 98.70.
    std::printf("largest strong component %.2f %%\n", 100 * m.largestStrong);
    std::printf("density variation 64x64  %.3f (%.1f %% empty cells)\n", m.densityVariation,
                100 * m.emptyCells);
    std::printf("weight ~ length Pearson  %.4f\n", m.weightLength);
    std::printf("id gap median            %.0f consecutive, %.0f half the ids apart\n",
                m.consecutiveGap, m.randomGap);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane-road-stats: %s\n", e.what());
    return 1;
  }
  return 0;
}
