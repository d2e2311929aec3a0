#ifndef ORVANE_IMPORTMODULE_H
#define ORVANE_IMPORTMODULE_H

#include <list>
#include <string>

#include "Plugin.h"
#include "PluginContext.h"
// The category constants before this one, so that a library builds them in the
// framework's order whichever header it includes first.
#include "PropertyAlgorithm.h"

namespace ovn {

static const std::string IMPORT_CATEGORY = "Import";

class Graph;
class DataSet;
class PluginProgress;

/// Base of import plug-ins: fills the context's graph from its parameters.
class ImportModule : public Plugin {
public:
  /// Copies graph, progress object and parameter set from an AlgorithmContext;
  /// with a null context, or one of another kind, they stay null.
  explicit ImportModule(const PluginContext* context)
      : graph(nullptr), pluginProgress(nullptr), dataSet(nullptr) {
    if (const AlgorithmContext* algorithmContext = dynamic_cast<const AlgorithmContext*>(context)) {
      graph = algorithmContext->graph;
      pluginProgress = algorithmContext->pluginProgress;
      dataSet = algorithmContext->dataSet;
    }
  }

  std::string icon() const override { return ":/orvane/gui/icons/32/plugin_import_export.png"; }
  std::string category() const override { return IMPORT_CATEGORY; }
  /// File extensions this import reads; none by default.
  virtual std::list<std::string> fileExtensions() const { return std::list<std::string>(); }
  virtual std::string getGroup() const { return "Import"; }
  /// Runs the import; false when it failed (the reason went to pluginProgress).
  virtual bool importGraph() = 0;

  Graph* graph;                   ///< the graph to fill; not owned
  PluginProgress* pluginProgress; ///< receives error texts; not owned
  DataSet* dataSet;               ///< this run's parameters; not owned
};

} // namespace ovn

#endif
