#include "orvane/LayoutProperty.h"

#include <cstring>

#include "DenseProperty.cxx"
#include "orvane/PropertyTypes.h"

namespace ovn {

void CoordValueArray::reset(const Coord& v) {
  defaultValue = v;
  std::vector<Coord>().swap(values);
}

void CoordValueArray::set(unsigned int id, const Coord& v, unsigned int capacityHint) {
  // The default needs no slot beyond the stored ones. Compared bit for bit:
  // (-0, 0, 0) equals (0, 0, 0) as numbers but is a value of its own.
  if (id >= values.size() && std::memcmp(&v, &defaultValue, sizeof v) == 0)
    return;
  dense::storeAt(values, id, v, defaultValue, capacityHint);
}

LayoutProperty::LayoutProperty(Graph* g, const std::string& n) : DenseProperty(g, n) {}

void LayoutProperty::MetaValueCalculator::computeNodeMetaValue(LayoutProperty*, node, Graph*,
                                                               Graph*) {}
void LayoutProperty::MetaValueCalculator::computeEdgeMetaValue(LayoutProperty*, edge,
                                                               Iterator<edge>*, Graph*) {}

template class DenseProperty<LayoutProperty, PointType, CoordValueArray>;

} // namespace ovn
