#include "orvane/PluginLister.h"

#include <vector>

#include "orvane/Plugin.h"
#include "orvane/Release.h"
#include "orvane/Streams.h"

namespace ovn {

namespace {

struct Registration {
  std::string name;
  FactoryInterface* factory;    // a static object of its library; never deleted
  std::unique_ptr<Plugin> info; // metadata object, built with a null context
};

// One registry per process. A function-local static, so that a library whose
// static factory registers while it is being loaded never meets an unbuilt registry.
std::vector<Registration>& registry() {
  static std::vector<Registration> registrations;
  return registrations;
}

const Registration* find(const std::string& name) {
  for (const Registration& r : registry())
    if (r.name == name)
      return &r;
  return nullptr;
}

std::string coreMajorMinor() {
  return ORVANE_MM_RELEASE;
}

} // namespace

void PluginLister::registerPlugin(FactoryInterface* factory) {
  if (factory == nullptr)
    return;
  std::unique_ptr<Plugin> info(factory->createPluginObject(nullptr));
  if (!info) {
    warning() << "Warning: a plug-in factory built no object; it is not registered" << std::endl;
    return;
  }
  const std::string name = info->name();
  const std::string declared = info->orvaneMajor() + "." + info->orvaneMinor();
  if (declared != coreMajorMinor()) {
    warning() << "Warning: plug-in '" << name << "' is built for framework release " << declared
              << ", this core is " << coreMajorMinor() << "; it is not registered" << std::endl;
    return;
  }
  if (find(name) != nullptr) {
    warning() << "Warning: a plug-in named '" << name
              << "' is already registered; the new one is ignored" << std::endl;
    return;
  }
  registry().push_back(Registration{name, factory, std::move(info)});
}

bool PluginLister::pluginExists(const std::string& name) {
  return find(name) != nullptr;
}

std::list<std::string> PluginLister::availablePlugins() {
  std::list<std::string> names;
  for (const Registration& r : registry())
    names.push_back(r.name);
  return names;
}

const Plugin* PluginLister::pluginInformation(const std::string& name) {
  const Registration* r = find(name);
  return r == nullptr ? nullptr : r->info.get();
}

Plugin* PluginLister::getPluginObject(const std::string& name, PluginContext* context) {
  const Registration* r = find(name);
  return r == nullptr ? nullptr : r->factory->createPluginObject(context);
}

unsigned int PluginLister::registeredCount() {
  return static_cast<unsigned int>(registry().size());
}

} // namespace ovn
