/*
 * Drives a string container and a map-based model through the same random sequence and requires
 * them to agree after every step. A step picks an index from the current window, applies a
 * set-all, a set or a get to both sides, then compares the count, the own values and the
 * inspector's structural check; every 97th step compares searches too. The window is drawn again
 * every 400 steps, so the density changes and the container has to move between its dense and
 * sparse forms.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MutableContainerInspector.h"
#include "orvane/MutableContainer.h"

using namespace ovn;

namespace {

typedef MutableContainer<std::string> Container;
typedef MutableContainerInspector<std::string> Inspect;

// The container's meaning: a default plus the indices holding another value.
struct Model {
  std::string def;
  std::map<unsigned int, std::string> values;

  void set(unsigned int i, const std::string& v) {
    // Storing the default erases the entry, so values never holds def and its size is the expected
    // non-default count.
    if (v == def)
      values.erase(i);
    else
      values[i] = v;
  }
  void setAll(const std::string& v) {
    // Assigned before the clear, so v may refer to an entry of values.
    def = v;
    values.clear();
  }
  const std::string& get(unsigned int i) const {
    auto found = values.find(i);
    return found == values.end() ? def : found->second;
  }
};

// Takes ownership of the iterator and treats null as an empty result; a repeated index fails the
// check.
std::set<unsigned int> drain(Iterator<unsigned int>* it) {
  std::set<unsigned int> out;
  if (it == nullptr)
    return out;
  while (it->hasNext())
    EXPECT_TRUE(out.insert(it->next()).second) << "index yielded twice";
  delete it;
  return out;
}

// Compares every search kind with the model; the deque walk also yields the
// default slots of its range that differ from the searched value.
void checkSearches(const Container& c, const Model& m, const std::vector<std::string>& pool) {
  std::set<unsigned int> own;
  for (const auto& entry : m.values)
    own.insert(entry.first);
  EXPECT_EQ(drain(c.findAll(m.def, false)), own);
  // Unboundedly many indices hold the default, so null is expected here instead of an iterator.
  EXPECT_EQ(c.findAll(m.def, true), nullptr);
  for (const std::string& v : pool) {
    if (v == m.def)
      continue;
    std::set<unsigned int> equal, differ;
    for (const auto& entry : m.values)
      (entry.second == v ? equal : differ).insert(entry.first);
    // UINT_MAX as lower bound marks an empty dense container. With own values at 2 and 5, the loop
    // adds slots 3 and 4 to differ.
    if (Inspect::isDense(c) && Inspect::minIndex(c) != UINT_MAX)
      for (unsigned int i = Inspect::minIndex(c);; ++i) {
        if (m.values.count(i) == 0)
          differ.insert(i);
        if (i == Inspect::maxIndex(c))
          break;
      }
    EXPECT_EQ(drain(c.findAll(v, true)), equal) << "equal to " << v;
    EXPECT_EQ(drain(c.findAll(v, false)), differ) << "other than " << v;
  }
}

// Index windows of very different densities, so the container keeps switching.
struct Phase {
  unsigned int base;
  unsigned int width;
};

class ContainerModel : public ::testing::TestWithParam<unsigned int> {};

TEST_P(ContainerModel, RandomOperationsMatchAPlainModel) {
  std::mt19937 rng(GetParam());
  const std::vector<std::string> pool = {"", "a", "b", std::string(40, 'L'), "\x80z"};
  // Widths are inclusive: the last window ends at UINT_MAX - 300 + 299 = UINT_MAX - 1, which
  // leaves out UINT_MAX, the marker for no bound.
  const std::vector<Phase> phases = {
      {0, 8}, {0, 40}, {0, 400}, {1000, 60}, {0, 5000}, {70000, 200}, {UINT_MAX - 300, 299}};
  Container c;
  Model m;
  bool sawDense = false, sawSparse = false;
  unsigned int switches = 0;
  bool wasSparse = false;
  Phase phase = phases[0];

  for (int step = 0; step < 12000; ++step) {
    if (step % 400 == 0)
      phase = phases[rng() % phases.size()];
    const unsigned int i = phase.base + rng() % (phase.width + 1);
    const unsigned int op = rng() % 1000;
    if (op < 4) {
      // Half of the set-alls take a reference into the container itself.
      if (op % 2 == 0) {
        // Without own values, i reads the default, so the reference then points at the default
        // itself.
        const unsigned int from = m.values.empty() ? i : m.values.begin()->first;
        const std::string expected = m.get(from);
        c.setAll(c.get(from));
        m.setAll(expected);
      } else {
        const std::string& v = pool[rng() % pool.size()];
        c.setAll(v);
        m.setAll(v);
      }
    } else if (op < 700) {
      // Rolls 4..249 reset to the default, which thins the container out; 250..699 draw from the
      // pool.
      const std::string v = op < 250 ? m.def : pool[rng() % pool.size()];
      c.set(i, v);
      m.set(i, v);
    } else {
      bool notDefault = true;
      EXPECT_EQ(c.get(i, notDefault), m.get(i));
      EXPECT_EQ(notDefault, m.values.count(i) == 1);
    }

    const std::string broken = Inspect::violations(c);
    // Stops at the first mismatch; the seed and this step number reproduce it.
    ASSERT_EQ(broken, "") << "step " << step;
    ASSERT_EQ(c.numberOfNonDefaultValues(), m.values.size()) << "step " << step;
    ASSERT_EQ(Inspect::ownValues(c), m.values) << "step " << step;
    ASSERT_EQ(c.get(i), m.get(i));
    if (step % 97 == 0)
      checkSearches(c, m, pool);

    const bool sparse = Inspect::isSparse(c);
    sawDense = sawDense || !sparse;
    sawSparse = sawSparse || sparse;
    if (sparse != wasSparse)
      ++switches;
    wasSparse = sparse;
  }
  checkSearches(c, m, pool);
  // The run must have exercised both representations and the switches between them.
  EXPECT_TRUE(sawDense);
  EXPECT_TRUE(sawSparse);
  EXPECT_GE(switches, 4u);
}

INSTANTIATE_TEST_SUITE_P(MutableContainer, ContainerModel,
                         ::testing::Values(1u, 7u, 2024u, 99991u));

} // namespace
