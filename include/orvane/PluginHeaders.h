#ifndef ORVANE_PLUGINHEADERS_H
#define ORVANE_PLUGINHEADERS_H

// What a plug-in includes. The order builds the category constants in the
// framework's order: ALGORITHM_CATEGORY first, EXPORT_CATEGORY last.
#include "Algorithm.h"
#include "ExportModule.h"
#include "ImportModule.h"
#include "PropertyAlgorithm.h"
#include "TemplateAlgorithm.h"

#include "DataSet.h"
#include "Graph.h"
#include "PluginLister.h"
#include "PluginProgress.h"

#endif
