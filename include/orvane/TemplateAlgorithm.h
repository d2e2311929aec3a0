/*
 * Defines the category text of property algorithms, one copy per including source.
 */
#ifndef ORVANE_TEMPLATEALGORITHM_H
#define ORVANE_TEMPLATEALGORITHM_H

#include <string>

#include "Algorithm.h"

namespace ovn {
static const std::string PROPERTY_ALGORITHM_CATEGORY = "Property";
} // namespace ovn

#endif
