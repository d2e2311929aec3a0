/*
 * Checks the graph hierarchy: nodes and edges with their ids and degrees, subgraphs, and named
 * properties. Ids are handed out for the whole hierarchy, so an element created in a subgraph has
 * the same id in each ancestor, while degrees count only the edges of the graph that is asked.
 * Properties are looked up from a graph towards its root, and a graph deletes those attached to
 * it. Each test starts from a new empty root held by the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "TestIterators.h"
#include "orvane/DoubleProperty.h"
#include "orvane/Graph.h"
#include "orvane/LayoutProperty.h"
#include "orvane/Streams.h"

using namespace ovn;

namespace {

// A property that counts its deletions, to see who owns it.
struct CountedProperty : public DoubleProperty {
  // The counter belongs to the test and must outlive the property, whose destructor writes to it.
  CountedProperty(Graph* g, const std::string& n, int* deleted)
      : DoubleProperty(g, n), deleted(deleted) {}
  ~CountedProperty() override { ++*deleted; }
  int* deleted;
};

struct GraphTest : public ::testing::Test {
  std::unique_ptr<Graph> g{newGraph()};
};

} // namespace

TEST_F(GraphTest, BulkAndSingleNodesGetDenseIdsInCreationOrder) {
  std::vector<node> handles(2); // entries already there are replaced
  g->createNodes(3, handles);
  ASSERT_EQ(handles.size(), 3u);
  for (unsigned int k = 0; k < 3; ++k)
    EXPECT_EQ(handles[k].id, k);
  EXPECT_EQ(g->createNode().id, 3u);
  // Asking for no nodes still replaces the vector's content, so the three old handles go.
  g->createNodes(0, handles);
  EXPECT_TRUE(handles.empty());
  EXPECT_EQ(g->nodeCount(), 4u);
  EXPECT_EQ(drain(g->allNodes()), (std::vector<unsigned int>{0, 1, 2, 3}));
  EXPECT_TRUE(g->containsNode(node(3)));
  EXPECT_FALSE(g->containsNode(node(4)));
  EXPECT_FALSE(g->containsNode(node()));
}

TEST_F(GraphTest, EdgesKeepTheirEndsAndParallelEdgesAreDistinct) {
  std::vector<node> n;
  g->createNodes(3, n);
  g->reserveEdgeSlots(10);
  EXPECT_GE(g->edgeCapacity(), 10u);
  const edge a = g->createEdge(n[0], n[1]);
  const edge b = g->createEdge(n[0], n[1]);
  const edge loop = g->createEdge(n[2], n[2]);
  EXPECT_NE(a, b);
  EXPECT_EQ(g->edgeCount(), 3u);
  EXPECT_EQ(g->source(b), n[0]);
  EXPECT_EQ(g->target(b), n[1]);
  EXPECT_EQ(g->source(loop), n[2]);
  EXPECT_EQ(g->target(loop), n[2]);
  // An unknown edge id gives the invalid node instead of failing.
  EXPECT_EQ(g->source(edge(99)), node());
  EXPECT_EQ(g->outdeg(n[0]), 2u);
  EXPECT_EQ(g->indeg(n[1]), 2u);
  // A loop counts once as outgoing and once as incoming.
  EXPECT_EQ(g->outdeg(n[2]), 1u);
  EXPECT_EQ(g->indeg(n[2]), 1u);
  // Degrees follow edges added after the first query.
  g->createEdge(n[1], n[0]);
  EXPECT_EQ(g->outdeg(n[1]), 1u);
  EXPECT_EQ(g->indeg(n[0]), 1u);
  EXPECT_EQ(drain(g->allEdges()), (std::vector<unsigned int>{0, 1, 2, 3}));
}

TEST_F(GraphTest, AnEdgeToANodeOutsideTheGraphIsRefused) {
  std::ostringstream errors;
  setErrorOutput(&errors);
  g->createNode();
  const edge e = g->createEdge(node(0), node(7));
  // The stream is a local of this test, so it has to be detached before it goes out of scope.
  setErrorOutput(nullptr);
  EXPECT_FALSE(e.isValid());
  EXPECT_EQ(g->edgeCount(), 0u);
  EXPECT_NE(errors.str().find("node 7"), std::string::npos);
}

TEST_F(GraphTest, SubgraphsHoldSubsetsAndAddToTheirAncestors) {
  std::vector<node> n;
  g->createNodes(4, n);
  const edge e01 = g->createEdge(n[0], n[1]);
  g->createEdge(n[2], n[3]);
  Graph* sub = g->addSubGraph("sub");
  Graph* subsub = sub->addSubGraph("subsub");
  EXPECT_EQ(sub->getSuperGraph(), g.get());
  EXPECT_EQ(subsub->getRoot(), g.get());
  // The root is its own super graph, so a walk upwards has to stop at a graph that returns itself,
  // not at null.
  EXPECT_EQ(g->getSuperGraph(), g.get());

  sub->addEdge(e01); // brings its ends along
  EXPECT_EQ(sub->nodeCount(), 2u);
  EXPECT_TRUE(sub->containsNode(n[1]));
  EXPECT_FALSE(sub->containsNode(n[2]));
  EXPECT_EQ(drain(sub->allEdges()), (std::vector<unsigned int>{e01.id}));

  // An element created in the deepest graph lands in every ancestor.
  const node fresh = subsub->createNode();
  const edge back = subsub->createEdge(fresh, fresh);
  for (const Graph* h : {static_cast<const Graph*>(g.get()), static_cast<const Graph*>(sub),
                         static_cast<const Graph*>(subsub)}) {
    EXPECT_TRUE(h->containsNode(fresh));
    EXPECT_TRUE(h->containsEdge(back));
  }
  EXPECT_EQ(g->nodeCount(), 5u);
  EXPECT_EQ(sub->nodeCount(), 3u);
  EXPECT_EQ(subsub->nodeCount(), 1u);
  EXPECT_EQ(drain(sub->allNodes()), (std::vector<unsigned int>{0, 1, 4}));
  EXPECT_EQ(sub->outdeg(fresh), 1u);
  // Node 0 has its edge e01 in sub but is not in subsub, where its degree is 0 and not an error.
  EXPECT_EQ(sub->outdeg(n[0]), 1u);
  EXPECT_EQ(subsub->outdeg(n[0]), 0u);

  // Bulk creation in a subgraph gives the same membership.
  std::vector<node> more;
  sub->createNodes(2, more);
  EXPECT_TRUE(g->containsNode(more[1]));
  EXPECT_TRUE(sub->containsNode(more[1]));
  EXPECT_FALSE(subsub->containsNode(more[1]));
}

TEST_F(GraphTest, PropertiesAreFoundLocallyThenInAncestors) {
  Graph* sub = g->addSubGraph();
  DoubleProperty* rootWeights = new DoubleProperty(g.get(), "weights");
  // From here on the graph owns the property, so the test never deletes it.
  g->attachLocalProperty("weights", rootWeights);

  EXPECT_TRUE(sub->hasProperty("weights"));
  EXPECT_FALSE(sub->hasLocalProperty("weights"));
  EXPECT_EQ(sub->findProperty("weights"), rootWeights);
  EXPECT_EQ(sub->findProperty("absent"), nullptr);

  // getProperty reuses the inherited one; getLocalProperty makes a local one.
  EXPECT_EQ(sub->getProperty<DoubleProperty>("weights"), rootWeights);
  // The new local property hides the root's one of the same name for lookups that start at sub.
  DoubleProperty* local = sub->getLocalProperty<DoubleProperty>("weights");
  ASSERT_NE(local, nullptr);
  EXPECT_NE(local, rootWeights);
  EXPECT_EQ(local->getGraph(), sub);
  EXPECT_EQ(sub->findProperty("weights"), local);

  // A visible property of another class is not returned as this one, nor replaced.
  EXPECT_EQ(sub->getProperty<LayoutProperty>("weights"), nullptr);
  EXPECT_EQ(sub->findProperty("weights"), local);

  LayoutProperty* created = g->getProperty<LayoutProperty>("viewLayout");
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(g->hasLocalProperty("viewLayout"));
  EXPECT_EQ(created->getName(), "viewLayout");
}

TEST_F(GraphTest, AGraphDeletesItsPropertiesAndItsSubgraphsTheirs) {
  int deleted = 0;
  Graph* sub = g->addSubGraph();
  g->attachLocalProperty("a", new CountedProperty(g.get(), "a", &deleted));
  sub->attachLocalProperty("b", new CountedProperty(sub, "b", &deleted));
  // Replacing a local property deletes the old one at once.
  g->attachLocalProperty("a", new CountedProperty(g.get(), "a", &deleted));
  EXPECT_EQ(deleted, 1);
  // Dropping the root deletes its second "a" and the "b" of the subgraph, which with the replaced
  // "a" makes 3. It is done inside the test because the fixture would release the graph only after
  // the local counter is gone.
  g.reset();
  EXPECT_EQ(deleted, 3);
}
