#ifndef ORVANE_PLUGINCONTEXT_H
#define ORVANE_PLUGINCONTEXT_H

namespace ovn {

class Graph;
class DataSet;
class PluginProgress;

/// What a factory receives to build a plug-in object.
class PluginContext {
public:
  virtual ~PluginContext() {}
};

/// The context of an algorithm or import: the graph to work on, its parameters
/// and its progress object, none of them owned.
class AlgorithmContext : public PluginContext {
public:
  AlgorithmContext(Graph* target = nullptr, DataSet* parameters = nullptr,
                   PluginProgress* progress = nullptr)
      : graph(target), dataSet(parameters), pluginProgress(progress) {}
  Graph* graph;
  DataSet* dataSet;
  PluginProgress* pluginProgress;
};

} // namespace ovn

#endif
