// orvane-bench-import: one whole import as the framework runs it. Loads the
// plug-in folder through the registry, creates the graph and the parameter
// set, runs importGraph on a graph file and its coordinate file (or, with
// --plugin, a file of another kind), and prints the wall time, the throughput
// and the process's peak memory.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <orvane/DataSet.h>
#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/ImportModule.h>
#include <orvane/LayoutProperty.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginLister.h>
#include <orvane/PluginLoader.h>
#include <orvane/PluginProgress.h>

#include <dimacs/ImportReport.h>
#include <dimacs/ProblemKinds.h>

#include "PluginDir.h"

namespace {

const char* const DEFAULT_PLUGIN = "DIMACS (.gr .co)";

void usage(std::FILE* to) {
  std::fprintf(to, "usage: orvane-bench-import [--plugin-dir DIR] [--plugin NAME] [--check]\n"
                   "                           GRAPH.gr [COORDS.co]\n"
                   "  -h, --help        show this help and exit\n"
                   "  --version         show the version and exit\n"
                   "  --plugin-dir DIR  plug-in folder (default: ../lib/orvane/plugins next to\n"
                   "                    this program)\n"
                   "  --plugin NAME     the import to run (default: DIMACS (.gr .co))\n"
                   "  --check           also print the sums of the imported values (weights and\n"
                   "                    coordinates, or a flow problem's), to compare with the\n"
                   "                    other readers of the comparison\n");
}

std::uint64_t fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

double peakMegabytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The sum of a double property over the edges.
double edgeSum(ovn::Graph* graph, ovn::DoubleProperty* values) {
  double sum = 0;
  std::unique_ptr<ovn::Iterator<ovn::edge>> edges(graph->allEdges());
  while (edges->hasNext())
    sum += values->getEdgeValue(edges->next());
  return sum;
}

// Sums over the imported values, in the form the baselines print.
void printCheck(ovn::Graph* graph) {
  auto* weights = graph->getProperty<ovn::DoubleProperty>("weights");
  auto* layout = graph->getProperty<ovn::LayoutProperty>("viewLayout");
  double xSum = 0;
  std::unique_ptr<ovn::Iterator<ovn::node>> nodes(graph->allNodes());
  while (nodes->hasNext())
    xSum += double(layout->getNodeValue(nodes->next())[0]);
  std::printf("arcs %u weight-sum %.0f nodes %u x-sum %.6g\n", graph->edgeCount(),
              edgeSum(graph, weights), graph->nodeCount(), xSum);
}

// The same for a flow problem: the sums of the values its kind has, and the
// terminals of a max-flow file.
void printProblemCheck(ovn::Graph* graph, const ovn::DataSet& parameters) {
  std::printf("nodes %u arcs %u", graph->nodeCount(), graph->edgeCount());
  // The report names graph nodes, 0-based; the file's ids are 1-based (0: none).
  const dimacs::ReadRecords report = dimacs::loadReport(parameters);
  const dimacs::ProblemKindInfo* kind = dimacs::problemKindNamed(report.problemKind.value_or(""));
  for (unsigned k = 0; kind != nullptr && k < kind->arcValueCount; ++k) {
    const dimacs::ProblemValue& value = kind->arcValues[k];
    if (graph->hasProperty(value.property))
      std::printf(" %s-sum %.0f", value.key,
                  edgeSum(graph, graph->getProperty<ovn::DoubleProperty>(value.property)));
  }
  if (graph->hasProperty("supply")) {
    auto* supply = graph->getProperty<ovn::DoubleProperty>("supply");
    double sum = 0, positive = 0;
    std::unique_ptr<ovn::Iterator<ovn::node>> nodes(graph->allNodes());
    while (nodes->hasNext()) {
      double v = supply->getNodeValue(nodes->next());
      sum += v;
      positive += v > 0 ? v : 0;
    }
    std::printf(" supply-sum %.0f positive-supply-sum %.0f", sum, positive);
  }
  if (report.problemKind.value_or("") == "max")
    std::printf(" source %llu sink %llu", report.sourceNode ? *report.sourceNode + 1 : 0,
                report.sinkNode ? *report.sinkNode + 1 : 0);
  std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
  std::string pluginDir = orvane::host::defaultPluginDir(argv[0]);
  std::vector<std::string> files;
  std::string pluginName = DEFAULT_PLUGIN;
  bool check = false;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    } else if (a == "--version") {
      std::printf("orvane-bench-import %s\n", ORVANE_BENCH_VERSION);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    } else if (a == "--plugin-dir") {
      if (k + 1 >= argc) {
        std::fprintf(stderr, "orvane-bench-import: --plugin-dir needs a folder\n");
        return 2;
      }
      pluginDir = argv[++k];
    } else if (a == "--plugin") {
      if (k + 1 >= argc) {
        std::fprintf(stderr, "orvane-bench-import: --plugin needs a name\n");
        return 2;
      }
      pluginName = argv[++k];
    } else if (a == "--check") {
      check = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "orvane-bench-import: unknown option %s\n", a.c_str());
      usage(stderr);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty() || files.size() > 2) {
    usage(stderr);
    return 2;
  }

  auto start = std::chrono::steady_clock::now();
  std::vector<ovn::PluginLoadError> errors;
  if (!ovn::PluginLibraryLoader::loadPlugins(pluginDir, errors) ||
      !ovn::PluginLister::pluginExists(pluginName)) {
    std::fprintf(stderr, "orvane-bench-import: no plug-in \"%s\" in %s\n", pluginName.c_str(),
                 pluginDir.c_str());
    for (const ovn::PluginLoadError& e : errors)
      std::fprintf(stderr, "  %s: %s\n", e.file.c_str(), e.message.c_str());
    return 2;
  }
  auto loaded = std::chrono::steady_clock::now();

  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  ovn::DataSet parameters;
  parameters.set<std::string>("file::filename", files[0]);
  if (files.size() == 2)
    parameters.set<std::string>("file::coordinates", files[1]);
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(graph.get(), &parameters, &progress);
  std::unique_ptr<ovn::Plugin> plugin(ovn::PluginLister::getPluginObject(pluginName, &context));
  auto* import = dynamic_cast<ovn::ImportModule*>(plugin.get());
  if (import == nullptr) {
    std::fprintf(stderr, "orvane-bench-import: \"%s\" is not an import\n", pluginName.c_str());
    return 2;
  }

  auto begin = std::chrono::steady_clock::now();
  bool ok = import->importGraph();
  auto end = std::chrono::steady_clock::now();
  if (!ok) {
    std::fprintf(stderr, "orvane-bench-import: import failed: %s\n", progress.getError().c_str());
    return 1;
  }

  std::uint64_t bytes = 0;
  for (const std::string& f : files)
    bytes += fileSize(f);
  double seconds = std::chrono::duration<double>(end - begin).count();
  double loadSeconds = std::chrono::duration<double>(loaded - start).count();
  std::printf("import %s%s%s: %u nodes, %u edges, %.1f MB in %.3f s, %.1f MB/s, peak RSS %.1f MB "
              "(plug-in load %.3f s)\n",
              files[0].c_str(), files.size() == 2 ? " + " : "",
              files.size() == 2 ? files[1].c_str() : "", graph->nodeCount(), graph->edgeCount(),
              double(bytes) / 1e6, seconds, seconds > 0 ? double(bytes) / 1e6 / seconds : 0.0,
              peakMegabytes(), loadSeconds);
  if (check && pluginName == DEFAULT_PLUGIN)
    printCheck(graph.get());
  else if (check)
    printProblemCheck(graph.get(), parameters);
  plugin.reset();
  graph.reset();
  return 0;
}
