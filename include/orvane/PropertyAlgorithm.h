/*
 * Defines category texts for plug-ins by property type; each source file including them builds its
 * own copies, in the order written.
 */
#ifndef ORVANE_PROPERTYALGORITHM_H
#define ORVANE_PROPERTYALGORITHM_H

#include <string>

#include "TemplateAlgorithm.h"

namespace ovn {
static const std::string BOOLEAN_ALGORITHM_CATEGORY = "Selection";
static const std::string COLOR_ALGORITHM_CATEGORY = "Coloring";
static const std::string DOUBLE_ALGORITHM_CATEGORY = "Measure";
// Same text as the double category, so PluginLister refuses a second plug-in of the same name
// across the two.
static const std::string INTEGER_ALGORITHM_CATEGORY = "Measure";
static const std::string LAYOUT_ALGORITHM_CATEGORY = "Layout";
static const std::string SIZE_ALGORITHM_CATEGORY = "Resizing";
static const std::string STRING_ALGORITHM_CATEGORY = "Labeling";
} // namespace ovn

#endif
