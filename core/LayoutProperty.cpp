/*
 * Stores one coordinate per element as a default value plus an array of slots, and builds the
 * layout property on top of it. Writes that would only repeat the default past the stored slots
 * are dropped, so the array stays short.
 */
#include "orvane/LayoutProperty.h"

#include <cstdint>
#include <cstring>

#include "DenseProperty.cxx"
#include "orvane/PropertyTypes.h"

namespace ovn {

namespace {

// Bit for bit: (-0, 0, 0) equals (0, 0, 0) as numbers but is a value of its own.
bool sameBits(const Coord& a, const Coord& b) {
  for (std::size_t i = 0; i < 3; ++i) {
    std::uint32_t x, y;
    // Comparing the bits also makes a NaN equal to itself, which == on floats would not.
    std::memcpy(&x, &a[i], sizeof x);
    std::memcpy(&y, &b[i], sizeof y);
    if (x != y)
      return false;
  }
  return true;
}

} // namespace

void CoordValueArray::reset(const Coord& v) {
  defaultValue = v;
  // Swapping with an empty temporary releases the memory, which clear() would keep.
  decltype(values)().swap(values);
}

void CoordValueArray::set(unsigned int id, const Coord& v, unsigned int capacityHint) {
  // The default needs no slot beyond the stored ones.
  if (id >= values.size() && sameBits(v, defaultValue))
    return;
  dense::storeAt(values, id, v, defaultValue, capacityHint);
}

void CoordValueArray::open(unsigned int first, unsigned int end, unsigned int capacityHint, bool) {
  // Only the first open records the size, before the array grows; later ones keep that mark.
  if (freshFrom == NOT_OPEN)
    freshFrom = storedSize();
  dense::growUnwritten(values, first, end, defaultValue, capacityHint);
}

LayoutProperty::LayoutProperty(Graph* g, const std::string& n) : DenseProperty(g, n) {}

void LayoutProperty::MetaValueCalculator::computeNodeMetaValue(LayoutProperty*, node, Graph*,
                                                               Graph*) {}
void LayoutProperty::MetaValueCalculator::computeEdgeMetaValue(LayoutProperty*, edge,
                                                               Iterator<edge>*, Graph*) {}

template class DenseProperty<LayoutProperty, PointType, CoordValueArray>;

} // namespace ovn
