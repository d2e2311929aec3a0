// A failed allocation inside the representation check must not leave the
// container unable to switch representation afterwards. This program replaces
// the global allocation functions so that one chosen allocation fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "MutableContainerInspector.h"
#include "orvane/MutableContainer.h"

namespace {
// Allocations left before the one that fails; negative: none fails.
long failAfter = -1;
} // namespace

void* operator new(std::size_t size) {
  if (failAfter == 0) {
    failAfter = -1;
    throw std::bad_alloc();
  }
  if (failAfter > 0)
    --failAfter;
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

typedef ovn::MutableContainer<std::string> Container;
typedef ovn::MutableContainerInspector<std::string> Inspect;

TEST(CompressAllocation, ContainerSwitchesAgainAfterAFailedSwitch) {
  Container c;
  c.setAll("");
  c.set(0, "a");
  // Far from the first value: the dense range would be mostly empty, so the
  // check turns the container sparse, and its first allocation fails.
  failAfter = 0;
  EXPECT_THROW(c.set(1000, "b"), std::bad_alloc);
  failAfter = -1;
  EXPECT_TRUE(Inspect::isDense(c));
  EXPECT_EQ(Inspect::violations(c), "");
  c.set(2000, "c");
  EXPECT_TRUE(Inspect::isSparse(c));
  EXPECT_EQ(Inspect::violations(c), "");
  EXPECT_EQ(c.get(0), "a");
  EXPECT_EQ(c.get(2000), "c");
}

} // namespace
