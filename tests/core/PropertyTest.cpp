/*
 * Checks how graph properties store, copy, convert and announce the values of nodes and edges,
 * using the double and layout properties. The fixture builds a fresh path of four nodes for each
 * test, and the test makes its own properties on it, so no values pass from one test to another.
 * Values go in through setters, text, boxes or binary streams and are read back through getters
 * and iterators, while a recorder attached as a listener keeps the order of notifications. Nodes
 * and edges get ids in creation order from 0, so expected ids equal the indices into n and e.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NotificationRecorder.h"
#include "TestIterators.h"
#include "orvane/DataSet.h"
#include "orvane/DoubleProperty.h"
#include "orvane/Graph.h"
#include "orvane/LayoutProperty.h"
#include "orvane/PropertyTypes.h"
#include "orvane/Streams.h"

using namespace ovn;

namespace {

typedef NotificationRecorder Recorder;

// Builds the path 0 -> 1 -> 2 -> 3, so e[k] joins n[k] to n[k + 1]. The properties are locals of
// the test bodies and are therefore destroyed before the graph they belong to.
struct PropertyTest : public ::testing::Test {
  PropertyTest() {
    g->createNodes(4, n);
    for (int k = 0; k < 3; ++k)
      e.push_back(g->createEdge(n[k], n[k + 1]));
  }
  std::unique_ptr<Graph> g{newGraph()};
  std::vector<node> n;
  std::vector<edge> e;
};

} // namespace

TEST_F(PropertyTest, DoubleValuesSurviveTheSwitchFromIntegerToWideStorage) {
  DoubleProperty p(g.get(), "weights");
  EXPECT_EQ(p.getNodeValue(n[3]), 0.0);
  p.setEdgeValue(e[0], 7);
  // The lowest 32-bit integer: together with 7 it can still be held in integer storage.
  p.setEdgeValue(e[2], -2147483648.0);
  EXPECT_EQ(p.getEdgeValue(e[1]), 0.0); // the gap reads as the default
  // None of these survives as a 32-bit integer: 0.5 has a fraction, 4294967296 is 2^32, -0.0 would
  // lose its sign, and the last two are out of range.
  const double awkward[] = {0.5, 4294967296.0, -0.0, 1e300,
                            std::numeric_limits<double>::infinity()};
  for (double v : awkward) {
    p.setEdgeValue(e[1], v);
    EXPECT_EQ(p.getEdgeValue(e[1]), v);
    // -0.0 == 0.0 is true, so the comparison above cannot see a lost sign.
    EXPECT_EQ(std::signbit(p.getEdgeValue(e[1])), std::signbit(v));
  }
  EXPECT_EQ(p.getEdgeValue(e[0]), 7.0);
  EXPECT_EQ(p.getEdgeValue(e[2]), -2147483648.0);
  // Ids far beyond the graph still read the default.
  EXPECT_EQ(p.getEdgeValue(edge(1000000)), 0.0);
}

TEST_F(PropertyTest, SetAllMakesANewDefaultForOneKindOnly) {
  DoubleProperty p(g.get(), "weights");
  p.setNodeValue(n[1], 3);
  p.setEdgeValue(e[1], 4);
  // Replaces the default and also drops the value 3 that n[1] had of its own. Edges have a
  // separate default and keep theirs.
  p.setAllNodeValue(2.5);
  EXPECT_EQ(p.getNodeValue(n[1]), 2.5);
  EXPECT_EQ(p.getNodeDefaultValue(), 2.5);
  EXPECT_EQ(p.getEdgeValue(e[1]), 4.0);
  p.setNodeValue(n[0], 9); // narrow values after a wide default
  EXPECT_EQ(p.getNodeValue(n[0]), 9.0);
  EXPECT_EQ(p.getNodeValue(n[2]), 2.5);
}

TEST_F(PropertyTest, SettersNotifyBeforeAndAfterAndSetAllOnce) {
  DoubleProperty p(g.get(), "weights");
  LayoutProperty l(g.get(), "viewLayout");
  // One recorder listens to both properties, so the list shows the calls in the order they were
  // made.
  Recorder r;
  p.addListener(&r);
  l.addListener(&r);
  p.setNodeValue(n[2], 1);
  p.setEdgeValue(e[1], 1);
  p.setAllEdgeValue(3);
  l.setNodeValue(n[0], Coord(1, 2, 0));
  l.setAllNodeValue(Coord());
  p.erase(n[2]);
  // Six calls with two entries each. Setting all values sends one pair whatever the number of
  // elements, and erase is announced like a node being set.
  EXPECT_EQ(r.seen, (std::vector<std::string>{"beforeNode 2", "afterNode 2", "beforeEdge 1",
                                              "afterEdge 1", "beforeAllEdge", "afterAllEdge",
                                              "beforeNode 0", "afterNode 0", "beforeAllNode",
                                              "afterAllNode", "beforeNode 2", "afterNode 2"}));
  p.removeListener(&r);
  l.removeListener(&r);
  p.setNodeValue(n[0], 5);
  // Still the 12 entries from before: a removed listener hears nothing of the last set.
  EXPECT_EQ(r.seen.size(), 12u);
}

TEST_F(PropertyTest, NonDefaultElementsAreEnumeratedInIdOrderAndFilteredByGraph) {
  DoubleProperty p(g.get(), "weights");
  p.setNodeValue(n[3], 1);
  p.setNodeValue(n[1], 2);
  p.setNodeValue(n[2], 0); // the default: no value of its own
  // Node 3 was set first, yet the ids come in ascending order.
  EXPECT_EQ(drain(p.getNonDefaultValuatedNodes()), (std::vector<unsigned int>{1, 3}));
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 2u);
  Graph* sub = g->addSubGraph();
  sub->addNode(n[3]);
  EXPECT_EQ(drain(p.getNonDefaultValuatedNodes(sub)), (std::vector<unsigned int>{3}));
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(sub), 1u);
  EXPECT_EQ(p.numberOfNonDefaultValuatedEdges(), 0u);
  // An element at the default has no value to box, so the answer is null. For n[1] below, the
  // caller gets a new box and owns it.
  EXPECT_EQ(p.getNonDefaultDataMemValue(n[2]), nullptr);
  std::unique_ptr<DataMem> box(p.getNonDefaultDataMemValue(n[1]));
  ASSERT_NE(dynamic_cast<TypedValueContainer<double>*>(box.get()), nullptr);
  EXPECT_EQ(static_cast<TypedValueContainer<double>*>(box.get())->value, 2.0);
}

TEST_F(PropertyTest, CopyOfOneElementHonoursIfNotDefault) {
  DoubleProperty a(g.get(), "a"), b(g.get(), "b");
  a.setNodeValue(n[0], 4);
  // The target comes first: this copies the value 4 of n[0] in a to n[1] in b.
  EXPECT_TRUE(b.copy(n[1], n[0], &a));
  EXPECT_EQ(b.getNodeValue(n[1]), 4.0);
  // n[3] has the default in a, so with the last argument true nothing is copied and the result is
  // false. A null source or a property of another type is refused too.
  EXPECT_FALSE(b.copy(n[2], n[3], &a, true));
  EXPECT_FALSE(b.copy(n[2], n[0], nullptr));
  LayoutProperty other(g.get(), "l");
  EXPECT_FALSE(b.copy(n[2], n[0], &other));
}

TEST_F(PropertyTest, AssignmentCopiesDefaultsInTheSameGraphAndSharedElementsAcrossGraphs) {
  DoubleProperty source(g.get(), "s");
  source.setAllNodeValue(1);
  source.setNodeValue(n[2], 8);
  source.setEdgeValue(e[0], 6);
  DoubleProperty same(g.get(), "t");
  same.setNodeValue(n[0], 3);
  // Both properties are on the same graph, so the result is a full copy: the default becomes 1 and
  // the 3 that n[0] had is gone.
  same.copy(&source);
  EXPECT_EQ(same.getNodeDefaultValue(), 1.0);
  EXPECT_EQ(same.getNodeValue(n[0]), 1.0);
  EXPECT_EQ(same.getNodeValue(n[2]), 8.0);
  EXPECT_EQ(same.getEdgeValue(e[0]), 6.0);

  Graph* sub = g->addSubGraph();
  sub->addNode(n[2]);
  sub->addNode(n[3]);
  std::unique_ptr<Graph> other(newGraph());
  other->createNode(); // only node 0
  DoubleProperty inOther(other.get(), "o");
  inOther.setNodeValue(node(0), 5);
  DoubleProperty onSub(sub, "u");
  onSub.setNodeValue(n[3], 7);
  onSub.copy(&inOther); // node 0 is not in sub, and sub's nodes are not in other
  EXPECT_EQ(onSub.getNodeValue(n[3]), 7.0);
  EXPECT_EQ(onSub.getNodeDefaultValue(), 0.0);
  DoubleProperty onRoot(g.get(), "r");
  onRoot.setNodeValue(n[1], 2);
  // Across graphs, elements found in both are copied and defaults are left alone. Node 0 is in
  // both, so it takes the 5; node 1 exists here only and keeps its 2.
  onRoot.copy(&inOther);
  EXPECT_EQ(onRoot.getNodeValue(n[0]), 5.0);
  EXPECT_EQ(onRoot.getNodeValue(n[1]), 2.0);

  // A property without a graph takes over the graph of the source it copies.
  DoubleProperty orphan(nullptr, "x");
  orphan.copy(&source);
  EXPECT_EQ(orphan.getGraph(), g.get());
  EXPECT_EQ(orphan.getNodeValue(n[2]), 8.0);
}

TEST_F(PropertyTest, TextAndBoxedAccessConvertOrRefuse) {
  DoubleProperty p(g.get(), "weights");
  EXPECT_TRUE(p.setNodeStringValue(n[0], "2.5"));
  EXPECT_EQ(p.getNodeValue(n[0]), 2.5);
  EXPECT_EQ(p.getNodeStringValue(n[0]), "2.5");
  EXPECT_EQ(DoubleType::toString(0.1), "0.1");
  // Text left over after the number makes the whole conversion fail, and the old value stays.
  EXPECT_FALSE(p.setNodeStringValue(n[0], "2.5x"));
  EXPECT_FALSE(p.setAllEdgeStringValue(""));
  EXPECT_EQ(p.getNodeValue(n[0]), 2.5);

  LayoutProperty l(g.get(), "viewLayout");
  // Blanks after a comma are accepted when reading, but the text written back has none.
  EXPECT_TRUE(l.setNodeStringValue(n[1], "(1.5, -2,3)"));
  EXPECT_EQ(l.getNodeValue(n[1]), Coord(1.5f, -2.0f, 3.0f));
  EXPECT_EQ(l.getNodeStringValue(n[1]), "(1.5,-2,3)");
  // In turn: no parentheses, four numbers, no numbers, a single number, and no text.
  for (const char* bad : {"1,2,3", "(1,2,3,4)", "(a,b)", "(1)", ""})
    EXPECT_FALSE(l.setNodeStringValue(n[1], bad)) << bad;

  TypedValueContainer<double> box(6);
  p.setEdgeDataMemValue(e[2], &box);
  EXPECT_EQ(p.getEdgeValue(e[2]), 6.0);
  // A box of the wrong type is ignored rather than converted, even though "7" could be read as a
  // number. A null box is ignored as well.
  TypedValueContainer<std::string> wrongKind("7");
  p.setEdgeDataMemValue(e[2], &wrongKind);
  p.setEdgeDataMemValue(e[2], nullptr);
  EXPECT_EQ(p.getEdgeValue(e[2]), 6.0);
}

TEST_F(PropertyTest, SerialisedValuesRoundTripAndShortStreamsFail) {
  LayoutProperty l(g.get(), "viewLayout");
  l.setNodeValue(n[2], Coord(1.25f, -3.0f, 0.0f));
  std::stringstream bytes;
  l.writeNodeValue(bytes, n[2]);
  EXPECT_EQ(bytes.str().size(), l.nodeValueSize());
  LayoutProperty back(g.get(), "back");
  Recorder r;
  back.addListener(&r);
  ASSERT_TRUE(back.readNodeValue(bytes, n[0]));
  EXPECT_EQ(back.getNodeValue(n[0]), Coord(1.25f, -3.0f, 0.0f));
  // Reading from a stream stores the value without telling the listeners, unlike a setter.
  EXPECT_TRUE(r.seen.empty());
  back.removeListener(&r);

  // Two bytes are too few for a coordinate, so the read fails and n[1] keeps its default.
  std::istringstream shortStream(std::string("\x01\x02", 2));
  EXPECT_FALSE(back.readNodeValue(shortStream, n[1]));
  EXPECT_EQ(back.getNodeValue(n[1]), Coord());

  std::string text;
  std::stringstream s;
  StringType::writeb(s, std::string("a\0b", 3));
  // A four-byte length, lowest byte first, then the characters: 4 + 3 = 7 bytes. The zero inside
  // the text is data. The literal is split because the "a" would otherwise be read as part of
  // \x00.
  EXPECT_EQ(s.str(), std::string("\x03\x00\x00\x00"
                                 "a\0b",
                                 7));
  ASSERT_TRUE(StringType::readb(s, text));
  EXPECT_EQ(text, std::string("a\0b", 3));
  // Claims five characters but holds two.
  std::istringstream truncated(std::string("\x05\x00\x00\x00"
                                           "ab",
                                           6));
  EXPECT_FALSE(StringType::readb(truncated, text));
  // A huge claimed length fails on the short stream instead of allocating it.
  std::istringstream huge(std::string("\xff\xff\xff\xff"
                                      "x",
                                      5));
  EXPECT_FALSE(StringType::readb(huge, text));
}

TEST_F(PropertyTest, CalculatorsOfAnotherKindAreRefused) {
  DoubleProperty p(g.get(), "weights");
  LayoutProperty::MetaValueCalculator layoutCalc;
  DoubleProperty::MetaValueCalculator doubleCalc;
  std::ostringstream warnings;
  setWarningOutput(&warnings);
  // The calculator is for another value type, so it is refused with a warning and the property
  // stays without one. Null, further down, is accepted and clears it.
  p.setMetaValueCalculator(&layoutCalc);
  setWarningOutput(nullptr);
  EXPECT_EQ(p.getMetaValueCalculator(), nullptr);
  EXPECT_NE(warnings.str().find("setMetaValueCalculator"), std::string::npos);
  p.setMetaValueCalculator(&doubleCalc);
  EXPECT_EQ(p.getMetaValueCalculator(), &doubleCalc);
  p.setMetaValueCalculator(nullptr);
  EXPECT_EQ(p.getMetaValueCalculator(), nullptr);
}

TEST_F(PropertyTest, CompareOrdersValues) {
  DoubleProperty p(g.get(), "weights");
  p.setNodeValue(n[0], 1);
  p.setNodeValue(n[1], 2);
  EXPECT_EQ(p.compare(n[0], n[1]), -1);
  EXPECT_EQ(p.compare(n[1], n[0]), 1);
  // Neither node was set, so two defaults are compared.
  EXPECT_EQ(p.compare(n[2], n[3]), 0);
  // Makes an empty property of the same type under the new name: the values 1 and 2 are not
  // carried over. The caller owns it.
  std::unique_ptr<PropertyInterface> clone(p.clonePrototype(g.get(), "c"));
  EXPECT_EQ(clone->getTypename(), "double");
  EXPECT_EQ(clone->getName(), "c");
  EXPECT_EQ(clone->numberOfNonDefaultValuatedNodes(), 0u);
}
