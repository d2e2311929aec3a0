// The bulk fills of the graph and the dense properties, against the same
// changes made one element at a time.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TestIterators.h"
#include "orvane/DoubleProperty.h"
#include "orvane/Graph.h"
#include "orvane/LayoutProperty.h"

using namespace ovn;

namespace {

// Runs part(k) for k in 0..parts-1, each on its own thread.
void onThreads(unsigned int parts, const std::function<void(unsigned int)>& part) {
  // The captures of part may refer to the caller's locals, since all threads are joined before
  // this returns.
  std::vector<std::thread> threads;
  for (unsigned int k = 0; k < parts; ++k)
    threads.emplace_back(part, k);
  for (std::thread& t : threads)
    t.join();
}

// Part k of count items split into parts: [begin, end).
unsigned int partBegin(unsigned int count, unsigned int parts, unsigned int k) {
  // Part k ends where part k + 1 begins, so the parts leave no gap and no overlap: 40 items in 3
  // parts start at 0, 13 and 26, and k = parts gives 40. The product is taken in 64 bits because
  // count * k may not fit in 32.
  return static_cast<unsigned int>(std::uint64_t(count) * k / parts);
}

// Keeps the events it hears as "name id" strings in order of arrival, so that two runs can be
// compared as lists. It has no lock, so a property it listens to has to be filled from one thread.
struct Recorder : public Observable {
  std::vector<std::string> seen;
  void treatEvent(const Event& event) override {
    // The cast is unchecked: a Recorder may listen only to objects that send PropertyEvents.
    const PropertyEvent& e = static_cast<const PropertyEvent&>(event);
    // An event carries a node or an edge; when its node is not valid, the id is taken from the
    // edge.
    seen.push_back(std::string(eventName(e)) + " " +
                   std::to_string(e.getNode().isValid() ? e.getNode().id : e.getEdge().id));
  }
};

// Builds the same graph twice, as a range filled on four threads and as single edges, then
// compares ends and degrees.
TEST(BulkFillTest, EdgeRangesFilledOnThreadsMatchEdgesCreatedOneByOne) {
  const unsigned int nodeCount = 50, edgeCount = 10000, threads = 4;
  std::unique_ptr<Graph> bulk(newGraph()), single(newGraph());
  std::vector<node> nb, ns;
  // A node first, so that node index k is not node id k.
  bulk->createNode();
  single->createNode();
  bulk->createNodes(nodeCount, nb);
  single->createNodes(nodeCount, ns);
  // Gives the source and target indices of edge k: k = 3 gives 21 and 40. The pairs repeat every
  // 50 edges, so the four parts add edges to the same nodes at the same time, and the degree
  // checks below would show a lost count.
  const auto ends = [&](unsigned int k) {
    return std::make_pair(k * 7 % nodeCount, (k * 13 + 1) % nodeCount);
  };
  // One edge before, so that the range does not start at 0.
  single->createEdge(ns[1], ns[2]);
  bulk->createEdge(nb[1], nb[2]);
  for (unsigned int k = 0; k < edgeCount; ++k)
    single->createEdge(ns[ends(k).first], ns[ends(k).second]);

  // Room is made first, so that the range fits. A range as large as the whole capacity still does
  // not, because the edge created above already takes a slot.
  bulk->reserveEdgeSlots(edgeCount);
  ASSERT_TRUE(bulk->rangeFits(edgeCount));
  EXPECT_FALSE(bulk->rangeFits(bulk->edgeCapacity()));
  // The ids are taken once, before any thread starts; the threads then only set the ends of ids
  // that exist. Id 0 belongs to the single edge, hence first is 1.
  const edge first = bulk->addEdgeRange(edgeCount);
  EXPECT_EQ(first.id, 1u);
  EXPECT_EQ(bulk->edgeCount(), edgeCount + 1);
  // Half the parts edge by edge, the others as ranges of node indices.
  onThreads(threads, [&](unsigned int part) {
    // Each part sets its own ids only: part 0 takes edges 1 to 2500, part 1 edges 2501 to 5000.
    const unsigned int begin = partBegin(edgeCount, threads, part);
    const unsigned int end = partBegin(edgeCount, threads, part + 1);
    if (part % 2 == 0) {
      for (unsigned int k = begin; k < end; ++k)
        bulk->setEnds(edge(first.id + k), nb[ends(k).first], nb[ends(k).second]);
      return;
    }
    // A flat list with two entries an edge, source index then target index, so it holds 2 * (end -
    // begin) numbers.
    std::vector<unsigned int> pairs;
    for (unsigned int k = begin; k < end; ++k) {
      pairs.push_back(ends(k).first);
      pairs.push_back(ends(k).second);
    }
    // The pairs hold indices into nb, not node ids; nb[0].id is the id that index 0 stands for.
    // This relies on the nodes made by createNodes having consecutive ids.
    bulk->setEndsRange(edge(first.id + begin), end - begin, pairs.data(), nb[0].id);
  });
  // The bound is inclusive: the edge made before the range and the range itself give edgeCount + 1
  // edges.
  for (unsigned int id = 0; id <= edgeCount; ++id) {
    ASSERT_EQ(bulk->source(edge(id)), single->source(edge(id))) << "edge " << id;
    ASSERT_EQ(bulk->target(edge(id)), single->target(edge(id))) << "edge " << id;
  }
  // The 10000 edges go 200 times through the 50 pairs, so each node has 200 edges out and 200 in,
  // plus the first single edge at nodes 1 and 2.
  for (unsigned int k = 0; k < nodeCount; ++k) {
    EXPECT_EQ(bulk->outdeg(nb[k]), single->outdeg(ns[k]));
    EXPECT_EQ(bulk->indeg(nb[k]), single->indeg(ns[k]));
  }
  // Single edges go on after a range.
  EXPECT_EQ(bulk->createEdge(nb[0], nb[0]).id, edgeCount + 1);
}

// Adds the range at the bottom of a chain of three graphs and looks for it in each of them.
TEST(BulkFillTest, ARangeAddedToASubgraphIsInEveryAncestor) {
  std::unique_ptr<Graph> root(newGraph());
  std::vector<node> n;
  root->createNodes(3, n);
  root->createEdge(n[0], n[1]);
  Graph* middle = root->addSubGraph("middle");
  Graph* leaf = middle->addSubGraph("leaf");
  leaf->addNode(n[0]);
  leaf->addNode(n[2]);
  // The root's own edge has id 0, so the range gets ids 1 and 2. Edge 0 was never added to the
  // subgraphs, which is why only the root lists it below.
  const edge first = leaf->addEdgeRange(2);
  leaf->setEnds(first, n[0], n[2]);
  leaf->setEnds(edge(first.id + 1), n[2], n[0]);
  for (Graph* g : {root.get(), middle, leaf})
    EXPECT_EQ(drain(g->allEdges()), (g == root.get() ? std::vector<unsigned int>{0, 1, 2}
                                                     : std::vector<unsigned int>{1, 2}))
        << g->getName();
  EXPECT_EQ(leaf->outdeg(n[2]), 1u);
  // The ends were set through leaf but are read through root: edge 2 is first.id + 1, which starts
  // at n[2].
  EXPECT_EQ(root->source(edge(2)), n[2]);
}

TEST(BulkFillTest, ARangeBeyondTheIdsLeftChangesNothing) {
  std::unique_ptr<Graph> g(newGraph());
  std::vector<node> n;
  g->createNodes(1, n);
  g->createEdge(n[0], n[0]);
  // With one edge present, this range would bring the count to 4294967295, the largest unsigned
  // int. The refusal has to come before any change, as the count read afterwards shows.
  EXPECT_THROW(g->addEdgeRange(std::numeric_limits<unsigned int>::max() - 1), std::length_error);
  EXPECT_EQ(g->edgeCount(), 1u);
}

// One fill of a double property's edge values, made both ways.
struct DoubleCase {
  // Also the suffix of the test's name, so it must be unique among the cases and made of
  // characters that GoogleTest accepts there.
  const char* name;
  // Value k goes to edge id 3 + k, as the test's range starts at 3.
  std::vector<double> values;
  std::vector<bool> given; // empty: every value given
  // A value stored before the fill at an id the fill covers, or none.
  int presetId;
};

// CTest lists a case by its name, not by its bytes.
void PrintTo(const DoubleCase& c, std::ostream* os) {
  *os << c.name;
}

class DoubleFillTest : public ::testing::TestWithParam<DoubleCase> {};

// Stores the case's values in one property by a threaded fill and in another by single stores,
// both starting from the same default and earlier values.
TEST_P(DoubleFillTest, ThreadsStoreWhatOneByOneStores) {
  const DoubleCase& c = GetParam();
  const unsigned int count = static_cast<unsigned int>(c.values.size()), first = 3, threads = 3;
  DoubleProperty bulk(nullptr), single(nullptr);
  for (DoubleProperty* p : {&bulk, &single}) {
    p->setAllEdgeValue(-1);
    // Edge 1 lies below the range, so its value has to survive the move of the storage when the
    // range is opened.
    p->setEdgeValue(edge(1), 5);
    if (c.presetId >= 0)
      p->setEdgeValue(edge(static_cast<unsigned int>(c.presetId)), 77);
  }
  // Becomes true when a value that is really given does not fit the narrow form. Values not given
  // are left out, since they are never stored.
  bool wide = false;
  for (unsigned int k = 0; k < count; ++k) {
    if (c.given.empty() || c.given[k]) {
      single.setEdgeValue(edge(first + k), c.values[k]);
      wide = wide || !DoubleValueArray::isNarrow(c.values[k]);
    }
  }
  // A vector<bool> has no array of bytes to point into, so the flags are copied to one byte each.
  // The pointer stays null when every value is given.
  std::unique_ptr<unsigned char[]> given;
  if (!c.given.empty()) {
    given.reset(new unsigned char[count]);
    for (unsigned int k = 0; k < count; ++k)
      given[k] = c.given[k];
  }
  // Asked before opening, because opening makes the room: the same question right after it has to
  // answer false.
  EXPECT_EQ(bulk.edgeRangeMoves(first + count, wide), true);
  bulk.openEdgeRange(first, first + count, wide);
  EXPECT_FALSE(bulk.edgeRangeMoves(first + count, wide));
  onThreads(threads, [&](unsigned int part) {
    const unsigned int b = partBegin(count, threads, part), e = partBegin(count, threads, part + 1);
    // Ids, values and flags are all shifted by the same b, so each thread reads and writes its own
    // slice only.
    bulk.fillEdgeValues(first + b, e - b, c.values.data() + b, given ? given.get() + b : nullptr);
  });
  // Closed only once, after onThreads has joined all the threads that fill the range.
  bulk.closeEdgeRange();
  // Goes from id 0 to two ids past the range, so a write outside it would show as well.
  for (unsigned int id = 0; id < first + count + 2; ++id) {
    const double a = bulk.getEdgeValue(edge(id)), b = single.getEdgeValue(edge(id));
    // -0.0 == 0.0 is true, so the signs are compared too.
    ASSERT_TRUE(a == b && std::signbit(a) == std::signbit(b))
        << "edge " << id << ": " << a << " against " << b;
  }
  // Values equal to the default have to count alike in both: ramp(3000, 1) holds -1 at k = 99,
  // which is the default set above.
  EXPECT_EQ(drain(bulk.getNonDefaultValuatedEdges()), drain(single.getNonDefaultValuatedEdges()));
  // Single stores go on after the fill.
  bulk.setEdgeValue(edge(first + count), 9.5);
  EXPECT_EQ(bulk.getEdgeValue(edge(first + count)), 9.5);
}

// Returns n values from -100 upwards: a step of 0.25 gives -100, -99.75, -99.5 and so on.
std::vector<double> ramp(unsigned int n, double step) {
  std::vector<double> v(n);
  for (unsigned int k = 0; k < n; ++k)
    v[k] = step * k - 100;
  return v;
}

// The flag is false at every third place, starting with the first: n = 4 gives false, true, true,
// false.
std::vector<bool> everyThird(unsigned int n) {
  std::vector<bool> v(n);
  for (unsigned int k = 0; k < n; ++k)
    v[k] = k % 3 != 0;
  return v;
}

// A preset id p meets value p - 3. Id 3 is k = 0, which everyThird leaves out, so 77 stays; id 5
// is k = 2, whose value -98 replaces 77.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleFillTest,
    ::testing::Values(DoubleCase{"integers", ramp(3000, 1), {}, -1},
                      DoubleCase{"fractions", ramp(3000, 0.25), {}, -1},
                      DoubleCase{"minusZero", {1, -0.0, 2}, {}, -1},
                      DoubleCase{"someNotGiven", ramp(3000, 1), everyThird(3000), -1},
                      DoubleCase{"notGivenKeepsAnEarlierValue", ramp(30, 1), everyThird(30), 3},
                      DoubleCase{"givenReplacesAnEarlierValue", ramp(30, 1), {}, 5},
                      DoubleCase{"defaultValues", std::vector<double>(40, -1), {}, -1}),
    [](const ::testing::TestParamInfo<DoubleCase>& info) { return info.param.name; });

TEST(BulkFillTest, PointsScatteredOnThreadsMatchPointsSetOneByOne) {
  // Each thread owns a slice of ids and sets points inside it, some twice.
  const unsigned int nodes = 9000, threads = 3, oldSize = 10;
  const Coord fallback(1, 2, 3);
  LayoutProperty bulk(nullptr), single(nullptr);
  for (LayoutProperty* p : {&bulk, &single}) {
    p->setAllNodeValue(fallback);
    // Gives ids up to oldSize - 1 a place before the range is opened at oldSize.
    p->setNodeValue(node(oldSize - 1), Coord(-1, -1, 0));
    p->setNodeValue(node(4), Coord(4, 4, 0));
  }
  std::vector<std::vector<unsigned int>> ids(threads);
  std::vector<std::vector<Coord>> points(threads);
  for (unsigned int part = 0; part < threads; ++part) {
    const unsigned int b = std::max(oldSize, partBegin(nodes, threads, part));
    // The step skips ids that leave 2 when divided by 3 (10, 12, 13, 15, 16, 18), so the range has
    // gaps that must read as fallback.
    for (unsigned int id = b; id < partBegin(nodes, threads, part + 1); id += 1 + id % 3) {
      ids[part].push_back(id);
      points[part].push_back(Coord(float(id), -float(id), 0));
      if (id % 5 == 0) { // the later point wins
        ids[part].push_back(id);
        points[part].push_back(Coord(0.5f, float(id), 0));
      }
    }
  }
  // The first slice also changes an id that was there before the fill.
  ids[0].push_back(4);
  points[0].push_back(Coord(-0.0f, 0, 0));
  // The single stores follow the order of the lists, so that the later of two points for an id
  // wins here too.
  for (unsigned int part = 0; part < threads; ++part)
    for (std::size_t k = 0; k < ids[part].size(); ++k)
      single.setNodeValue(node(ids[part][k]), points[part][k]);

  bulk.openNodeRange(oldSize, nodes, false);
  onThreads(threads, [&](unsigned int part) {
    const unsigned int b = std::max(oldSize, partBegin(nodes, threads, part));
    bulk.fillNodeValues(b, partBegin(nodes, threads, part + 1), ids[part].data(),
                        points[part].data(), static_cast<unsigned int>(ids[part].size()));
  });
  bulk.closeNodeRange();
  for (unsigned int id = 0; id < nodes + 1; ++id)
    ASSERT_EQ(bulk.getNodeValue(node(id)), single.getNodeValue(node(id))) << "node " << id;
  // Equal points do not prove that the sign of a zero was kept, so it is checked by itself.
  EXPECT_EQ(std::signbit(bulk.getNodeValue(node(4)).x()), true);
}

TEST(BulkFillTest, OpeningMovesTheStorageOnlyToGrowOrWiden) {
  DoubleProperty p(nullptr);
  p.openEdgeRange(0, 100, false);
  p.fillEdgeValues(0, 100, std::vector<double>(100, 2).data());
  p.closeEdgeRange();
  EXPECT_FALSE(p.edgeRangeMoves(100, false)); // room enough, integers
  EXPECT_TRUE(p.edgeRangeMoves(100, true));   // the integers widen
  EXPECT_TRUE(p.edgeRangeMoves(1u << 20, false));
  // An empty range: it gives no new ids and only widens the storage. Edge 99 must still read 2
  // afterwards.
  p.openEdgeRange(100, 100, true);
  EXPECT_FALSE(p.edgeRangeMoves(100, true));
  EXPECT_EQ(p.getEdgeValue(edge(99)), 2);
  p.closeEdgeRange();
}

// One recorder hears both the edge and the node property of its side, so the order of events
// between the two is compared as well.
TEST(BulkFillTest, ListenersHearWhatSingleStoresWouldSend) {
  DoubleProperty bulk(nullptr), single(nullptr);
  LayoutProperty points(nullptr), singlePoints(nullptr);
  Recorder heardBulk, heardSingle;
  bulk.addListener(&heardBulk);
  points.addListener(&heardBulk);
  single.addListener(&heardSingle);
  singlePoints.addListener(&heardSingle);

  const double v[] = {1.5, 2, 3};
  // Edge 3 is not given, so it must send nothing; the single stores skip it too.
  const unsigned char given[] = {1, 0, 1};
  bulk.openEdgeRange(2, 5, true);
  bulk.fillEdgeValues(2, 3, v, given);
  bulk.closeEdgeRange();
  single.setEdgeValue(edge(2), 1.5);
  single.setEdgeValue(edge(4), 3);

  // The ids are not sorted on purpose: the events have to follow the order of the list, 3 before
  // 1.
  const unsigned int ids[] = {3, 1};
  const Coord c[] = {Coord(1, 1, 0), Coord(2, 2, 0)};
  points.openNodeRange(0, 4, false);
  points.fillNodeValues(0, 4, ids, c, 2);
  points.closeNodeRange();
  singlePoints.setNodeValue(node(3), c[0]);
  singlePoints.setNodeValue(node(1), c[1]);

  EXPECT_EQ(heardBulk.seen, heardSingle.seen);
  // Four stores with two events each. Without this check, two empty lists would pass.
  EXPECT_EQ(heardBulk.seen.size(), 8u);
}

// Compares every edge value below end, sign of zero included, and the
// elements holding values of their own.
void expectSameEdges(const DoubleProperty& bulk, const DoubleProperty& single, unsigned int end,
                     const std::string& when) {
  // A failed ASSERT leaves only this helper; the test that called it goes on.
  for (unsigned int id = 0; id < end; ++id) {
    const double a = bulk.getEdgeValue(edge(id)), b = single.getEdgeValue(edge(id));
    ASSERT_TRUE(a == b && std::signbit(a) == std::signbit(b))
        << when << ", edge " << id << ": " << a << " against " << b;
  }
  EXPECT_EQ(drain(bulk.getNonDefaultValuatedEdges()), drain(single.getNonDefaultValuatedEdges()))
      << when;
}

// Values nearly all 0: a few integers, -0, fractions and a large value, at
// the edges of the 64-id words of the sparse form, after a run of zeros
// longer than a range.
std::vector<double> mostlyZero(unsigned int n) {
  // n must be above 1564, the highest fixed index written below.
  std::vector<double> v(n, 0.0);
  for (unsigned int k = 1500; k < n; k += 97)
    v[k] = static_cast<double>(k % 40);
  v[1500 + 63] = -0.0;
  v[1500 + 64] = 0.5;
  // Too large for a 32-bit integer, so it cannot be kept in the narrow form.
  v[n - 1] = 1e12;
  return v;
}

// 32-bit integers given as they are, into a narrow array, into one opened
// wide, one listened to (each value notified as setEdgeValue would), and as
// a sparse fill: each reads as the same integers stored one by one.
TEST(BulkFillTest, IntegersFilledOnThreadsReadAsSingleStores) {
  const unsigned int first = 2, count = 3000, threads = 3;
  std::vector<std::int32_t> values(count, 0);
  // k = 7 gives 7000021 and k = 14 gives -110866. The products are unsigned because from k = 2149
  // on they pass INT32_MAX, which would overflow in signed arithmetic.
  for (unsigned int k = 0; k < count; k += 7)
    values[k] = static_cast<std::int32_t>(k % 2 ? k * 1000003u : 0u - k * 7919u);
  values[count - 1] = INT32_MIN;
  for (const char* form : {"narrow", "wide", "listened", "sparse"}) {
    const std::string name = form;
    DoubleProperty bulk(nullptr), single(nullptr);
    Recorder heardBulk, heardSingle;
    if (name == "listened") {
      bulk.addListener(&heardBulk);
      single.addListener(&heardSingle);
    }
    for (unsigned int k = 0; k < count; ++k)
      single.setEdgeValue(edge(first + k), values[k]);
    if (name == "sparse") {
      ASSERT_TRUE(bulk.openSparseEdgeRange(first, first + count));
    } else {
      bulk.openEdgeRange(first, first + count, name == "wide");
    }
    // The recorder has no lock and the order of events counts, so the property with a listener is
    // filled by one thread.
    const unsigned int parts = name == "listened" ? 1 : threads;
    onThreads(parts, [&](unsigned int part) {
      const unsigned int b = partBegin(count, parts, part), e = partBegin(count, parts, part + 1);
      if (name == "sparse")
        bulk.fillSparseEdgeIntegers(first + b, e - b, values.data() + b);
      else
        bulk.fillEdgeIntegers(first + b, e - b, values.data() + b);
    });
    bulk.closeEdgeRange();
    expectSameEdges(bulk, single, first + count + 2, name);
    EXPECT_EQ(heardBulk.seen, heardSingle.seen) << name;
  }
}

TEST(BulkFillTest, SparseRangesFilledOnThreadsReadAsSingleStores) {
  const unsigned int first = 5, count = 5000, threads = 4, pieces = 8;
  const std::vector<double> values = mostlyZero(count);
  DoubleProperty bulk(nullptr), single(nullptr);
  for (unsigned int k = 0; k < count; ++k)
    single.setEdgeValue(edge(first + k), values[k]);
  // Ranges opened in order, filled on threads in any order: the first ones
  // hold nothing but zeros.
  for (unsigned int k = 0; k < pieces; ++k)
    ASSERT_TRUE(bulk.openSparseEdgeRange(first + partBegin(count, pieces, k),
                                         first + partBegin(count, pieces, k + 1)));
  EXPECT_FALSE(bulk.openSparseEdgeRange(first, first + 1)); // below the ranges opened
  onThreads(threads, [&](unsigned int part) {
    // Takes the pieces from the back: part 0 fills 7 then 3, part 3 fills 4 then 0. Below 0 the
    // unsigned k wraps to a huge number, which fails k < pieces and ends the loop.
    for (unsigned int k = pieces - 1 - part; k < pieces; k -= threads) {
      const unsigned int b = partBegin(count, pieces, k), e = partBegin(count, pieces, k + 1);
      bulk.fillSparseEdgeValues(first + b, e - b, values.data() + b);
    }
  });
  bulk.closeEdgeRange();
  expectSameEdges(bulk, single, first + count + 70, "after the fill");
  // More sparse ranges after the first fill; then single stores, which make it dense.
  ASSERT_TRUE(bulk.openSparseEdgeRange(first + count + 10, first + count + 20));
  // These go to ids 5015 to 5024. The ids 5005 to 5014 were never opened and must read as 0.
  const double later[10] = {0, 0, 3, 0, 0, 0, 0, 0, 0, -0.0};
  bulk.fillSparseEdgeValues(first + count + 10, 10, later);
  bulk.closeEdgeRange();
  for (unsigned int k = 0; k < 10; ++k)
    single.setEdgeValue(edge(first + count + 10 + k), later[k]);
  expectSameEdges(bulk, single, first + count + 90, "after a second fill");
  for (DoubleProperty* p : {&bulk, &single}) {
    // Three kinds of single store: 0 over the 37 kept at index 1597, a value below the first
    // sparse range, and one beyond the last.
    p->setEdgeValue(edge(first + 1500 + 97), 0);
    p->setEdgeValue(edge(2), 2.5);
    p->setEdgeValue(edge(first + count + 40), 6);
  }
  expectSameEdges(bulk, single, first + count + 90, "after single stores");
}

// A dense range after sparse ones (a chunk of values other than 0) makes the
// sparse form dense first; its opening moves the storage.
TEST(BulkFillTest, ADenseRangeAfterSparseOnesKeepsTheirValues) {
  const unsigned int count = 3000;
  for (const bool wide : {false, true}) {
    std::vector<double> values = mostlyZero(count);
    // Without -0.0 and 0.5 only integers are left, as the loop below also replaces the 1e12 at the
    // end.
    if (!wide) {
      values[1500 + 63] = 0;
      values[1500 + 64] = 0;
    }
    for (unsigned int k = 2000; k < count; ++k)
      values[k] = k % 3 == 0 ? 0 : k;
    DoubleProperty bulk(nullptr), single(nullptr);
    for (unsigned int k = 0; k < count; ++k)
      single.setEdgeValue(edge(k), values[k]);
    ASSERT_TRUE(bulk.openSparseEdgeRange(0, 1000));
    ASSERT_TRUE(bulk.openSparseEdgeRange(1000, 2000));
    onThreads(2, [&](unsigned int part) {
      bulk.fillSparseEdgeValues(part * 1000, 1000, values.data() + part * 1000);
    });
    // True even for integers, since the sparse values need a dense place first.
    EXPECT_TRUE(bulk.edgeRangeMoves(count, false));
    // The flag speaks for the new range only, which holds integers in both rounds; in the wide
    // round the 0.5 and -0.0 stored earlier must still come through.
    bulk.openEdgeRange(2000, count, false);
    bulk.fillEdgeValues(2000, count - 2000, values.data() + 2000);
    bulk.closeEdgeRange();
    EXPECT_FALSE(bulk.openSparseEdgeRange(count, count + 1)); // dense for good
    expectSameEdges(bulk, single, count + 5, wide ? "wide values" : "integers");
  }
}

TEST(BulkFillTest, ASparseRangeIsRefusedUnlessTheDefaultIsZeroAndNothingIsStored) {
  struct Refusal {
    const char* name;
    void (*prepare)(DoubleProperty&);
  };
  // A default of -0 compares equal to 0 and the dense range holds only zeros, yet both must be
  // refused, like the more obvious cases.
  const Refusal refusals[] = {
      {"default 1", [](DoubleProperty& p) { p.setAllEdgeValue(1); }},
      {"default -0", [](DoubleProperty& p) { p.setAllEdgeValue(-0.0); }},
      {"a value stored", [](DoubleProperty& p) { p.setEdgeValue(edge(3), 4); }},
      {"a dense range",
       [](DoubleProperty& p) {
         p.openEdgeRange(0, 2, false);
         p.fillEdgeValues(0, 2, std::vector<double>(2, 0.0).data());
         p.closeEdgeRange();
       }},
  };
  for (const Refusal& r : refusals) {
    DoubleProperty p(nullptr);
    r.prepare(p);
    // Read before the attempt, to show that a refusal changes nothing: edge 3 keeps its value, and
    // edge 15, inside the refused range, still reads the default.
    const double before = p.getEdgeValue(edge(3)), fallback = p.getEdgeDefaultValue();
    EXPECT_FALSE(p.openSparseEdgeRange(10, 20)) << r.name;
    EXPECT_EQ(p.getEdgeValue(edge(3)), before) << r.name;
    EXPECT_EQ(p.getEdgeValue(edge(15)), fallback) << r.name;
  }
}

} // namespace
