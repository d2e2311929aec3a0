#include "orvane/DoubleProperty.h"

#include <algorithm>

#include "DenseProperty.cxx"
#include "orvane/PropertyTypes.h"

namespace ovn {

void DoubleValueArray::reset(double v) {
  defaultValue = v;
  wide = !isNarrow(v);
  decltype(narrowValues)().swap(narrowValues);
  decltype(wideValues)().swap(wideValues);
}

void DoubleValueArray::widen() {
  decltype(wideValues) values;
  values.reserve(std::max(narrowValues.capacity(), narrowValues.size() + 1));
  values.assign(narrowValues.begin(), narrowValues.end());
  wideValues.swap(values);
  decltype(narrowValues)().swap(narrowValues);
  wide = true;
}

void DoubleValueArray::set(unsigned int id, double v, unsigned int capacityHint) {
  // The default needs no slot beyond the stored ones.
  if (id >= storedSize() && v == defaultValue && std::signbit(v) == std::signbit(defaultValue))
    return;
  if (!wide && !isNarrow(v))
    widen();
  if (wide)
    dense::storeAt(wideValues, id, v, defaultValue, capacityHint);
  else
    dense::storeAt(narrowValues, id, static_cast<std::int32_t>(v),
                   static_cast<std::int32_t>(defaultValue), capacityHint);
}

void DoubleValueArray::open(unsigned int first, unsigned int end, unsigned int capacityHint,
                            bool toWide) {
  if (freshFrom == NOT_OPEN)
    freshFrom = storedSize();
  if (toWide && !wide)
    widen();
  if (wide)
    dense::growUnwritten(wideValues, first, end, defaultValue, capacityHint);
  else
    dense::growUnwritten(narrowValues, first, end, static_cast<std::int32_t>(defaultValue),
                         capacityHint);
}

DoubleProperty::DoubleProperty(Graph* g, const std::string& n) : DenseProperty(g, n) {}

void DoubleProperty::MetaValueCalculator::computeNodeMetaValue(DoubleProperty*, node, Graph*,
                                                               Graph*) {}
void DoubleProperty::MetaValueCalculator::computeEdgeMetaValue(DoubleProperty*, edge,
                                                               Iterator<edge>*, Graph*) {}

template class DenseProperty<DoubleProperty, DoubleType, DoubleValueArray>;

} // namespace ovn
