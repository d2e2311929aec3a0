// The string value container driven by operations decoded from arbitrary
// bytes, checked against a plain map and a default after every step.
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <orvane/MutableContainer.h>

#include "FuzzCheck.h"
#include "MutableContainerInspector.h"

namespace {

typedef ovn::MutableContainer<std::string> Container;
typedef ovn::MutableContainerInspector<std::string> Inspect;

// Values to store: the empty string (the first default), short ones, one past
// the small-string buffer, one with a NUL inside.
const std::string VALUES[] = {"", "a", "b", "ab", std::string(40, 'x'), std::string("a\0b", 3)};
constexpr unsigned int VALUE_COUNT = sizeof VALUES / sizeof VALUES[0];

// Reads the input front to back; past its end every byte reads 0.
class Bytes {
public:
  Bytes(const std::uint8_t* data, std::size_t size) : p(data), end(data + size) {}
  bool empty() const { return p == end; }
  std::uint8_t byte() { return p != end ? *p++ : 0; }
  std::uint32_t word() {
    std::uint32_t w = 0;
    for (int k = 0; k < 4; ++k)
      w |= std::uint32_t(byte()) << (8 * k);
    return w;
  }

private:
  const std::uint8_t* p;
  const std::uint8_t* end;
};

// Small indices make dense runs, the others make the container switch; the
// largest valid index is reachable, the invalid one never.
unsigned int decodeIndex(unsigned int mode, Bytes& in) {
  switch (mode) {
  case 0:
    return in.byte() % 24;
  case 1: {
    const unsigned int high = in.byte();
    return high * 8u + in.byte() % 8;
  }
  case 2:
    return 1000000u + in.byte();
  default: {
    const std::uint32_t w = in.word();
    return w == UINT_MAX ? UINT_MAX - 1 : w;
  }
  }
}

struct Model {
  std::map<unsigned int, std::string> values; // only the indices with a value of their own
  std::string defaultValue;

  const std::string& get(unsigned int i) const {
    const auto it = values.find(i);
    return it != values.end() ? it->second : defaultValue;
  }
  void set(unsigned int i, const std::string& v) {
    if (v == defaultValue)
      values.erase(i);
    else
      values[i] = v;
  }
};

std::string describe(unsigned int step, const char* what) {
  return "step " + std::to_string(step) + ": " + what;
}

void checkWhole(const Container& c, const Model& model, unsigned int step) {
  const std::string broken = Inspect::violations(c);
  FUZZ_CHECK(broken.empty(), describe(step, "invariant: ") + broken);
  FUZZ_CHECK(Inspect::ownValues(c) == model.values, describe(step, "stored values differ"));
  FUZZ_CHECK(c.numberOfNonDefaultValues() == model.values.size(), describe(step, "count"));
}

// The indices findAll must yield, as a set (the sparse walk has no set order).
std::multiset<unsigned int> expectedMatches(const Container& c, const Model& model,
                                            const std::string& value, bool equal) {
  std::multiset<unsigned int> out;
  if (Inspect::isDense(c) && Inspect::maxIndex(c) != UINT_MAX) {
    // The dense walk visits every slot of the range, default slots included.
    for (unsigned long long i = Inspect::minIndex(c); i <= Inspect::maxIndex(c); ++i)
      if ((model.get(static_cast<unsigned int>(i)) == value) == equal)
        out.insert(static_cast<unsigned int>(i));
  } else if (Inspect::isSparse(c)) {
    for (const auto& entry : model.values)
      if ((entry.second == value) == equal)
        out.insert(entry.first);
  }
  return out;
}

void checkFindAll(const Container& c, const Model& model, const std::string& value, bool equal,
                  unsigned int step) {
  std::unique_ptr<ovn::Iterator<unsigned int>> it(c.findAll(value, equal));
  if (equal && value == model.defaultValue) {
    FUZZ_CHECK(it == nullptr, describe(step, "findAll of the default gave an iterator"));
    return;
  }
  FUZZ_CHECK(it != nullptr, describe(step, "findAll gave no iterator"));
  std::multiset<unsigned int> got;
  while (it->hasNext()) {
    got.insert(it->next());
    FUZZ_CHECK(got.size() <= model.values.size() + Inspect::slots(c),
               describe(step, "findAll yields more than the container holds"));
  }
  FUZZ_CHECK(got == expectedMatches(c, model, value, equal), describe(step, "findAll result"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  Container c;
  Model model;
  for (unsigned int step = 0; !in.empty(); ++step) {
    const std::uint8_t op = in.byte();
    const unsigned int index = decodeIndex((op >> 4) & 3, in);
    const std::string& value = VALUES[in.byte() % VALUE_COUNT];
    switch (op & 15) {
    case 0: { // set from a reference into the container itself, at the next valid index
      const unsigned int next = (index + 1u) % UINT_MAX;
      const std::string copy = c.get(index);
      c.set(next, c.get(index));
      model.set(next, copy);
      break;
    }
    case 1: { // setAll from a reference into the container itself
      const std::string copy = c.get(index);
      c.setAll(c.get(index));
      model.values.clear();
      model.defaultValue = copy;
      break;
    }
    case 2:
      c.setAll(value);
      model.values.clear();
      model.defaultValue = value;
      break;
    case 3:
    case 4: {
      bool own = true;
      const std::string& got = c.get(index, own);
      FUZZ_CHECK(got == model.get(index), describe(step, "get with flag"));
      FUZZ_CHECK(own == (model.values.count(index) != 0), describe(step, "notDefault flag"));
      FUZZ_CHECK(&c.get(index) == &got, describe(step, "the two gets answer different objects"));
      break;
    }
    case 5:
      checkFindAll(c, model, value, (op & 64) != 0, step);
      break;
    case 6:
      checkFindAll(c, model, model.defaultValue, false, step);
      break;
    default:
      c.set(index, value);
      model.set(index, value);
      break;
    }
    FUZZ_CHECK(c.get(index) == model.get(index), describe(step, "get"));
    checkWhole(c, model, step);
  }
  return 0;
}
