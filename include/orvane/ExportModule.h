#ifndef ORVANE_EXPORTMODULE_H
#define ORVANE_EXPORTMODULE_H

#include <iosfwd>
#include <string>

// The ten category constants before this one, in the framework's order.
#include "ImportModule.h"

namespace ovn {

static const std::string EXPORT_CATEGORY = "Export";

/// Base of export plug-ins: writes the context's graph as its parameters say.
class ExportModule : public Plugin {
public:
  /// Copies graph, progress object and parameter set from an AlgorithmContext;
  /// with a null context, or one of another kind, they stay null.
  explicit ExportModule(const PluginContext* context)
      : graph(nullptr), pluginProgress(nullptr), dataSet(nullptr) {
    if (const AlgorithmContext* algorithmContext = dynamic_cast<const AlgorithmContext*>(context)) {
      graph = algorithmContext->graph;
      pluginProgress = algorithmContext->pluginProgress;
      dataSet = algorithmContext->dataSet;
    }
  }

  std::string icon() const override { return ":/orvane/gui/icons/32/plugin_import_export.png"; }
  std::string category() const override { return EXPORT_CATEGORY; }
  /// The file extension this export writes.
  virtual std::string fileExtension() const { return std::string(); }
  /// Writes the graph to os; false when it failed (the reason went to pluginProgress).
  virtual bool exportGraph(std::ostream& os) = 0;

  Graph* graph;                   ///< the graph to write; not owned
  PluginProgress* pluginProgress; ///< receives error texts; not owned
  DataSet* dataSet;               ///< this run's parameters; not owned
};

} // namespace ovn

#endif
