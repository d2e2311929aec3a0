// The shortest-path search against a plain model (Bellman-Ford on random
// graphs), on one thread and on several, and the plug-in run on a graph of
// the framework: its results in the data set and the weights it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <orvane/DataSet.h>
#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginProgress.h>

#include "Dijkstra.h"
#include "ShortestPaths.h"

namespace {

// The weight is a double because that is what the callback of buildArcTable fills in. The model
// cuts it to an integer, so a list given to the model must hold whole, non-negative weights.
struct RawArc {
  std::uint32_t s, t;
  double w;
};

paths::ArcTable tableOf(std::uint32_t n, const std::vector<RawArc>& arcs) {
  paths::ArcTable table;
  std::string error;
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this function
  // must return a table. After a failed build the test goes on with whatever the table holds, and
  // the error text is in the log.
  EXPECT_TRUE(paths::buildArcTable(
      n, arcs.size(),
      [&](std::uint64_t e, std::uint32_t& s, std::uint32_t& t, double& w) {
        s = arcs[e].s;
        t = arcs[e].t;
        w = arcs[e].w;
      },
      table, error))
      << error;
  return table;
}

// Distances by Bellman-Ford: no heap, nothing shared with the search.
std::vector<std::uint64_t> model(std::uint32_t n, const std::vector<RawArc>& arcs,
                                 std::uint32_t source) {
  std::vector<std::uint64_t> d(n, paths::UNREACHED);
  d[source] = 0;
  // Passes over all arcs repeat until one changes nothing. This ends because no weight is
  // negative, so going round a cycle cannot shorten a distance. An unreached start is skipped, as
  // UNREACHED plus a weight is no distance; an unreached end is improved by the first real
  // distance, which must therefore compare below UNREACHED.
  for (bool changed = true; changed;) {
    changed = false;
    for (const RawArc& a : arcs)
      if (d[a.s] != paths::UNREACHED && d[a.s] + std::uint64_t(a.w) < d[a.t]) {
        d[a.t] = d[a.s] + std::uint64_t(a.w);
        changed = true;
      }
  }
  return d;
}

// Sparse random graphs with parallel arcs, self-loops, zero weights and
// unreachable parts; large weights so that keys take many heap levels.
std::vector<RawArc> randomArcs(std::uint32_t n, std::uint32_t m, std::uint64_t maxWeight,
                               std::mt19937_64& random) {
  std::vector<RawArc> arcs;
  // The members of a braced list are evaluated left to right, so one seed gives the same arcs
  // everywhere. With maxWeight 0 the remainder is taken by 1 and every weight is 0; with
  // 4294967295 the + 1 still fits, as it is done in 64 bits.
  for (std::uint32_t k = 0; k < m; ++k)
    arcs.push_back({static_cast<std::uint32_t>(random() % n),
                    static_cast<std::uint32_t>(random() % n),
                    static_cast<double>(random() % (maxWeight + 1))});
  return arcs;
}

TEST(Search, AgreesWithTheModelFromEverySourceAndForEveryPair) {
  std::mt19937_64 random(42);
  // The bounds run from all ties at zero, through many equal distances, to the largest weight
  // allowed, where a path of two arcs may already pass 32 bits.
  for (const std::uint64_t maxWeight : {0ULL, 1ULL, 9ULL, 4294967295ULL}) {
    const std::uint32_t n = 60;
    const std::vector<RawArc> arcs = randomArcs(n, 150, maxWeight, random);
    const paths::ArcTable table = tableOf(n, arcs);
    const paths::ArcTable reverse = paths::reverseArcTable(table);
    // One search object serves every source and target of the graph, so anything a query leaves
    // behind in the arrays would show up as a wrong distance in a later one.
    paths::Search search(table, &reverse);
    for (std::uint32_t s = 0; s < n; ++s) {
      const std::vector<std::uint64_t> expected = model(n, arcs, s);
      const paths::SourceAnswer answer = search.fromSource(s);
      // The distances are read straight after fromSource, before the searches to a target below
      // reuse the arrays.
      EXPECT_EQ(search.distances(), expected) << "source " << s << " max weight " << maxWeight;
      std::uint64_t sum = 0, reached = 0;
      for (const std::uint64_t d : expected)
        if (d != paths::UNREACHED) {
          // Both the term and the running sum are reduced, so each addition is of two numbers
          // below the modulus and cannot wrap in 64 bits.
          sum = (sum + d % paths::CHECKSUM_MODULUS) % paths::CHECKSUM_MODULUS;
          ++reached;
        }
      EXPECT_EQ(answer.checksum, sum);
      EXPECT_EQ(answer.reached, reached);
      // Searches to a target, one after the other on the same arrays, from
      // one end and from both.
      for (std::uint32_t t = 0; t < n; t += 7)
        EXPECT_EQ(search.toTarget(s, t), expected[t]) << s << " -> " << t;
      for (std::uint32_t t = 0; t < n; ++t)
        EXPECT_EQ(search.between(s, t), expected[t]) << s << " <-> " << t;
    }
  }
}

TEST(Search, GivesTheSameAnswersOnSeveralThreads) {
  std::mt19937_64 random(7);
  const std::uint32_t n = 2000;
  const paths::ArcTable table = tableOf(n, randomArcs(n, 6000, 1000, random));
  const paths::ArcTable reverse = paths::reverseArcTable(table);
  std::vector<std::uint32_t> sources;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (std::uint32_t k = 0; k < 40; ++k) {
    sources.push_back(static_cast<std::uint32_t>(random() % n));
    // The order in which the two arguments are evaluated is up to the compiler, so the ends of a
    // pair may be swapped from one build to another. The test does not mind: both runs get the
    // same list.
    pairs.emplace_back(static_cast<std::uint32_t>(random() % n),
                       static_cast<std::uint32_t>(random() % n));
  }
  const std::vector<paths::SourceAnswer> one = paths::answerSources(table, sources, 1);
  const std::vector<paths::SourceAnswer> many = paths::answerSources(table, sources, 8);
  const std::vector<paths::PairAnswer> pairOne = paths::answerPairs(table, reverse, pairs, 1);
  const std::vector<paths::PairAnswer> pairMany = paths::answerPairs(table, reverse, pairs, 8);
  ASSERT_EQ(many.size(), sources.size());
  ASSERT_EQ(pairMany.size(), pairs.size());
  // Answers are compared position by position, so they must come back in the order of the requests
  // whichever thread worked them out. One loop covers both lists because both have 40 entries.
  for (std::size_t k = 0; k < sources.size(); ++k) {
    EXPECT_EQ(many[k].checksum, one[k].checksum) << k;
    EXPECT_EQ(many[k].reached, one[k].reached) << k;
    EXPECT_EQ(pairMany[k].distance, pairOne[k].distance) << k;
  }
}

// Small graphs whose pairs a search from both ends may get wrong: where it
// must stop, what it must not take for a meeting, arcs that go one way.
struct PairCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores only.
  const char* name;
  std::uint32_t n;
  std::vector<RawArc> arcs;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint64_t>> pairs; // s, t, distance
};

class Pairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(Pairs, FromBothEndsAsFromOne) {
  const PairCase& c = GetParam();
  const paths::ArcTable table = tableOf(c.n, c.arcs);
  const paths::ArcTable reverse = paths::reverseArcTable(table);
  paths::Search search(table, &reverse);
  // The pairs are first asked one by one on a single search, then gathered here and answered again
  // as a batch on two threads.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
  for (const auto& [s, t, distance] : c.pairs) {
    EXPECT_EQ(search.between(s, t), distance) << s << " <-> " << t;
    EXPECT_EQ(search.toTarget(s, t), distance) << s << " -> " << t;
    list.emplace_back(s, t);
  }
  const std::vector<paths::PairAnswer> answers = paths::answerPairs(table, reverse, list, 2);
  ASSERT_EQ(answers.size(), c.pairs.size());
  for (std::size_t k = 0; k < answers.size(); ++k)
    EXPECT_EQ(answers[k].distance, std::get<2>(c.pairs[k])) << k;
}

constexpr std::uint64_t NO = paths::UNREACHED;
// 2^32 - 1, the largest weight taken; a double holds it exactly.
constexpr double MOST = 4294967295.0;

// Each row gives a name, the node count, the arcs, and the pairs with their distances. In
// Unreachable, 2 to 1 is 1 + 2 = 3, while 0 and 3 share no path. In ZeroWeights the way through
// node 1 costs 0 and beats the direct arc of 5. In SelfLoops a node is at distance 0 from itself
// whatever its loop weighs. LongChain adds two largest weights: 2 * 4294967295 = 8589934590.
const PairCase PAIR_CASES[] = {
    {"SameNode", 2, {{0, 1, 3}}, {{0, 0, 0}, {1, 1, 0}}},
    {"SameNodeAlone", 1, {}, {{0, 0, 0}}},
    {"Unreachable", 4, {{0, 1, 2}, {2, 0, 1}}, {{0, 2, NO}, {1, 0, NO}, {2, 1, 3}, {0, 3, NO}}},
    {"ZeroWeights", 3, {{0, 1, 0}, {1, 2, 0}, {0, 2, 5}}, {{0, 2, 0}, {2, 0, NO}, {1, 2, 0}}},
    {"ParallelArcs", 2, {{0, 1, 7}, {0, 1, 2}, {0, 1, 4}, {1, 0, 9}}, {{0, 1, 2}, {1, 0, 9}}},
    {"SelfLoops", 2, {{0, 0, 1}, {0, 1, 3}, {1, 1, 0}}, {{0, 1, 3}, {1, 1, 0}, {1, 0, NO}}},
    {"OneWayRing", 3, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}}, {{2, 1, 2}, {1, 0, 2}, {0, 2, 2}}},
    // Node 1 is settled first from both sides (3 + 3), the path through 3 is 5.
    {"MeetingIsNotShortest", 4, {{0, 1, 3}, {1, 2, 3}, {0, 3, 4}, {3, 2, 1}}, {{0, 2, 5}}},
    // Beyond 32 bits: the search runs again on 64-bit distances.
    {"BeyondThirtyTwoBits",
     3,
     {{0, 1, MOST}, {1, 2, MOST}, {0, 2, 0}, {2, 1, MOST}},
     {{0, 1, 4294967295ULL}, {1, 2, 4294967295ULL}, {1, 0, NO}}},
    {"LongChain", 3, {{0, 1, MOST}, {1, 2, MOST}}, {{0, 2, 8589934590ULL}}},
};

INSTANTIATE_TEST_SUITE_P(Table, Pairs, ::testing::ValuesIn(PAIR_CASES),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                           return std::string(info.param.name);
                         });

// The 128-bit integer is a compiler extension; the keyword keeps pedantic builds from warning
// about it.
__extension__ typedef unsigned __int128 Wide;

TEST(Search, SumsTheChecksumModuloTwoToThe62) {
  // A chain of 2^20 nodes and arcs of the largest weight: the distances sum
  // to some 2.4e21, beyond 2^62 and 2^64.
  const std::uint32_t n = 1 << 20;
  std::vector<RawArc> arcs;
  for (std::uint32_t v = 0; v + 1 < n; ++v)
    arcs.push_back({v, v + 1, 4294967295.0});
  const paths::ArcTable table = tableOf(n, arcs);
  // No reverse table is given, which is enough for a search from a source.
  paths::Search search(table);
  const paths::SourceAnswer answer = search.fromSource(0);
  // Node k lies at k times the weight, so the sum is the weight times 0 + 1 + ... + (n - 1) =
  // 549755289600. n is widened first because n * (n - 1) does not fit 32 bits.
  const Wide exact = static_cast<Wide>(4294967295ULL) * (std::uint64_t(n) * (n - 1) / 2);
  // Makes sure the case is large enough to wrap a plain 64-bit sum; with a shorter chain the test
  // could pass without proving anything.
  EXPECT_GT(exact, static_cast<Wide>(~std::uint64_t(0)));
  EXPECT_EQ(answer.checksum, static_cast<std::uint64_t>(exact % paths::CHECKSUM_MODULUS));
  EXPECT_EQ(answer.reached, n);
}

struct WeightCase {
  const char* name;
  double weight;
  const char* problem; // "" when taken
};

class Weights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(Weights, AreWholeNumbersFromZeroTo2To32Minus1) {
  const WeightCase& c = GetParam();
  EXPECT_EQ(paths::weightProblem(c.weight), c.problem);
  paths::ArcTable table;
  std::string error;
  const bool built = paths::buildArcTable(
      3, 2,
      [&](std::uint64_t e, std::uint32_t& s, std::uint32_t& t, double& w) {
        s = static_cast<std::uint32_t>(e);
        t = s + 1;
        w = e == 1 ? c.weight : 1.0;
      },
      table, error);
  EXPECT_EQ(built, std::string(c.problem).empty());
  if (!built) {
    EXPECT_EQ(error, std::string("arc 2 (from node 2 to 3) has a weight that ") + c.problem +
                         ": the shortest paths take whole weights from 0 to 4294967295");
  }
}

// TooLarge is the first whole number past the limit. A NaN compares false with any bound, so range
// checks alone would let it through, hence its own message. Infinity counts as too large, not as a
// fraction.
const WeightCase WEIGHT_CASES[] = {
    {"Zero", 0.0, ""},
    {"Largest", 4294967295.0, ""},
    {"Negative", -1.0, "is negative"},
    {"Fraction", 2.5, "is not a whole number"},
    {"TooLarge", 4294967296.0, "is above 4294967295"},
    {"NotANumber", std::nan(""), "is not a number"},
    {"Infinite", 1.0 / 0.0, "is above 4294967295"},
};

INSTANTIATE_TEST_SUITE_P(Table, Weights, ::testing::ValuesIn(WEIGHT_CASES),
                         [](const ::testing::TestParamInfo<WeightCase>& info) {
                           return std::string(info.param.name);
                         });

// The plug-in object on a framework graph: 1 -> 2 (5), 1 -> 3 (1), 3 -> 2 (1), 2 -> 4 (2),
// 4 -> 1 (7), and node 5 alone.
struct FrameworkGraph {
  FrameworkGraph() : graph(ovn::newGraph()) {
    // Indices here start at 0, so index 0 is the node called 1 above. The arcs are created in the
    // order listed, and a later test relies on that to pick one by its id.
    std::vector<ovn::node> nodes;
    graph->createNodes(5, nodes);
    weights = graph->getProperty<ovn::DoubleProperty>("weights");
    for (const auto& [s, t, w] : std::vector<std::tuple<int, int, double>>{
             {0, 1, 5}, {0, 2, 1}, {2, 1, 1}, {1, 3, 2}, {3, 0, 7}})
      weights->setEdgeValue(graph->createEdge(nodes[s], nodes[t]), w);
  }
  // Each call builds a fresh progress, context and plug-in, so no error carries over from the call
  // before. The data set is both input and output: results land beside the parameters.
  bool run(ovn::DataSet& data, std::string& error) {
    ovn::SimplePluginProgress progress;
    ovn::AlgorithmContext context(graph.get(), &data, &progress);
    ShortestPaths plugin(&context);
    const bool ok = plugin.run();
    error = progress.getError();
    return ok;
  }
  std::unique_ptr<ovn::Graph> graph;
  // Obtained from the graph and not deleted here; use it only while the graph lives.
  ovn::DoubleProperty* weights = nullptr;
};

TEST(Plugin, AnswersSourcesAndPairsIntoTheDataSet) {
  // Asking for the category must work on an object built without a context.
  EXPECT_EQ(ShortestPaths(nullptr).category(), "Algorithm");
  FrameworkGraph g;
  ovn::DataSet sources;
  sources.set(paths::SOURCES, std::vector<unsigned int>{0, 3, 4});
  std::string error;
  ASSERT_TRUE(g.run(sources, error)) << error;
  std::vector<unsigned long long> checksums, reached;
  ASSERT_TRUE(sources.get(paths::CHECKSUMS, checksums));
  ASSERT_TRUE(sources.get(paths::REACHED, reached));
  // From 1: 0 + 2 + 1 + 4; from 4: 7 + 9 + 8 + 0; from 5: itself alone.
  EXPECT_EQ(checksums, (std::vector<unsigned long long>{7, 24, 0}));
  // The source counts as reached, so the lone node gives 1 and not 0.
  EXPECT_EQ(reached, (std::vector<unsigned long long>{4, 4, 1}));
  unsigned long long least = 0, most = 0;
  ASSERT_TRUE(sources.get(paths::MIN_WEIGHT, least));
  ASSERT_TRUE(sources.get(paths::MAX_WEIGHT_OUT, most));
  EXPECT_EQ(least, 1u);
  EXPECT_EQ(most, 7u);

  ovn::DataSet pairs;
  // A flat list read two by two: 0 to 3, 3 to 1, 0 to 4. The second goes 7 + 1 + 1 = 9, cheaper
  // than 7 + 5 by the direct arc; the third ends at the lone node.
  pairs.set(paths::PAIRS, std::vector<unsigned int>{0, 3, 3, 1, 0, 4});
  ASSERT_TRUE(g.run(pairs, error)) << error;
  std::vector<unsigned long long> distances;
  ASSERT_TRUE(pairs.get(paths::DISTANCES, distances));
  EXPECT_EQ(distances, (std::vector<unsigned long long>{4, 9, paths::NOT_REACHED}));
}

TEST(Plugin, RefusesAWeightItCannotSearchOnAndAnIndexBeyondTheGraph) {
  FrameworkGraph g;
  // Edge id 3 is the fourth arc created, from node 2 to 4, which the message counts from 1.
  g.weights->setEdgeValue(ovn::edge(3), -2);
  ovn::DataSet data;
  data.set(paths::SOURCES, std::vector<unsigned int>{0});
  std::string error;
  EXPECT_FALSE(g.run(data, error));
  EXPECT_EQ(error, "The shortest paths cannot run: arc 4 (from node 2 to 4) has a weight that is "
                   "negative: the shortest paths take whole weights from 0 to 4294967295.");
  // The good weight is put back so that the next refusal can only come from the index. Valid
  // indices are 0 to 4, so 5 is the first one out of range, and this message gives it as passed
  // in, not counted from 1.
  g.weights->setEdgeValue(ovn::edge(3), 2);
  data.set(paths::SOURCES, std::vector<unsigned int>{5});
  EXPECT_FALSE(g.run(data, error));
  EXPECT_EQ(error, "Node index 5 is beyond the graph's 5 nodes.");
  ovn::DataSet none;
  EXPECT_FALSE(g.run(none, error));
  EXPECT_EQ(error, "Give either paths::sources or paths::pairs.");
}

} // namespace
