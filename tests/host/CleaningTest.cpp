// The cleaning before an export: which arcs stay of the self-loops and of
// each set of arcs with the same source and target, and how many went.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>

#include "Cleaning.h"

namespace {

using namespace orvane::host;

const double NAN_WEIGHT = std::nan("");

struct Arc {
  unsigned int source, target;
  double weight;
};

std::unique_ptr<ovn::Graph> graphOf(unsigned int nodes, const std::vector<Arc>& arcs) {
  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  graph->addNodes(nodes);
  auto* weights = graph->getLocalProperty<ovn::DoubleProperty>("weights");
  for (const Arc& a : arcs)
    weights->setEdgeValue(graph->createEdge(ovn::node(a.source), ovn::node(a.target)), a.weight);
  return graph;
}

std::vector<unsigned int> keptIds(const std::vector<bool>& keep) {
  std::vector<unsigned int> ids;
  for (unsigned int e = 0; e < keep.size(); ++e)
    if (keep[e])
      ids.push_back(e);
  return ids;
}

// Sources out of order, so that grouping by source must keep the edge order
// within a group; ties, NaN weights and a set of NaN weights only.
const std::vector<Arc> MIXED = {
    {2, 0, NAN_WEIGHT}, // 0
    {0, 1, 5},          // 1
    {1, 1, 1},          // 2 self-loop
    {0, 1, 3},          // 3
    {2, 0, 7},          // 4
    {1, 0, 2},          // 5 the reverse of 0 -> 1: not parallel to it
    {0, 1, 3},          // 6 ties with 3
    {1, 1, 0},          // 7 self-loop
    {2, 0, NAN_WEIGHT}, // 8
    {3, 0, NAN_WEIGHT}, // 9
    {3, 0, NAN_WEIGHT}, // 10
};

struct CleaningCase {
  const char* name;
  CleaningRules rules;
  std::vector<unsigned int> kept;
  std::uint64_t selfLoops, parallelArcs;
};

void PrintTo(const CleaningCase& c, std::ostream* os) {
  *os << c.name;
}

class Cleaning : public ::testing::TestWithParam<CleaningCase> {};

TEST_P(Cleaning, KeepsTheArcsTheRulesSayAndCountsTheRest) {
  const CleaningCase& c = GetParam();
  const std::unique_ptr<ovn::Graph> graph = graphOf(4, MIXED);
  CleaningCounts counts;
  const std::vector<bool> keep = edgesToKeep(*graph, c.rules, counts);
  EXPECT_THAT(keptIds(keep), ::testing::ElementsAreArray(c.kept));
  EXPECT_EQ(counts.selfLoops, c.selfLoops);
  EXPECT_EQ(counts.parallelArcs, c.parallelArcs);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Cleaning,
    ::testing::Values(
        CleaningCase{"nothing", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0},
        CleaningCase{
            "selfLoops", {true, ParallelArcs::KEEP_ALL}, {0, 1, 3, 4, 5, 6, 8, 9, 10}, 2, 0},
        CleaningCase{"first", {false, ParallelArcs::FIRST}, {0, 1, 2, 5, 9}, 0, 6},
        // 3 over 6 on the tie, 4 over the NaN of 0 and 8, 7 of weight 0 over 2.
        CleaningCase{"least", {false, ParallelArcs::LEAST}, {3, 4, 5, 7, 9}, 0, 6},
        CleaningCase{"last", {false, ParallelArcs::LAST}, {5, 6, 7, 8, 10}, 0, 6},
        CleaningCase{"firstWithoutSelfLoops", {true, ParallelArcs::FIRST}, {0, 1, 5, 9}, 2, 5},
        CleaningCase{"lastWithoutSelfLoops", {true, ParallelArcs::LAST}, {5, 6, 8, 10}, 2, 5},
        CleaningCase{"leastWithoutSelfLoops", {true, ParallelArcs::LEAST}, {3, 4, 5, 9}, 2, 5}),
    [](const ::testing::TestParamInfo<CleaningCase>& info) { return info.param.name; });

// The arcs kept by a plain map from (source, target) to the arc kept, and
// the counts, against edgesToKeep on threads threads.
void expectTheMapsChoice(const std::vector<Arc>& arcs, unsigned int nodes, unsigned threads) {
  const std::unique_ptr<ovn::Graph> graph = graphOf(nodes, arcs);
  for (const bool dropSelfLoops : {false, true})
    for (const ParallelArcs rule : {ParallelArcs::FIRST, ParallelArcs::LAST, ParallelArcs::LEAST}) {
      const bool least = rule == ParallelArcs::LEAST;
      std::map<std::pair<unsigned int, unsigned int>, unsigned int> best;
      std::uint64_t selfLoops = 0;
      for (unsigned int e = 0; e < arcs.size(); ++e) {
        if (dropSelfLoops && arcs[e].source == arcs[e].target) {
          ++selfLoops;
          continue;
        }
        const auto key = std::make_pair(arcs[e].source, arcs[e].target);
        const auto found = best.find(key);
        if (found == best.end() || rule == ParallelArcs::LAST) {
          best[key] = e;
        } else if (least && !std::isnan(arcs[e].weight) &&
                   (std::isnan(arcs[found->second].weight) ||
                    arcs[e].weight < arcs[found->second].weight)) {
          found->second = e;
        }
      }
      std::vector<bool> expected(arcs.size(), false);
      for (const auto& entry : best)
        expected[entry.second] = true;
      CleaningCounts counts;
      const std::vector<bool> keep = edgesToKeep(*graph, {dropSelfLoops, rule}, counts, threads);
      EXPECT_EQ(keep, expected) << static_cast<int>(rule) << " on " << threads << " threads";
      EXPECT_EQ(counts.selfLoops, selfLoops);
      EXPECT_EQ(counts.parallelArcs, arcs.size() - selfLoops - best.size());
    }
}

// Against a plain map from (source, target) to the arc kept, on a multigraph
// dense in repeats.
TEST(Cleaning, AgreesWithAMapOfThePairsOnARandomMultigraph) {
  std::mt19937 random(7);
  const unsigned int nodes = 50;
  std::vector<Arc> arcs;
  for (int k = 0; k < 5000; ++k) {
    const unsigned int s = random() % nodes, t = random() % nodes;
    const unsigned int w = random() % 20;
    arcs.push_back({s, t, w == 0 ? NAN_WEIGHT : static_cast<double>(w % 7)});
  }
  // Also grouped by source, as DIMACS files list them, which takes another road.
  std::vector<Arc> grouped = arcs;
  std::stable_sort(grouped.begin(), grouped.end(),
                   [](const Arc& a, const Arc& b) { return a.source < b.source; });
  for (const std::vector<Arc>* order : {&arcs, &grouped})
    for (const unsigned threads : {1u, 3u})
      expectTheMapsChoice(*order, nodes, threads);
}

TEST(Cleaning, GroupedBySourceTheRunsSpanThreadsAlike) {
  // Enough edges for several threads, runs of repeats across their cuts.
  std::vector<Arc> arcs;
  for (unsigned int s = 0; s < 3000; ++s)
    for (unsigned int k = 0; k < 70; ++k)
      arcs.push_back({s, (s * 7 + k % 5) % 3000, static_cast<double>((s + k) % 11)});
  expectTheMapsChoice(arcs, 3000, 4);
}

TEST(Cleaning, TheSubgraphHoldsEveryNodeAndTheKeptEdgesWithTheirWeights) {
  const std::unique_ptr<ovn::Graph> graph = graphOf(5, {{0, 1, 1}, {1, 1, 2}, {3, 2, 3}});
  ovn::Graph* sub = keptSubgraph(*graph, {true, false, true});
  EXPECT_EQ(sub->nodeCount(), 5u); // node 4 has no arc and stays
  std::vector<std::pair<unsigned int, double>> edges;
  const auto* weights = dynamic_cast<ovn::DoubleProperty*>(sub->findProperty("weights"));
  ASSERT_NE(weights, nullptr);
  ovn::Iterator<ovn::edge>* it = sub->allEdges();
  while (it->hasNext()) {
    const ovn::edge e = it->next();
    edges.emplace_back(sub->source(e).id, weights->getEdgeValue(e));
  }
  delete it;
  EXPECT_THAT(edges, ::testing::ElementsAre(std::make_pair(0u, 1.0), std::make_pair(3u, 3.0)));
}

} // namespace
