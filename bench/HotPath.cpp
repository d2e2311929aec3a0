// Micro-benchmarks of the import's hot path: one arc or coordinate line
// through treatLine, a file of arc lines through importGraph, number reading
// against the C functions, edge creation and the property stores. Work that
// grows the graph runs in batches on a fresh graph, so memory stays flat
// however many iterations the library picks.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <orvane/DataSet.h>
#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/LayoutProperty.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginProgress.h>
#include <orvane/StringProperty.h>

#include "ImportDIMACS.h"
#include <dimacs/Numbers.h>

namespace {

constexpr unsigned BATCH = 1 << 16;
constexpr unsigned NODES = 1 << 16;

// A graph with NODES nodes and an import object on it that has read "p sp".
struct Reader {
  std::unique_ptr<ovn::Graph> graph{ovn::newGraph()};
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context{graph.get(), nullptr, &progress};
  ImportDIMACS import{&context};
  Reader() {
    std::string error;
    if (!import.obtainProperties(error) ||
        !import.treatLine("p sp " + std::to_string(NODES) + " " + std::to_string(BATCH), false))
      std::abort();
  }
};

// Arc lines as the road files have them: ends spread over the nodes, weights
// of one to five digits.
std::vector<std::string> arcLines() {
  std::vector<std::string> lines;
  unsigned long long x = 88172645463325252ULL;
  for (unsigned k = 0; k < BATCH; ++k) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    unsigned s = unsigned(x % NODES) + 1, t = unsigned((x >> 20) % NODES) + 1;
    unsigned w = unsigned((x >> 40) % 20000) + 1;
    lines.push_back("a " + std::to_string(s) + " " + std::to_string(t) + " " + std::to_string(w));
  }
  return lines;
}

void TreatArcLine(benchmark::State& state) {
  const std::vector<std::string> lines = arcLines();
  for (auto _ : state) {
    state.PauseTiming();
    auto reader = std::make_unique<Reader>();
    state.ResumeTiming();
    for (const std::string& line : lines)
      benchmark::DoNotOptimize(reader->import.treatLine(line, false));
    state.PauseTiming();
    reader.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * BATCH);
}
BENCHMARK(TreatArcLine);

void TreatCoordinateLine(benchmark::State& state) {
  std::vector<std::string> lines;
  for (unsigned k = 1; k <= NODES; ++k)
    lines.push_back("v " + std::to_string(k) + " -" + std::to_string(73000000 + k * 37) + " " +
                    std::to_string(40000000 + k * 53));
  Reader reader; // coordinate lines overwrite: no growth
  for (auto _ : state)
    for (const std::string& line : lines)
      benchmark::DoNotOptimize(reader.import.treatLine(line, true));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * NODES);
}
BENCHMARK(TreatCoordinateLine);

// The same arc lines read from a file by importGraph: the block loop, which
// reads most lines without cutting them first. The file stays in the page cache.
void ImportArcFile(benchmark::State& state) {
  char path[] = "/tmp/orvane-bench-hotpath-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("cannot create a temporary file");
    return;
  }
  std::string text = "p sp " + std::to_string(NODES) + " " + std::to_string(BATCH) + "\n";
  for (const std::string& line : arcLines())
    text += line + "\n";
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  if (!written) {
    unlink(path);
    state.SkipWithError("cannot write the temporary file");
    return;
  }
  ovn::DataSet parameters;
  parameters.set<std::string>("file::filename", path);
  for (auto _ : state) {
    state.PauseTiming();
    auto graph = std::unique_ptr<ovn::Graph>(ovn::newGraph());
    ovn::SimplePluginProgress progress;
    ovn::AlgorithmContext context(graph.get(), &parameters, &progress);
    ImportDIMACS import(&context);
    state.ResumeTiming();
    if (!import.importGraph())
      state.SkipWithError(progress.getError().c_str());
    state.PauseTiming();
    graph.reset();
    state.ResumeTiming();
  }
  unlink(path);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * BATCH);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(ImportArcFile);

// The tokens of the number benchmarks: ids, weights and coordinates.
const std::vector<std::string>& numberTokens() {
  static const std::vector<std::string> tokens = [] {
    std::vector<std::string> t;
    for (unsigned k = 0; k < 4096; ++k) {
      t.push_back(std::to_string(k * 5851u % 23947347u + 1));
      t.push_back(std::to_string(k * 7u % 20000u + 1));
      t.push_back("-" + std::to_string(73000000u + k * 977u));
    }
    return t;
  }();
  return tokens;
}

template <typename Read> void readNumbers(benchmark::State& state, Read read) {
  const std::vector<std::string>& tokens = numberTokens();
  for (auto _ : state)
    for (const std::string& token : tokens)
      benchmark::DoNotOptimize(read(token));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(tokens.size()));
}

void ReadIntFast(benchmark::State& state) {
  readNumbers(state, [](const std::string& s) { return dimacs::readInteger(s).value; });
}
void ReadIntAtoi(benchmark::State& state) {
  readNumbers(state, [](const std::string& s) { return std::atoi(s.c_str()); });
}
void ReadDoubleFast(benchmark::State& state) {
  readNumbers(state, [](const std::string& s) { return dimacs::readDouble(s); });
}
void ReadDoubleAtof(benchmark::State& state) {
  readNumbers(state, [](const std::string& s) { return std::atof(s.c_str()); });
}
BENCHMARK(ReadIntFast);
BENCHMARK(ReadIntAtoi);
BENCHMARK(ReadDoubleFast);
BENCHMARK(ReadDoubleAtof);

void CreateEdge(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
    std::vector<ovn::node> nodes;
    graph->createNodes(NODES, nodes);
    graph->reserveEdgeSlots(BATCH);
    state.ResumeTiming();
    for (unsigned k = 0; k < BATCH; ++k)
      benchmark::DoNotOptimize(graph->createEdge(nodes[k % NODES], nodes[(k * 7) % NODES]));
    state.PauseTiming();
    graph.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * BATCH);
}
BENCHMARK(CreateEdge);

// A graph of NODES nodes and as many edges, for the property stores.
struct Filled {
  std::unique_ptr<ovn::Graph> graph{ovn::newGraph()};
  std::vector<ovn::node> nodes;
  std::vector<ovn::edge> edges;
  Filled() {
    graph->createNodes(NODES, nodes);
    for (unsigned k = 0; k < NODES; ++k)
      edges.push_back(graph->createEdge(nodes[k], nodes[(k + 1) % NODES]));
  }
};

void StoreEdgeWeight(benchmark::State& state) {
  Filled g;
  auto* weights = g.graph->getProperty<ovn::DoubleProperty>("weights");
  double w = 1;
  for (auto _ : state)
    for (ovn::edge e : g.edges)
      weights->setEdgeValue(e, w += 1);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * NODES);
}
BENCHMARK(StoreEdgeWeight);

void StoreNodePosition(benchmark::State& state) {
  Filled g;
  auto* layout = g.graph->getProperty<ovn::LayoutProperty>("viewLayout");
  ovn::Coord c;
  for (auto _ : state)
    for (ovn::node n : g.nodes) {
      c[0] += 1.0f;
      layout->setNodeValue(n, c);
    }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * NODES);
}
BENCHMARK(StoreNodePosition);

void StoreNodeLabel(benchmark::State& state) {
  Filled g;
  auto* labels = g.graph->getProperty<ovn::StringProperty>("viewLabel");
  const std::string label = "junction";
  for (auto _ : state)
    for (ovn::node n : g.nodes)
      labels->setNodeValue(n, label);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * NODES);
}
BENCHMARK(StoreNodeLabel);

} // namespace

BENCHMARK_MAIN();
