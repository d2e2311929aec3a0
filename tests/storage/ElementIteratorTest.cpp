/*
 * Checks the two adapters that turn raw iterators into element iterators: one wraps ids as node or
 * edge handles, the other passes on just the elements that belong to a graph. A list iterator with
 * fixed contents feeds them and raises a flag when it is destroyed, which shows that adapters own
 * what they wrap. Results are drained to plain ids and compared in order, because filtering must
 * not reorder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "TestIterators.h"
#include "orvane/AbstractProperty.h"
#include "orvane/Graph.h"
#include "orvane/Iterator.h"

using namespace ovn;

namespace {

// Hands out fixed values and records its own deletion.
template <typename T> struct ListIterator : public Iterator<T> {
  // The flag may be null when a test does not watch the deletion; otherwise it must outlive the
  // iterator.
  ListIterator(std::vector<T> items, bool* deleted) : items(std::move(items)), deleted(deleted) {}
  ~ListIterator() override {
    if (deleted != nullptr)
      *deleted = true;
  }
  // Has no bounds check, so hasNext() must have answered true before.
  T next() override { return items[pos++]; }
  bool hasNext() override { return pos < items.size(); }
  std::vector<T> items;
  std::size_t pos = 0;
  bool* deleted;
};

std::vector<node> nodes(const std::vector<unsigned int>& ids) {
  std::vector<node> out;
  for (unsigned int id : ids)
    out.push_back(node(id));
  return out;
}

} // namespace

TEST(UINTIterator, TurnsIdsIntoHandlesInOrder) {
  bool deleted = false;
  EXPECT_EQ(drain(new UINTIterator<node>(new ListIterator<unsigned int>({7, 2}, &deleted))),
            (std::vector<unsigned int>{7, 2}));
  // Set only if deleting the adapter also deletes the iterator inside it.
  EXPECT_TRUE(deleted);
  EXPECT_EQ(drain(new UINTIterator<edge>(new ListIterator<unsigned int>({4}, nullptr))),
            (std::vector<unsigned int>{4}));
}

// Root of six nodes; the subgraph holds nodes 1, 3 and 5.
struct GraphFilter {
  const char* name;
  std::vector<unsigned int> ids;
  // A tag instead of a pointer, because the rows are built before the test body creates its
  // graphs.
  enum { NONE, ROOT, SUB } graph;
  std::vector<unsigned int> expected;
  friend std::ostream& operator<<(std::ostream& os, const GraphFilter& row) {
    return os << row.name;
  }
};

class GraphEltFilter : public ::testing::TestWithParam<GraphFilter> {};

TEST_P(GraphEltFilter, PassesTheMembersInOrder) {
  const GraphFilter& row = GetParam();
  std::unique_ptr<Graph> root(newGraph());
  std::vector<node> n;
  // The rows name nodes by id and rely on a new graph numbering these 0..5; ids such as 6, 9 and
  // 100 therefore belong to no graph here.
  root->createNodes(6, n);
  Graph* sub = root->addSubGraph("sub");
  for (unsigned int id : {1u, 3u, 5u})
    sub->addNode(n[id]);
  const Graph* filter = row.graph == GraphFilter::NONE
                            ? nullptr
                            : (row.graph == GraphFilter::ROOT ? root.get() : sub);

  auto* it = new GraphEltIterator<node>(filter, new ListIterator<node>(nodes(row.ids), nullptr));
  // Primed at construction: an empty result shows at once.
  EXPECT_EQ(it->hasNext(), !row.expected.empty());
  // The hasNext() call above must not have consumed anything, so the first match is still expected
  // here.
  EXPECT_EQ(drain(it), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    GraphEltIterator, GraphEltFilter,
    ::testing::Values(GraphFilter{"Empty", {}, GraphFilter::SUB, {}},
                      GraphFilter{"NoneBelongs", {0, 2, 4, 9}, GraphFilter::SUB, {}},
                      GraphFilter{
                          "NullGraphPassesAll", {4, 9, 0, 2}, GraphFilter::NONE, {4, 9, 0, 2}},
                      GraphFilter{"DropsTheMiddle", {1, 2, 3}, GraphFilter::SUB, {1, 3}},
                      GraphFilter{"DropsBothEnds", {0, 1, 2, 3, 4}, GraphFilter::SUB, {1, 3}},
                      GraphFilter{"KeepsTheWrappedOrder", {5, 3, 1}, GraphFilter::SUB, {5, 3, 1}},
                      GraphFilter{"RootDropsUnknownIds", {6, 5, 100}, GraphFilter::ROOT, {5}}),
    [](const ::testing::TestParamInfo<GraphFilter>& info) { return std::string(info.param.name); });

TEST(GraphEltIterator, EdgesAreTestedWithTheGraphsEdges) {
  std::unique_ptr<Graph> root(newGraph());
  std::vector<node> n;
  root->createNodes(3, n);
  std::vector<edge> e = {root->createEdge(n[0], n[1]), root->createEdge(n[1], n[2]),
                         root->createEdge(n[2], n[0])};
  Graph* sub = root->addSubGraph();
  // Edge e[1] has id 1, the single id expected from the three edges offered.
  sub->addEdge(e[1]);
  EXPECT_EQ(drain(new GraphEltIterator<edge>(sub, new ListIterator<edge>(e, nullptr))),
            (std::vector<unsigned int>{1}));
}

TEST(GraphEltIterator, DeletingEarlyReleasesTheWholeChain) {
  std::unique_ptr<Graph> root(newGraph());
  std::vector<node> n;
  root->createNodes(4, n);
  bool deleted = false;
  auto* it = new GraphEltIterator<node>(
      root.get(), new UINTIterator<node>(new ListIterator<unsigned int>({0, 1, 2, 3}, &deleted)));
  ASSERT_TRUE(it->hasNext());
  EXPECT_EQ(it->next().id, 0u);
  // One of four ids has been taken, so the chain is still in use; the delete below must pass
  // through both adapters to the list.
  EXPECT_FALSE(deleted);
  delete it;
  EXPECT_TRUE(deleted);
}

TEST(GraphEltIterator, NothingWrappedIsEmpty) {
  std::unique_ptr<Graph> root(newGraph());
  // Construction, hasNext() and destruction all have to cope with a null inner iterator.
  GraphEltIterator<node> none(root.get(), nullptr);
  EXPECT_FALSE(none.hasNext());
}
