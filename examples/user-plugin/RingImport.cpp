// An import plug-in of one's own: a file holding one node count N becomes a
// ring of N nodes, node k joined to node k + 1 and the last one to the first.
#include <fstream>
#include <string>
#include <vector>

#include <orvane/PluginHeaders.h>

namespace {

constexpr long long MAX_NODES = 100000000;

class RingImport : public ovn::ImportModule {
public:
  explicit RingImport(const ovn::PluginContext* context) : ovn::ImportModule(context) {
    addInParameter<std::string>("file::filename", "file holding the node count", "", true);
  }
  std::string name() const override { return "Ring (.ring)"; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "An Orvane user"; }
  std::string date() const override { return "23/12/2026"; }
  std::string info() const override { return "A ring of N nodes"; }
  std::string release() const override { return "1.0"; }
  std::string orvaneRelease() const override { return "4.8"; }

  bool importGraph() override {
    std::string path;
    if (!dataSet->get("file::filename", path) || path.empty()) {
      pluginProgress->reportError("Filename is empty.");
      return false;
    }
    std::ifstream in(path);
    long long count = 0;
    if (!(in >> count) || count < 1 || count > MAX_NODES) {
      pluginProgress->reportError(path + ":1: expected a node count from 1 to " +
                                  std::to_string(MAX_NODES));
      return false;
    }
    std::vector<ovn::node> nodes;
    graph->createNodes(static_cast<unsigned int>(count), nodes);
    for (std::size_t k = 0; k < nodes.size(); ++k)
      graph->createEdge(nodes[k], nodes[(k + 1) % nodes.size()]);
    return true;
  }
};

class RingImportFactory : public ovn::FactoryInterface {
public:
  RingImportFactory() { ovn::PluginLister::registerPlugin(this); }
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new RingImport(context);
  }
};

// Registers the plug-in when the library is loaded.
RingImportFactory factory;

} // namespace
