// Reads a DIMACS max-flow file with LEMON's readDimacsMax into a SmartDigraph
// with an int capacity map, the library reader the import of max-flow files is
// compared against. Prints the counts, the sum of the capacities and the
// terminals' ids, so that the readers of the comparison can be checked to have
// read the same numbers.
#include <lemon/dimacs.h>
#include <lemon/smart_graph.h>

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s GRAPH.max\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
    return 1;
  }
  lemon::SmartDigraph g;
  lemon::SmartDigraph::ArcMap<int> capacity(g);
  lemon::SmartDigraph::Node source, sink;
  try {
    lemon::readDimacsMax(in, g, capacity, source, sink);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], e.what());
    return 1;
  }
  long long sum = 0;
  for (lemon::SmartDigraph::ArcIt a(g); a != lemon::INVALID; ++a)
    sum += capacity[a];
  // Ids as in the file; 0 for a terminal the file does not name.
  auto id = [&](lemon::SmartDigraph::Node v) { return v == lemon::INVALID ? 0 : g.id(v) + 1; };
  std::printf("nodes %d arcs %d capacity-sum %lld source %d sink %d\n", lemon::countNodes(g),
              lemon::countArcs(g), sum, id(source), id(sink));
  return 0;
}
