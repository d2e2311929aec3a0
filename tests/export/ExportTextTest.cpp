// The text of every kind the two DIMACS exports write, held in one table: the
// shortest-path graph and its coordinate file, and each kind of the problem
// kinds' table. One graph carries every value any kind writes, and each case
// compares whole files, so a header, a problem line or a record worded
// differently by one export alone fails its case; a kind added to the table
// without its text here fails too.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/LayoutProperty.h>
#include <orvane/StringProperty.h>

#include <dimacs/ImportReport.h>
#include <dimacs/ProblemKinds.h>

#include "ExportDIMACS.h"
#include "ExportDIMACSProblems.h"
#include "ScratchDir.h"
#include "Slurp.h"

namespace {

namespace keys = dimacs::keys;
using orvane::test::ScratchDir;
using orvane::test::slurp;

// What each kind's export writes of the graph below, word for word.
struct Expected {
  std::string file;
  std::string coordinates; // sp only: the coordinate file
};

const char SOURCE_COMMENTS[] = "c from the source\nc not a comment line\n";

const std::map<std::string, Expected> EXPECTED = {
    {"sp",
     {std::string(SOURCE_COMMENTS) +
          "c DIMACS shortest-path graph written by the Orvane DIMACS export\n"
          "p sp 4 4\n"
          "a 1 2 1\na 1 3 2.5\na 2 4 -3\na 3 4 1e+17\n"
          "n 2 2\nn 3 0 north\nn 4 1.5\n",
      "c DIMACS coordinates written by the Orvane DIMACS export\n"
      "p aux sp co 4\n"
      "v 1 1 2\nv 2 -3.5 4\nv 4 1000000 0.25\n"}},
    {"max",
     {std::string(SOURCE_COMMENTS) +
          "c DIMACS maximum-flow problem written by the Orvane DIMACS problems export\n"
          "p max 4 4\n"
          "n 1 s\nn 4 t\n"
          "a 1 2 4\na 1 3 2.5\na 2 4 1e+17\na 3 4 0\n",
      ""}},
    {"min",
     {std::string(SOURCE_COMMENTS) +
          "c DIMACS minimum-cost flow problem written by the Orvane DIMACS problems export\n"
          "p min 4 4\n"
          "n 1 5\nn 3 -0\nn 4 -5\n"
          "a 1 2 0 4 1\na 1 3 1 2.5 -2\na 2 4 0 1e+17 0.5\na 3 4 -0 0 -1e-07\n",
      ""}},
    {"asn",
     {std::string(SOURCE_COMMENTS) +
          "c DIMACS assignment problem written by the Orvane DIMACS problems export\n"
          "p asn 4 4\n"
          "n 1\nn 2\n"
          "a 1 2 1\na 1 3 -2\na 2 4 0.5\na 3 4 -1e-07\n",
      ""}},
    {"edge",
     {std::string(SOURCE_COMMENTS) +
          "c DIMACS undirected graph written by the Orvane DIMACS problems export\n"
          "p edge 4 4\n"
          "n 2 2\nn 4 1.5\n"
          "e 1 2\ne 1 3\ne 2 4\ne 3 4\n",
      ""}},
    {"col",
     {std::string(SOURCE_COMMENTS) +
          "c DIMACS graph coloring problem written by the Orvane DIMACS problems export\n"
          "p col 4 4\n"
          "n 2 2\nn 4 1.5\n"
          "e 1 2\ne 1 3\ne 2 4\ne 3 4\n",
      ""}},
};

// Four nodes, arcs 1->2, 1->3, 2->4, 3->4 in DIMACS ids, with the values of
// every kind at once: each export takes the ones its kind writes.
struct EveryValue {
  std::unique_ptr<ovn::Graph> graph{ovn::newGraph()};
  std::vector<ovn::node> nodes;
  std::vector<ovn::edge> edges;
  ovn::DataSet values;

  EveryValue() {
    graph->createNodes(4, nodes);
    for (const auto& a : {std::pair{0, 1}, {0, 2}, {1, 3}, {2, 3}})
      edges.push_back(graph->createEdge(nodes[a.first], nodes[a.second]));
    edgeValues("weights", {1, 2.5, -3, 1e17});
    nodeValues("weights", {0, 2, 0, 1.5});
    edgeValues("capacity", {4, 2.5, 1e17, 0});
    edgeValues("lowerBound", {0, 1, 0, -0.0});
    edgeValues("cost", {1, -2, 0.5, -1e-7});
    nodeValues("supply", {5, 0, -0.0, -5});
    graph->getProperty<ovn::StringProperty>("viewLabel")->setNodeValue(nodes[2], "north");
    auto* layout = graph->getProperty<ovn::LayoutProperty>("viewLayout");
    layout->setNodeValue(nodes[0], ovn::Coord(1, 2, 0));
    layout->setNodeValue(nodes[1], ovn::Coord(-3.5f, 4, 0));
    layout->setNodeValue(nodes[3], ovn::Coord(1e6f, 0.25f, 0));
    values.set<unsigned long long>(keys::SOURCE_NODE, 0);
    values.set<unsigned long long>(keys::SINK_NODE, 3);
    values.set<std::vector<bool>>(keys::FIRST_SIDE, {true, true});
    values.set<std::vector<std::string>>("export::comments",
                                         {"c from the source", "not a comment line"});
  }
  void edgeValues(const char* name, const std::vector<double>& v) {
    for (std::size_t k = 0; k < v.size(); ++k)
      graph->getProperty<ovn::DoubleProperty>(name)->setEdgeValue(edges[k], v[k]);
  }
  void nodeValues(const char* name, const std::vector<double>& v) {
    for (std::size_t k = 0; k < v.size(); ++k)
      graph->getProperty<ovn::DoubleProperty>(name)->setNodeValue(nodes[k], v[k]);
  }
};

struct Written {
  bool ok = false;
  std::string file, coordinates, error;
};

// The export of kind word ("sp": the shortest-path export with its coordinate file).
Written exportKind(const std::string& word) {
  EveryValue g;
  ScratchDir dir("orvane-export-text-test");
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(g.graph.get(), &g.values, &progress);
  std::ostringstream out;
  Written result;
  if (word == "sp") {
    g.values.set<std::string>("file::coordinates", dir.file("out.co"));
    ExportDIMACS exporter(&context);
    result.ok = exporter.exportGraph(out);
    result.coordinates = slurp(dir.file("out.co"));
  } else {
    g.values.set<std::string>(keys::PROBLEM_KIND, word);
    ExportDIMACSProblems exporter(&context);
    result.ok = exporter.exportGraph(out);
  }
  result.file = out.str();
  result.error = progress.getError();
  return result;
}

// Every kind there is: the shortest-path one and those of the kinds' table.
std::vector<std::string> everyKind() {
  std::vector<std::string> words{"sp"};
  for (const dimacs::ProblemKindInfo& kind : dimacs::PROBLEM_KINDS)
    words.emplace_back(kind.word);
  return words;
}

class EveryKind : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST_P(EveryKind, WritesItsTextWordForWord) {
  const auto expected = EXPECTED.find(GetParam());
  ASSERT_NE(expected, EXPECTED.end()) << "no text is given here for the kind " << GetParam();
  const Written out = exportKind(GetParam());
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.file, expected->second.file);
  EXPECT_EQ(out.coordinates, expected->second.coordinates);
}

INSTANTIATE_TEST_SUITE_P(Export, EveryKind, ::testing::ValuesIn(everyKind()),
                         [](const auto& info) { return info.param; });
