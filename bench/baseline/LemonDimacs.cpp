// Reads a DIMACS shortest-path graph file with LEMON's readDimacsSp into a
// SmartDigraph with an arc length map: the library reader the import is
// compared against. Prints the counts and the sum of the lengths, so that the
// programs of the comparison can be checked to have read the same numbers.
#include <lemon/dimacs.h>
#include <lemon/smart_graph.h>

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s GRAPH.gr\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  lemon::SmartDigraph g;
  lemon::SmartDigraph::ArcMap<int> length(g);
  lemon::SmartDigraph::Node source;
  try {
    lemon::readDimacsSp(in, g, length, source);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], e.what());
    return 1;
  }
  long long sum = 0;
  for (lemon::SmartDigraph::ArcIt a(g); a != lemon::INVALID; ++a)
    sum += length[a];
  std::printf("nodes %d arcs %d weight-sum %lld\n", lemon::countNodes(g), lemon::countArcs(g), sum);
  return 0;
}
