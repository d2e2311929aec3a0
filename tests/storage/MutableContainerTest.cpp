/*
 * Checks the string container case by case: which representation a sequence of stores leaves, what
 * reads and searches answer in each, and what is reported when the state value is impossible. Most
 * cases replay a list of stores and then look inside through the inspector, which exposes bounds,
 * slots and own values. Expected own values come from a small map model that treats the empty text
 * as the default. The report cases redirect the error output to a local stream, and have to put
 * the container state and the output back before either is used again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MutableContainerInspector.h"
#include "orvane/MutableContainer.h"
#include "orvane/Streams.h"

using namespace ovn;

namespace {

typedef MutableContainer<std::string> Container;
typedef MutableContainerInspector<std::string> Inspect;
// Index and text pairs replayed in order, so a later pair for the same index replaces the earlier
// one, and an empty text resets it.
typedef std::vector<std::pair<unsigned int, std::string>> Stores;

// Stores value at each index of first..last.
Stores range(unsigned int first, unsigned int last, const std::string& value = "v") {
  Stores out;
  // last must be below UINT_MAX, or the condition would hold for every i; first above last gives
  // no stores.
  for (unsigned int i = first; i <= last; ++i)
    out.emplace_back(i, value);
  return out;
}

// Takes a by value and appends b, so the stores of b run last and win on a shared index.
Stores operator+(Stores a, const Stores& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void apply(Container& c, const Stores& stores) {
  for (const auto& s : stores)
    c.set(s.first, s.second);
}

// Needs a non-null iterator, deletes it, and keeps the order in which the indices came.
std::vector<unsigned int> drain(Iterator<unsigned int>* it) {
  std::vector<unsigned int> out;
  while (it->hasNext())
    out.push_back(it->next());
  delete it;
  return out;
}

// The own values a sequence of stores leaves, by a plain model.
std::map<unsigned int, std::string> modelOf(const Stores& stores) {
  // Valid while the container's default is still the empty text; after a setAll with another text
  // the empty one would be a value.
  std::map<unsigned int, std::string> model;
  for (const auto& s : stores) {
    if (s.second.empty())
      model.erase(s.first);
    else
      model[s.first] = s.second;
  }
  return model;
}

} // namespace

TEST(MutableContainer, NewContainerAnswersTheEmptyDefaultEverywhere) {
  Container c;
  // UINT_MAX - 1 is the highest index tried, because UINT_MAX is what the bounds below show for an
  // empty container.
  for (unsigned int i : {0u, 5u, 1000000u, UINT_MAX - 1}) {
    bool notDefault = true;
    EXPECT_EQ(c.get(i), "");
    EXPECT_EQ(c.get(i, notDefault), "");
    EXPECT_FALSE(notDefault) << i;
  }
  EXPECT_EQ(c.numberOfNonDefaultValues(), 0u);
  EXPECT_TRUE(Inspect::isDense(c));
  EXPECT_EQ(Inspect::minIndex(c), UINT_MAX);
  EXPECT_EQ(Inspect::maxIndex(c), UINT_MAX);
  EXPECT_EQ(drain(c.findAll("", false)), std::vector<unsigned int>{});
}

// A sequence of stores and the representation, bounds and count it must leave.
struct Layout {
  const char* name;
  Stores stores;
  bool sparse;
  // The bounds the container keeps, which may be wider than its own values: after 2 and 5 are
  // stored and 5 is reset, they stay 2..5 with a count of 1.
  unsigned int minIndex;
  unsigned int maxIndex;
  unsigned int count;
  friend std::ostream& operator<<(std::ostream& os, const Layout& row) { return os << row.name; }
};

class ContainerLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(ContainerLayout, StoresLeaveTheExpectedRepresentation) {
  const Layout& row = GetParam();
  Container c;
  for (const auto& s : row.stores) {
    c.set(s.first, s.second);
    // Checked after each store, so a broken intermediate state is caught even if a later store
    // would repair it.
    ASSERT_EQ(Inspect::violations(c), "") << "after set(" << s.first << ")";
  }
  EXPECT_EQ(Inspect::isSparse(c), row.sparse);
  EXPECT_EQ(Inspect::minIndex(c), row.minIndex);
  EXPECT_EQ(Inspect::maxIndex(c), row.maxIndex);
  EXPECT_EQ(c.numberOfNonDefaultValues(), row.count);
  const auto model = modelOf(row.stores);
  EXPECT_EQ(Inspect::ownValues(c), model);
  for (const auto& entry : model)
    EXPECT_EQ(c.get(entry.first), entry.second);
}

// Stands for no bound in an empty container, which is why the rows for the highest indices use
// NONE - 1 and NONE - 3.
const unsigned int NONE = UINT_MAX;

// The limits use the count before the store and the range including the new index. Over n indices
// a dense container goes sparse below n / 4 values, and a sparse one goes dense above 1.5 times
// that: for 0..100 the limits are 25.25 and 37.875. Ranges of up to ten indices stay dense, as 0
// and 9 show. In DenseAgainCoversOnlyTheStoredIndices, index 100 and 50..86 make 38 values before
// 87 is stored, so the switch happens there and the range shrinks to 50..100.
INSTANTIATE_TEST_SUITE_P(
    MutableContainer, ContainerLayout,
    ::testing::Values(
        Layout{"FirstValue", {{5, "x"}}, false, 5, 5, 1},
        Layout{"GrowsAtTheFront", {{5, "x"}, {2, "y"}}, false, 2, 5, 2},
        Layout{"GrowsAtTheBack", {{2, "y"}, {5, "x"}}, false, 2, 5, 2},
        Layout{"ReplaceKeepsTheCount", {{5, "x"}, {5, "y"}}, false, 5, 5, 1},
        Layout{"DenseResetKeepsTheRange", {{2, "x"}, {5, "y"}, {5, ""}}, false, 2, 5, 1},
        Layout{"ResetOfAnIndexWithoutValue", {{2, "x"}, {4, ""}, {9, ""}}, false, 2, 2, 1},
        Layout{"ResetOnEmpty", {{9, ""}}, false, NONE, NONE, 0},
        Layout{"TenIndicesStayDense", {{0, "x"}, {9, "y"}}, false, 0, 9, 2},
        // Limit 2.75 over 0..10: two values go sparse, three stay dense.
        Layout{"TwoOfElevenGoSparse", {{0, "x"}, {9, "y"}, {10, "z"}}, true, 0, 10, 3},
        Layout{"ThreeOfElevenStayDense", range(0, 2) + Stores{{10, "z"}}, false, 0, 10, 4},
        // Limit 3 over 0..11: a count equal to the limit stays dense.
        Layout{"ThreeOfTwelveStayDense", range(0, 2) + Stores{{11, "z"}}, false, 0, 11, 4},
        // Limit 6 over 0..15: a count equal to the dense limit stays sparse.
        Layout{"SixOfSixteenStaySparse", Stores{{0, "x"}, {15, "y"}} + range(1, 5), true, 0, 15, 7},
        Layout{"SevenOfSixteenGoDense", Stores{{0, "x"}, {15, "y"}} + range(1, 6), false, 0, 15, 8},
        // Limit 25.25 over 0..100.
        Layout{"FarValueGoesSparse", {{0, "x"}, {100, "y"}}, true, 0, 100, 2},
        Layout{"TwentyFiveOfHundredOneGoSparse", range(0, 24) + Stores{{100, "z"}}, true, 0, 100,
               26},
        Layout{"TwentySixOfHundredOneStayDense", range(0, 25) + Stores{{100, "z"}}, false, 0, 100,
               27},
        Layout{"SparseResetKeepsTheBounds", {{0, "x"}, {100, "y"}, {100, ""}}, true, 0, 100, 1},
        Layout{"SparseResetOfAbsentKey", {{0, "x"}, {100, "y"}, {50, ""}}, true, 0, 100, 2},
        // Back to dense above 37.875 values over 0..100.
        Layout{"ThirtySevenBeforeTheStoreStaySparse", Stores{{0, "x"}, {100, "y"}} + range(1, 36),
               true, 0, 100, 38},
        Layout{"ThirtyEightBeforeTheStoreGoDense", Stores{{0, "x"}, {100, "y"}} + range(1, 37),
               false, 0, 100, 39},
        Layout{"ReplacementAlsoRunsTheCheck",
               Stores{{0, "x"}, {100, "y"}} + range(1, 36) + Stores{{1, "w"}}, false, 0, 100, 38},
        Layout{"DenseAgainCoversOnlyTheStoredIndices",
               Stores{{0, "x"}, {100, "y"}, {0, ""}} + range(50, 87), false, 50, 100, 39},
        Layout{"AllResetThenWideStoreGoesSparse",
               {{0, "x"}, {5, "y"}, {0, ""}, {5, ""}, {20, "z"}},
               true,
               20,
               20,
               1},
        Layout{"HighestIndices", {{NONE - 1, "x"}, {NONE - 3, "y"}}, false, NONE - 3, NONE - 1, 2},
        Layout{"HighestAndLowestIndices", {{0, "x"}, {NONE - 1, "y"}}, true, 0, NONE - 1, 2}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(MutableContainer, AllResetDenseTurnsIntoAnEmptyMapBeforeTheStore) {
  Container c;
  apply(c, {{0, "x"}, {5, "y"}, {0, ""}, {5, ""}});
  EXPECT_TRUE(Inspect::isDense(c));
  // Resets keep the range, so the slots for 0..5 are still there although none holds a value.
  EXPECT_EQ(Inspect::slots(c), 6u);
  EXPECT_EQ(c.numberOfNonDefaultValues(), 0u);
  // The wide store switches with no value to move, then stores its own.
  c.set(20, "z");
  // Index 20 widens the range to 21 indices with a limit of 5.25, and the count is 0, hence
  // sparse.
  EXPECT_TRUE(Inspect::isSparse(c));
  EXPECT_EQ(Inspect::violations(c), "");
  EXPECT_EQ(c.get(20), "z");
  EXPECT_EQ(c.get(0), "");
}

TEST(MutableContainer, OutOfBoundsReadsAnswerTheDefault) {
  Container dense, sparse;
  apply(dense, {{2, "x"}, {5, "y"}});
  // 2..100 spans 99 indices, and one value is below the limit of 24.75, so the second store
  // switches.
  apply(sparse, {{2, "x"}, {100, "y"}});
  ASSERT_TRUE(Inspect::isSparse(sparse));
  for (Container* c : {&dense, &sparse}) {
    // For the dense container 3 is a slot without a value and 6 lies past the end; for the sparse
    // one both lie within the bounds but have no key. 101 is above both ranges.
    for (unsigned int i : {0u, 1u, 3u, 6u, 101u, NONE - 1}) {
      bool notDefault = true;
      EXPECT_EQ(c->get(i, notDefault), "") << i;
      EXPECT_FALSE(notDefault) << i;
    }
    // Starts with the opposite of the expected answer, so a flag that is never written fails the
    // check.
    bool notDefault = false;
    EXPECT_EQ(c->get(2, notDefault), "x");
    EXPECT_TRUE(notDefault);
  }
}

TEST(MutableContainer, SetAllForgetsEveryValueFromEitherState) {
  // The first list stays dense; in the second, index 500 makes the range so wide that the
  // container goes sparse. Both must come back dense and empty.
  for (const Stores& stores : {range(0, 5), Stores{{0, "a"}, {500, "b"}}}) {
    Container c;
    apply(c, stores);
    c.setAll("x");
    EXPECT_TRUE(Inspect::isDense(c));
    EXPECT_EQ(Inspect::violations(c), "");
    EXPECT_EQ(Inspect::minIndex(c), NONE);
    EXPECT_EQ(c.numberOfNonDefaultValues(), 0u);
    for (unsigned int i : {0u, 3u, 500u, 9999u}) {
      bool notDefault = true;
      EXPECT_EQ(c.get(i, notDefault), "x");
      EXPECT_FALSE(notDefault);
    }
    // The empty text is now a value of its own, and x resets.
    c.set(3, "");
    c.set(4, "x");
    // Index 4 received the new default and must not appear, while index 3 now counts because the
    // empty text differs from x.
    EXPECT_EQ(Inspect::ownValues(c), (std::map<unsigned int, std::string>{{3, ""}}));
  }
}

TEST(MutableContainer, SetAllAcceptsAReferenceIntoTheContainer) {
  // A stored value (dense and sparse) and the default itself.
  for (const Stores& stores : {Stores{{3, "kept"}}, Stores{{3, "kept"}, {300, "other"}}}) {
    Container c;
    apply(c, stores);
    // get() hands out a reference to the stored text, which setAll is about to drop, so the new
    // default has to be taken before the old values go.
    c.setAll(c.get(3));
    EXPECT_EQ(c.get(77), "kept");
    // Index 77 has no value, so this passes the default as its own replacement.
    c.setAll(c.get(77));
    EXPECT_EQ(c.get(0), "kept");
    EXPECT_EQ(Inspect::violations(c), "");
  }
}

TEST(MutableContainer, SetAcceptsAReferenceIntoTheContainer) {
  Container c;
  apply(c, {{3, "x"}, {300, "y"}});
  // Three aliasing cases follow: a value from another key, a value stored onto itself, and a value
  // read from the container while a new key is added.
  c.set(3, c.get(300));
  c.set(300, c.get(300));
  c.set(4, c.get(3));
  EXPECT_EQ(Inspect::ownValues(c),
            (std::map<unsigned int, std::string>{{3, "y"}, {4, "y"}, {300, "y"}}));
  EXPECT_EQ(Inspect::violations(c), "");
}

// One search and the indices it must yield (sorted, for the map's order).
struct Search {
  const char* name;
  bool sparse;
  std::string value;
  bool equal;
  // Kept apart from an empty expected list: a search for the default answers null, whereas a
  // search for an absent text gives an iterator that yields nothing.
  bool isNull;
  std::vector<unsigned int> expected;
  friend std::ostream& operator<<(std::ostream& os, const Search& row) { return os << row.name; }
};

class ContainerSearch : public ::testing::TestWithParam<Search> {};

// x at 2 and y at 5, dense (deque over 2..5) or sparse (keys 2 and 5).
void fillSearched(Container& c, bool sparse) {
  // Storing 30 after 2 spans 29 indices with a single value, below the limit of 7.25, so the
  // container goes sparse. Resetting 30 at the end removes the key without switching back, which
  // leaves 2 and 5.
  if (sparse)
    apply(c, {{2, "x"}, {30, "z"}, {5, "y"}, {30, ""}});
  else
    apply(c, {{2, "x"}, {5, "y"}});
  ASSERT_EQ(Inspect::isSparse(c), sparse);
}

TEST_P(ContainerSearch, YieldsTheMatchingIndices) {
  const Search& row = GetParam();
  Container c;
  fillSearched(c, row.sparse);
  Iterator<unsigned int>* it = c.findAll(row.value, row.equal);
  if (row.isNull) {
    EXPECT_EQ(it, nullptr);
    return;
  }
  ASSERT_NE(it, nullptr);
  std::vector<unsigned int> got = drain(it);
  // The deque walk is ascending by itself; the map's order is its own.
  if (row.sparse)
    std::sort(got.begin(), got.end());
  EXPECT_EQ(got, row.expected);
}

// DenseOtherThanX includes 3 and 4 because those slots hold the default, which differs from x; the
// sparse form has no entry for them and yields just 5.
INSTANTIATE_TEST_SUITE_P(
    MutableContainer, ContainerSearch,
    ::testing::Values(Search{"DenseEqualDefault", false, "", true, true, {}},
                      Search{"DenseOwnValues", false, "", false, false, {2, 5}},
                      Search{"DenseEqualX", false, "x", true, false, {2}},
                      Search{"DenseOtherThanX", false, "x", false, false, {3, 4, 5}},
                      Search{"DenseEqualAbsent", false, "w", true, false, {}},
                      Search{"SparseEqualDefault", true, "", true, true, {}},
                      Search{"SparseOwnValues", true, "", false, false, {2, 5}},
                      Search{"SparseEqualX", true, "x", true, false, {2}},
                      Search{"SparseOtherThanX", true, "x", false, false, {5}}),
    [](const ::testing::TestParamInfo<Search>& info) { return std::string(info.param.name); });

TEST(MutableContainer, SearchDeliversTheValues) {
  for (bool sparse : {false, true}) {
    Container c;
    fillSearched(c, sparse);
    // The static type of the result offers indices alone; the cast reaches the interface that
    // delivers the value along with the index.
    std::unique_ptr<IteratorValue> it(dynamic_cast<IteratorValue*>(c.findAll("x", false)));
    ASSERT_NE(it, nullptr);
    // Preset with a text no slot holds, so a step that leaves the box unwritten shows up, also for
    // slots that hold the empty default.
    TypedValueContainer<std::string> box("stale");
    std::vector<std::pair<unsigned int, std::string>> got;
    while (it->hasNext()) {
      const unsigned int index = it->nextValue(box);
      got.emplace_back(index, box.value);
    }
    std::sort(got.begin(), got.end());
    if (sparse)
      EXPECT_EQ(got, (Stores{{5, "y"}}));
    else
      EXPECT_EQ(got, (Stores{{3, ""}, {4, ""}, {5, "y"}}));
  }
}

TEST(MutableContainer, ResetSlotStaysInTheDenseWalk) {
  Container c;
  // Leaves the range 4..4 with one slot that holds the default: not an own value, yet other than
  // x.
  apply(c, {{4, "x"}, {4, ""}});
  EXPECT_EQ(drain(c.findAll("", false)), std::vector<unsigned int>{});
  EXPECT_EQ(drain(c.findAll("x", false)), std::vector<unsigned int>{4});
}

// The impossible state, reached through the inspector: each operation that
// branches on it writes its report and finishes harmlessly.
struct Report {
  const char* name;
  std::function<void(Container&)> action;
  std::string expected;
  friend std::ostream& operator<<(std::ostream& os, const Report& row) { return os << row.name; }
};

const std::string SERIOUS = "unexpected state value (serious bug)\n";
// The expected reports spell out the full function signature with its template argument, so a
// changed signature changes the text.
const std::string SET_TEXT = "void ovn::MutableContainer<TYPE>::set(unsigned int, const TYPE&) "
                             "[with TYPE = std::basic_string<char>]";

class ContainerStateReport : public ::testing::TestWithParam<Report> {};

TEST_P(ContainerStateReport, NamesTheOperation) {
  Container c;
  apply(c, {{2, "x"}, {5, "y"}});
  // Read while the state is still valid, to show afterwards that the broken operation altered no
  // value.
  const auto before = Inspect::ownValues(c);
  std::ostringstream err;
  setErrorOutput(&err);
  Inspect::breakState(c);
  GetParam().action(c);
  // Has to precede the checks below and the end of the container, whose destructor would otherwise
  // report as well.
  Inspect::restoreDense(c);
  // The stream is local, so it must be uninstalled before it goes out of scope.
  setErrorOutput(nullptr);
  EXPECT_EQ(err.str(), GetParam().expected);
  EXPECT_EQ(Inspect::ownValues(c), before);
  EXPECT_EQ(Inspect::violations(c), "");
}

// The two set rows differ in range: 2..5 is short enough to skip the representation check, so just
// set reports, while 2..40 enters compress first and gives two reports.
INSTANTIATE_TEST_SUITE_P(
    MutableContainer, ContainerStateReport,
    ::testing::Values(
        Report{"Get", [](Container& c) { EXPECT_EQ(c.get(2), ""); },
               "typename ovn::StoredType<TYPE>::ReturnedConstValue "
               "ovn::MutableContainer<TYPE>::get(unsigned int) const [with TYPE = "
               "std::basic_string<char>; typename ovn::StoredType<TYPE>::ReturnedConstValue = "
               "const std::basic_string<char>&]" +
                   SERIOUS},
        Report{"GetWithFlag",
               [](Container& c) {
                 bool notDefault = true;
                 EXPECT_EQ(c.get(2, notDefault), "");
                 EXPECT_FALSE(notDefault);
               },
               "typename ovn::StoredType<TYPE>::ReturnedValue "
               "ovn::MutableContainer<TYPE>::get(unsigned int, bool&) const [with TYPE = "
               "std::basic_string<char>; typename ovn::StoredType<TYPE>::ReturnedValue = "
               "std::basic_string<char>&]" +
                   SERIOUS},
        Report{"SetDefault", [](Container& c) { c.set(2, ""); }, SET_TEXT + SERIOUS},
        Report{"SetValueInANarrowRange", [](Container& c) { c.set(3, "q"); }, SET_TEXT + SERIOUS},
        Report{"SetValueInAWideRange", [](Container& c) { c.set(40, "q"); },
               "void ovn::MutableContainer<TYPE>::compress(unsigned int, unsigned int, unsigned "
               "int) [with TYPE = std::basic_string<char>]" +
                   SERIOUS + SET_TEXT + SERIOUS},
        Report{"FindAll", [](Container& c) { EXPECT_EQ(c.findAll("", false), nullptr); },
               "ovn::IteratorValue* ovn::MutableContainer<TYPE>::findAllValues(const TYPE&, bool) "
               "const [with TYPE = std::basic_string<char>]" +
                   SERIOUS}),
    [](const ::testing::TestParamInfo<Report>& info) { return std::string(info.param.name); });

TEST(MutableContainer, StateReportOfSetAllAndTheDestructor) {
  std::ostringstream err;
  setErrorOutput(&err);
  // Held by pointer so that the destructor can run while the error stream is still installed.
  auto c = std::make_unique<Container>();
  Inspect::breakState(*c);
  c->setAll("d");
  // A copy of the text so far; its length later separates the destructor's report from this one.
  const std::string afterSetAll = err.str();
  // setAll is expected to recover from the impossible state: it reports, then leaves a dense
  // container with the new default.
  const bool denseAgain = Inspect::isDense(*c);
  const std::string newDefault = c->get(9);
  // The state has to be broken a second time, because setAll has just repaired it.
  Inspect::breakForDestruction(*c);
  c.reset();
  setErrorOutput(nullptr);

  EXPECT_EQ(afterSetAll, "void ovn::MutableContainer<TYPE>::setAll(const TYPE&) [with TYPE = "
                         "std::basic_string<char>]" +
                             SERIOUS);
  EXPECT_TRUE(denseAgain);
  EXPECT_EQ(newDefault, "d");
  EXPECT_EQ(err.str().substr(afterSetAll.size()),
            "ovn::MutableContainer<TYPE>::~MutableContainer() [with TYPE = "
            "std::basic_string<char>]" +
                SERIOUS);
}
