#include "orvane/PropertyInterface.h"

namespace ovn {

PropertyInterface::PropertyInterface() : name(), graph(nullptr), metaValueCalculator(nullptr) {}

// The calculator belongs to whoever installed it.
PropertyInterface::~PropertyInterface() {}

} // namespace ovn
