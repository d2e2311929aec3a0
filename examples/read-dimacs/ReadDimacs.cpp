// Reads a DIMACS shortest-path graph file, and optionally its coordinate
// file, into plain arrays of its own with the reader library alone, then
// prints what it holds. Files may be compressed; "-" is standard input.
//
//   read-dimacs GRAPH.gr [COORDS.co]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <dimacs/ByteSource.h>
#include <dimacs/Reader.h>

namespace {

// The program's own graph: arcs as parallel arrays, positions by node.
struct RoadGraph {
  std::uint32_t nodes = 0;
  std::vector<std::uint32_t> tails, heads;
  std::vector<double> lengths;
  std::vector<double> x, y;
  std::vector<bool> placed;
};

// The sink the reader hands its records to; indices are 0-based and checked.
struct Filler {
  RoadGraph& g;
  void problem(std::uint32_t nodes, std::int64_t arcsDeclared) {
    g.nodes = nodes;
    g.x.assign(nodes, 0.0);
    g.y.assign(nodes, 0.0);
    g.placed.assign(nodes, false);
    // The count is only a hint; a false one costs no more than a bounded reservation.
    if (arcsDeclared > 0)
      g.tails.reserve(static_cast<std::size_t>(std::min<std::int64_t>(arcsDeclared, 1 << 24)));
  }
  void arc(std::uint32_t source, std::uint32_t target, bool hasWeight, double weight) {
    g.tails.push_back(source);
    g.heads.push_back(target);
    g.lengths.push_back(hasWeight ? weight : 1.0);
  }
  void node(std::uint32_t, double, bool, std::string_view) {}
  void coordinate(std::uint32_t index, double x, double y) {
    g.x[index] = x;
    g.y[index] = y;
    g.placed[index] = true;
  }
  void unknown(std::string_view token, std::string_view, std::uint64_t) {
    std::fprintf(stderr, "skipped a line of unknown kind '%.*s'\n", static_cast<int>(token.size()),
                 token.data());
  }
};

// Reads one file into g; prints "FILE:LINE: reason" and answers false on failure.
bool readInto(const std::string& path, bool coordinates, dimacs::State& state, RoadGraph& g) {
  dimacs::ByteSource source;
  if (!source.open(path)) {
    std::fprintf(stderr, "%s\n", source.error().c_str());
    return false;
  }
  state.coordinates = coordinates;
  state.line = 0;
  Filler sink{g};
  dimacs::Rejection rejection;
  if (dimacs::parse(source, state, sink, rejection))
    return true;
  std::fprintf(stderr, "%s:%llu: %s\n", source.name().c_str(),
               static_cast<unsigned long long>(rejection.line), rejection.reason.c_str());
  return false;
}

} // namespace

int main(int argc, char** argv) {
  const char usage[] = "usage: read-dimacs GRAPH.gr [COORDS.co]\n"
                       "  reads a DIMACS graph file (and its coordinates; - is standard input,\n"
                       "  compressed files are read too) and prints the node and arc counts,\n"
                       "  the total arc length and the box of the placed nodes\n";
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("read-dimacs 1.1");
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "read-dimacs: expected a graph file and an optional coordinate file\n%s",
                 usage);
    return 2;
  }
  RoadGraph g;
  dimacs::State state;
  if (!readInto(argv[1], false, state, g) || (argc == 3 && !readInto(argv[2], true, state, g)))
    return 1;
  double total = 0;
  for (double length : g.lengths)
    total += length;
  std::printf("nodes %u\narcs %zu\ntotal length %.17g\n", g.nodes, g.tails.size(), total);
  if (argc == 3) {
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    std::size_t placed = 0;
    for (std::uint32_t k = 0; k < g.nodes; ++k) {
      if (!g.placed[k])
        continue;
      ++placed;
      minX = std::min(minX, g.x[k]);
      maxX = std::max(maxX, g.x[k]);
      minY = std::min(minY, g.y[k]);
      maxY = std::max(maxY, g.y[k]);
    }
    std::printf("placed %zu\n", placed);
    if (placed > 0)
      std::printf("box %.17g %.17g %.17g %.17g\n", minX, minY, maxX, maxY);
  }
  return 0;
}
