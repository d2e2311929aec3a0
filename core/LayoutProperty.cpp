#include "orvane/LayoutProperty.h"

#include <new>
#include <stdexcept>

#include "DenseProperty.cxx"
#include "orvane/PropertyTypes.h"

namespace ovn {

void CoordValueArray::reset(const Coord& v) {
  defaultValue = v;
  std::vector<Coord>().swap(values);
}

void CoordValueArray::set(unsigned int id, const Coord& v, unsigned int capacityHint) {
  // The default needs no slot beyond the stored ones.
  if (id >= values.size() && v == defaultValue)
    return;
  if (id >= values.size()) {
    if (values.capacity() == 0 && capacityHint > id) {
      try {
        values.reserve(capacityHint);
      } catch (const std::bad_alloc&) {
        // Only a hint: the array grows as values come.
      } catch (const std::length_error&) {
      }
    }
    values.resize(static_cast<std::size_t>(id) + 1, defaultValue);
  }
  values[id] = v;
}

LayoutProperty::LayoutProperty(Graph* g, const std::string& n) : DenseProperty(g, n) {}

void LayoutProperty::MetaValueCalculator::computeNodeMetaValue(LayoutProperty*, node, Graph*,
                                                               Graph*) {}
void LayoutProperty::MetaValueCalculator::computeEdgeMetaValue(LayoutProperty*, edge,
                                                               Iterator<edge>*, Graph*) {}

template class DenseProperty<LayoutProperty, PointType, CoordValueArray>;

} // namespace ovn
