#include "Summary.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include <orvane/Graph.h>

#include "GraphValues.h"

namespace orvane::host {

GraphFigures computeFigures(const ovn::Graph& graph) {
  const GraphValues values(graph);
  GraphFigures f;
  f.nodes = graph.nodeCount();
  f.edges = graph.edgeCount();
  f.labelledNodes = values.labelledNodeCount();
  f.placedNodes = values.placedNodeCount();

  ovn::Iterator<ovn::edge>* edges = graph.allEdges();
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  double sum = 0;
  while (edges->hasNext()) {
    const double w = values.edgeWeight(edges->next());
    f.hasEdges = true;
    sum += w;
    if (w < lo)
      lo = w;
    if (w > hi)
      hi = w;
  }
  delete edges;
  if (f.hasEdges) {
    // Only NaN weights leave lo above hi.
    f.weightMin = lo <= hi ? lo : std::nan("");
    f.weightMax = lo <= hi ? hi : std::nan("");
    f.weightSum = sum;
  }

  ovn::Iterator<ovn::node>* nodes = graph.allNodes();
  while (nodes->hasNext()) {
    const ovn::Coord& c = values.position(nodes->next());
    for (int k = 0; k < 3; ++k) {
      if (!f.hasNodes || c[k] < f.boxMin[k])
        f.boxMin[k] = c[k];
      if (!f.hasNodes || c[k] > f.boxMax[k])
        f.boxMax[k] = c[k];
    }
    f.hasNodes = true;
  }
  delete nodes;
  return f;
}

std::uint64_t RunReport::bytes() const {
  return graphFile.bytes + (coordinatesFile ? coordinatesFile->bytes : 0);
}

double RunReport::megabytesPerSecond() const {
  return seconds > 0 ? static_cast<double>(bytes()) / 1e6 / seconds : 0.0;
}

namespace {

std::string number(double v, int precision = 10) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", precision, v);
  return text;
}

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string megabytes(std::uint64_t bytes) {
  return fixed(static_cast<double>(bytes) / 1e6, 1);
}

void fileLine(std::ostream& out, const char* title, const InputFile& file) {
  out << title << file.path << " (" << file.bytes << " bytes)\n";
}

nlohmann::json fileJson(const InputFile& file) {
  return {{"path", file.path}, {"bytes", file.bytes}};
}

} // namespace

void writeSummary(const RunReport& r, std::ostream& out) {
  const GraphFigures& f = r.figures;
  fileLine(out, "graph file        ", r.graphFile);
  if (r.coordinatesFile)
    fileLine(out, "coordinate file   ", *r.coordinatesFile);
  out << "nodes             " << f.nodes << '\n';
  out << "edges             " << f.edges << '\n';
  out << "labelled nodes    " << f.labelledNodes << '\n';
  if (f.hasEdges)
    out << "edge weights      min " << number(f.weightMin) << ", max " << number(f.weightMax)
        << ", sum " << number(f.weightSum, 15) << '\n';
  else
    out << "edge weights      none\n";
  if (f.hasNodes)
    out << "layout box        x " << number(f.boxMin[0]) << " .. " << number(f.boxMax[0]) << ", y "
        << number(f.boxMin[1]) << " .. " << number(f.boxMax[1]) << ", z " << number(f.boxMin[2])
        << " .. " << number(f.boxMax[2]) << " (" << f.placedNodes << " nodes placed)\n";
  else
    out << "layout box        none\n";
  out << "warnings          " << r.warnings << '\n';
  out << "elapsed           " << fixed(r.seconds, 3) << " s, " << fixed(r.megabytesPerSecond(), 1)
      << " MB/s\n";
  out << "peak memory       " << megabytes(r.peakMemoryBytes) << " MB\n";
  if (r.picture)
    out << "picture           " << r.picture->path << " (" << r.picture->width << 'x'
        << r.picture->height << ")\n";
}

nlohmann::json reportJson(const RunReport& r) {
  const GraphFigures& f = r.figures;
  nlohmann::json j;
  j["ok"] = r.ok;
  j["error"] = r.ok ? nlohmann::json(nullptr) : nlohmann::json(r.error);
  j["plugin"] = r.plugin;
  j["graph_file"] = fileJson(r.graphFile);
  j["coordinate_file"] = r.coordinatesFile ? fileJson(*r.coordinatesFile) : nlohmann::json(nullptr);
  j["nodes"] = f.nodes;
  j["edges"] = f.edges;
  j["labelled_nodes"] = f.labelledNodes;
  j["placed_nodes"] = f.placedNodes;
  j["warnings"] = r.warnings;
  // NaN has no JSON form: the library writes null for it.
  j["weights"] =
      f.hasEdges ? nlohmann::json{{"min", f.weightMin}, {"max", f.weightMax}, {"sum", f.weightSum}}
                 : nlohmann::json(nullptr);
  j["bounding_box"] = f.hasNodes ? nlohmann::json{{"min", {f.boxMin[0], f.boxMin[1], f.boxMin[2]}},
                                                  {"max", {f.boxMax[0], f.boxMax[1], f.boxMax[2]}}}
                                 : nlohmann::json(nullptr);
  j["seconds"] = r.seconds;
  j["bytes"] = r.bytes();
  j["mb_per_second"] = r.megabytesPerSecond();
  j["peak_memory_bytes"] = r.peakMemoryBytes;
  j["picture"] = r.picture ? nlohmann::json{{"path", r.picture->path},
                                            {"width", r.picture->width},
                                            {"height", r.picture->height}}
                           : nlohmann::json(nullptr);
  return j;
}

std::uint64_t peakMemoryBytes() {
  struct rusage usage;
  if (::getrusage(RUSAGE_SELF, &usage) != 0)
    return 0;
  // Linux reports kilobytes.
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

} // namespace orvane::host
