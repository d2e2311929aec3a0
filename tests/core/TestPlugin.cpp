// A minimal import plug-in: registering it at load is all the loader tests need.
#include "orvane/ImportModule.h"
#include "orvane/PluginLister.h"

namespace {

class TestImport : public ovn::ImportModule {
public:
  explicit TestImport(const ovn::PluginContext* context) : ImportModule(context) {}
  // The loader tests look the plug-in up by this exact text.
  std::string name() const override { return "Loader test import"; }
  std::string group() const override { return "Test"; }
  std::string author() const override { return "tests"; }
  std::string date() const override { return "01/01/2026"; }
  std::string info() const override { return "loads"; }
  std::string release() const override { return "2.3"; }
  // Must be a release the registry accepts, or the plug-in would not be registered.
  std::string orvaneRelease() const override { return "4.8"; }
  bool importGraph() override { return true; }
};

class TestFactory : public ovn::FactoryInterface {
public:
  TestFactory() { ovn::PluginLister::registerPlugin(this); }
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new TestImport(context);
  }
};

// Its constructor runs while the library is being loaded, and that is what registers the plug-in.
// It has to be global because the registry calls the factory later.
TestFactory testFactoryInitializer;

} // namespace
