// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include "ShortestPaths.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <orvane/DoubleProperty.h>

#include <dimacs/Threads.h>

#include "Dijkstra.h"

ShortestPaths::ShortestPaths(const ovn::PluginContext* context) : ovn::Algorithm(context) {
  addInParameter<std::vector<unsigned int>>(
      paths::SOURCES, "The 0-based indices of the nodes to search from, over the whole graph.", "",
      false);
  addInParameter<std::vector<unsigned int>>(
      paths::PAIRS,
      "Point-to-point queries: 0-based source and target indices, one pair after the other.", "",
      false);
  addInParameter<unsigned int>(
      paths::THREADS, "Threads to run the queries on; 0: every processor it may use.", "0", false);
}

// run() calls this itself before it touches graph or dataSet, so both pointers hold from there on.
bool ShortestPaths::check(std::string& errorMessage) {
  if (graph == nullptr || dataSet == nullptr) {
    errorMessage = "The shortest paths need a graph and a data set.";
    return false;
  }
  errorMessage.clear();
  return true;
}

namespace {

// Returning false lets a caller report and leave in one statement; without a progress object the
// text is dropped.
bool fail(ovn::PluginProgress* progress, const std::string& text) {
  if (progress != nullptr)
    progress->reportError(text);
  return false;
}

} // namespace

// Checks the parameters, copies the graph's arcs into a table, runs the queries on it and stores
// the results in dataSet. Nothing is stored until every query is done, so a failed check or
// rejected weight leaves no partial results.
bool ShortestPaths::run() {
  std::string error;
  if (!check(error))
    return fail(pluginProgress, error);
  std::vector<unsigned int> sources, flatPairs;
  const bool single = dataSet->get(paths::SOURCES, sources);
  const bool pairwise = dataSet->get(paths::PAIRS, flatPairs);
  // Equal flags mean that both lists were given or neither was; both cases are refused.
  if (single == pairwise)
    return fail(pluginProgress,
                std::string("Give either ") + paths::SOURCES + " or " + paths::PAIRS + ".");
  if (flatPairs.size() % 2 != 0)
    return fail(pluginProgress, std::string(paths::PAIRS) + " holds an odd number of indices.");
  unsigned int threads = 0;
  dataSet->get(paths::THREADS, threads);
  threads = dimacs::chooseThreads(threads);
  // The cast gives null for a missing property as well as for one of another type, so one message
  // covers both.
  const ovn::DoubleProperty* weights =
      dynamic_cast<const ovn::DoubleProperty*>(graph->findProperty("weights"));
  if (weights == nullptr)
    return fail(pluginProgress, "The graph has no \"weights\" property of numbers to search on.");
  const ovn::Graph* root = graph->getRoot();
  if (graph != root)
    return fail(pluginProgress, "The shortest paths run on a root graph.");
  const std::uint32_t n = graph->nodeCount();
  // The searches index their distance arrays with these numbers without a check of their own, so
  // an index equal to n must already stop here.
  for (const unsigned int v : single ? sources : flatPairs)
    if (v >= n)
      return fail(pluginProgress, "Node index " + std::to_string(v) + " is beyond the graph's " +
                                      std::to_string(n) + " nodes.");
  try {
    paths::ArcTable table;
    // Edge ids are taken to run from 0 to edgeCount() - 1, and node ids serve directly as table
    // indices. buildArcTable calls this twice for each edge, first to count and then to place, so
    // both calls must give the same answer.
    const auto arcAt = [&](std::uint64_t e, std::uint32_t& s, std::uint32_t& t, double& w) {
      const ovn::edge edge(static_cast<unsigned int>(e));
      s = graph->source(edge).id;
      t = graph->target(edge).id;
      w = weights->getEdgeValue(edge);
    };
    if (!paths::buildArcTable(n, graph->edgeCount(), arcAt, table, error))
      return fail(pluginProgress, "The shortest paths cannot run: " + error + ".");
    // Pairs are searched from both ends: the reversed arcs, built once for all threads.
    const paths::ArcTable reverse = single ? paths::ArcTable() : paths::reverseArcTable(table);
    std::vector<unsigned long long> checksums, reached, distances;
    std::vector<double> seconds;
    // Started once the tables are built: the wall time covers the queries and the copying of their
    // answers, not the preparation.
    const auto started = std::chrono::steady_clock::now();
    if (single) {
      const std::vector<std::uint32_t> list(sources.begin(), sources.end());
      // Answers come back in the order of the list, whichever thread found them, so entry k of
      // each result belongs to source k.
      for (const paths::SourceAnswer& a : paths::answerSources(table, list, threads)) {
        checksums.push_back(a.checksum);
        reached.push_back(a.reached);
        seconds.push_back(a.seconds);
      }
    } else {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
      // The even length checked above makes k + 1 valid: 3, 7, 3, 9 becomes the pairs (3, 7) and
      // (3, 9).
      for (std::size_t k = 0; k < flatPairs.size(); k += 2)
        list.emplace_back(flatPairs[k], flatPairs[k + 1]);
      for (const paths::PairAnswer& a : paths::answerPairs(table, reverse, list, threads)) {
        // A pair without a path keeps UNREACHED, the largest 64-bit value.
        distances.push_back(a.distance);
        seconds.push_back(a.seconds);
      }
    }
    dataSet->set(paths::WALL_SECONDS,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // All four lists are set in both modes; those that do not apply are left empty, such as
    // distances for a run from sources.
    dataSet->set(paths::CHECKSUMS, checksums);
    dataSet->set(paths::REACHED, reached);
    dataSet->set(paths::DISTANCES, distances);
    dataSet->set(paths::SECONDS, seconds);
    // The type is spelled out because std::uint64_t may be unsigned long, a different type from
    // the unsigned long long used for the other results.
    dataSet->set<unsigned long long>(paths::MIN_WEIGHT, table.minWeight);
    dataSet->set<unsigned long long>(paths::MAX_WEIGHT_OUT, table.maxWeight);
    // buildArcTable has refused any negative weight by now, so no cycle can sum below 0.
    dataSet->set(paths::NEGATIVE_CYCLE, false);
    const std::size_t queries = single ? sources.size() : flatPairs.size() / 2;
    // The same bound onThreads puts on its workers: 8 threads for 3 queries give 3, and an empty
    // list still gives 1.
    dataSet->set(paths::THREADS_USED, static_cast<unsigned int>(std::max<std::size_t>(
                                          1, std::min<std::size_t>(threads, queries))));
  } catch (const std::bad_alloc&) {
    // Must stand before the std::exception handler, which would otherwise catch std::bad_alloc
    // too.
    return fail(pluginProgress, "Not enough memory for the shortest paths.");
  } catch (const std::exception& e) {
    return fail(pluginProgress, std::string("The shortest paths failed: ") + e.what());
  }
  return true;
}

/// Builds ShortestPaths objects for the registry.
class ShortestPathsFactory : public ovn::FactoryInterface {
public:
  // Construction alone registers the factory, so defining the static object below is enough.
  ShortestPathsFactory() { ovn::PluginLister::registerPlugin(this); }
  ~ShortestPathsFactory() {}
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new ShortestPaths(context);
  }
};

// Registers the plug-in when the library is loaded; it stays registered until the process ends.
static ShortestPathsFactory ShortestPathsFactoryInitializer;
