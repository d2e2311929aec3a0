// The compressed-row exports (.sg, .wsg, .graph) loaded as a host loads them,
// with "export::chunk_bytes" set: the lists gathered a chunk of nodes at a
// time give the same file for any budget and thread count, whether the arcs
// come grouped by source or in another order; and a refusal names the same
// arc whatever the chunks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <orvane/PluginHeaders.h>

#include <orvane/DoubleProperty.h>

#include <orvane/PluginLoader.h>

#include "LoadPlugins.h"

namespace {

struct Arc {
  unsigned from, to; // 0-based
  double weight;
};

// Nodes over several blocks of 4096, each with arcs to near and random
// nodes, some pairs both ways, some self-loops and parallel arcs (the second
// of a pair heavier, so that first and last keep different weights).
std::vector<Arc> makeArcs(unsigned n) {
  std::mt19937 random(11);
  std::vector<Arc> arcs;
  for (unsigned u = 0; u < n; ++u) {
    for (const unsigned v : {u + 1, u + 37, static_cast<unsigned>(random() % n)})
      if (v < n && v != u)
        arcs.push_back({u, v, static_cast<double>(1 + random() % 9)});
    if (u % 3 == 0 && u > 0)
      arcs.push_back({u, u - 1, 5});
    if (u % 97 == 0)
      arcs.push_back({u, u, 1});
    if (u % 89 == 0 && u + 1 < n)
      arcs.push_back({u, u + 1, 12});
    // A node with more than 255 arcs into it.
    if (u % 7 == 0 && u != 4100)
      arcs.push_back({u, 4100, 3});
  }
  return arcs;
}

struct ExportRun {
  const char* format; // the export's name
  const char* kind;   // "dimacs::problem_kind", or null for a shortest-path graph
  bool reversed;      // the arcs listed last first: not grouped by source
  std::optional<unsigned> chunkBytes;
  unsigned threads;
  std::vector<std::pair<const char*, std::string>> options;
};

struct Written {
  bool ok = false;
  std::string bytes, error;
};

class ChunkedLists : public testing::Test {
protected:
  static void SetUpTestSuite() {
    loadError =
        orvane::test::loadPlugins(ORVANE_PLUGIN_DIR, {"libExportGAP.so", "libExportMETIS.so"});
  }
  void SetUp() override { ASSERT_TRUE(loadError.empty()) << loadError; }
  static std::string loadError;

  static Written write(const std::vector<Arc>& arcs, unsigned n, const ExportRun& run) {
    std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
    std::vector<ovn::node> nodes;
    graph->createNodes(n, nodes);
    auto* weights =
        run.kind == nullptr ? graph->getProperty<ovn::DoubleProperty>("weights") : nullptr;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
      const Arc& a = arcs[run.reversed ? arcs.size() - 1 - i : i];
      const ovn::edge e = graph->createEdge(nodes[a.from], nodes[a.to]);
      if (weights != nullptr)
        weights->setEdgeValue(e, a.weight);
    }
    ovn::DataSet data;
    if (run.kind != nullptr)
      data.set<std::string>("dimacs::problem_kind", run.kind);
    data.set<unsigned int>("export::threads", run.threads);
    if (run.chunkBytes)
      data.set<unsigned int>("export::chunk_bytes", *run.chunkBytes);
    for (const auto& [key, value] : run.options)
      data.set<std::string>(key, value);
    data.set<bool>("export::drop_self_loops", true);
    ovn::SimplePluginProgress progress;
    ovn::AlgorithmContext context(graph.get(), &data, &progress);
    std::unique_ptr<ovn::Plugin> plugin(
        ovn::PluginLister::getPluginObject(run.format, &context, ovn::EXPORT_CATEGORY));
    auto* exporter = dynamic_cast<ovn::ExportModule*>(plugin.get());
    Written written;
    if (exporter == nullptr) {
      written.error = std::string("no export ") + run.format;
      return written;
    }
    std::ostringstream out;
    written.ok = exporter->exportGraph(out);
    written.bytes = out.str();
    written.error = progress.getError();
    return written;
  }
};
std::string ChunkedLists::loadError;

struct FormatCase {
  const char* name;
  const char* format;
  const char* kind;
  const char* undirected; // "export::undirected" (METIS), or null
};

class ChunkedListsOf : public ChunkedLists, public testing::WithParamInterface<FormatCase> {};

TEST_P(ChunkedListsOf, GiveTheSameFileForAnyBudgetThreadsAndArcOrder) {
  const FormatCase& c = GetParam();
  const unsigned n = 3 * 4096 + 500;
  const std::vector<Arc> arcs = makeArcs(n);
  // Reversed, the last of a set of parallel arcs comes first.
  const auto runOf = [&](bool reversed, std::optional<unsigned> bytes, unsigned threads) {
    ExportRun run{c.format, c.kind, reversed, bytes, threads, {}};
    run.options.emplace_back("export::parallel_arcs", reversed ? "first" : "last");
    if (c.undirected != nullptr)
      run.options.emplace_back("export::undirected", c.undirected);
    return run;
  };
  const Written reference = write(arcs, n, runOf(false, std::nullopt, 4));
  ASSERT_TRUE(reference.ok) << reference.error;
  ASSERT_GT(reference.bytes.size(), std::size_t(1) << 16);
  for (const auto& [reversed, bytes, threads] :
       {std::make_tuple(false, std::optional<unsigned>(1), 1u),
        std::make_tuple(false, std::optional<unsigned>(1), 7u),
        std::make_tuple(true, std::optional<unsigned>(), 3u),
        std::make_tuple(true, std::optional<unsigned>(1), 1u),
        std::make_tuple(true, std::optional<unsigned>(1), 5u),
        std::make_tuple(true, std::optional<unsigned>(100000), 4u)}) {
    const Written w = write(arcs, n, runOf(reversed, bytes, threads));
    SCOPED_TRACE(std::string(reversed ? "reversed" : "grouped") + ", budget " +
                 (bytes ? std::to_string(*bytes) : "default") + ", threads " +
                 std::to_string(threads));
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_TRUE(w.bytes == reference.bytes);
  }
}

TEST_P(ChunkedListsOf, RefuseTheSameArcForAnyBudget) {
  const FormatCase& c = GetParam();
  const unsigned n = 3 * 4096 + 500;
  const std::vector<Arc> arcs = makeArcs(n);
  // Without --parallel-arcs the first node with parallel arcs is refused.
  for (const bool reversed : {false, true}) {
    std::string first;
    for (const std::optional<unsigned> bytes :
         {std::optional<unsigned>(), std::optional<unsigned>(1)}) {
      ExportRun run{c.format, c.kind, reversed, bytes, 3, {}};
      if (c.undirected != nullptr)
        run.options.emplace_back("export::undirected", c.undirected);
      const Written w = write(arcs, n, run);
      EXPECT_FALSE(w.ok);
      EXPECT_NE(w.error.find("repeats"), std::string::npos) << w.error;
      if (first.empty())
        first = w.error;
      EXPECT_EQ(w.error, first);
    }
  }
}

const FormatCase FORMATS[] = {
    {"WeightedDirected", "GAP weighted serialized graph (.wsg)", nullptr, nullptr},
    {"Undirected", "GAP serialized graph (.sg)", "edge", nullptr},
    {"MetisMadeUndirected", "METIS (.graph)", nullptr, "smaller"},
    {"MetisUndirected", "METIS (.graph)", "edge", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Exports, ChunkedListsOf, testing::ValuesIn(FORMATS),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
