#include "orvane/PluginLister.h"

#include <dlfcn.h>

#include <vector>

#include "orvane/ExportModule.h"
#include "orvane/Plugin.h"
#include "orvane/Release.h"
#include "orvane/Streams.h"

namespace ovn {

namespace {

struct Registration {
  std::string name;
  std::string category;
  std::string library;          // the file the factory lives in
  FactoryInterface* factory;    // a static object of its library; never deleted
  std::unique_ptr<Plugin> info; // metadata object, built with a null context
};

// One registry per process. A function-local static, so that a library whose
// static factory registers while it is being loaded never meets an unbuilt registry.
std::vector<Registration>& registry() {
  static std::vector<Registration> registrations;
  return registrations;
}

const Registration* find(const std::string& name, const std::string& category) {
  for (const Registration& r : registry())
    if (r.name == name && r.category == category)
      return &r;
  return nullptr;
}

// By name alone: the first of that name that is not an export, else the first export.
const Registration* find(const std::string& name) {
  const Registration* anExport = nullptr;
  for (const Registration& r : registry()) {
    if (r.name != name)
      continue;
    if (r.category != EXPORT_CATEGORY)
      return &r;
    if (anExport == nullptr)
      anExport = &r;
  }
  return anExport;
}

std::string coreMajorMinor() {
  return ORVANE_MM_RELEASE;
}

// The library file that holds the factory object: registration runs while the
// library is being loaded, so its address tells which one it is.
std::string libraryOf(const void* factory) {
  Dl_info info;
  if (::dladdr(factory, &info) != 0 && info.dli_fname != nullptr && info.dli_fname[0] != '\0')
    return info.dli_fname;
  return "an unknown library";
}

} // namespace

void PluginLister::registerPlugin(FactoryInterface* factory) {
  if (factory == nullptr)
    return;
  const std::string library = libraryOf(factory);
  std::unique_ptr<Plugin> info(factory->createPluginObject(nullptr));
  if (!info) {
    warning() << "Warning: the plug-in factory of " << library
              << " built no object; it is not registered" << std::endl;
    return;
  }
  const std::string name = info->name();
  const std::string category = info->category();
  const std::string declared = info->orvaneMajor() + "." + info->orvaneMinor();
  if (declared != coreMajorMinor()) {
    warning() << "Warning: plug-in '" << name << "' of " << library
              << " is built for framework release " << declared << ", this core is "
              << coreMajorMinor() << "; it is not registered" << std::endl;
    return;
  }
  if (const Registration* first = find(name, category)) {
    warning() << "Warning: a plug-in of category '" << category << "' named '" << name
              << "' is already registered from " << first->library << "; the one of " << library
              << " is ignored" << std::endl;
    return;
  }
  registry().push_back(Registration{name, category, library, factory, std::move(info)});
}

bool PluginLister::pluginExists(const std::string& name) {
  return find(name) != nullptr;
}

bool PluginLister::pluginExists(const std::string& name, const std::string& category) {
  return find(name, category) != nullptr;
}

std::list<std::string> PluginLister::availablePlugins() {
  std::list<std::string> names;
  for (const Registration& r : registry())
    names.push_back(r.name);
  return names;
}

std::list<std::string> PluginLister::availablePlugins(const std::string& category) {
  std::list<std::string> names;
  for (const Registration& r : registry())
    if (r.category == category)
      names.push_back(r.name);
  return names;
}

const Plugin* PluginLister::pluginInformation(const std::string& name) {
  const Registration* r = find(name);
  return r == nullptr ? nullptr : r->info.get();
}

const Plugin* PluginLister::pluginInformation(const std::string& name,
                                              const std::string& category) {
  const Registration* r = find(name, category);
  return r == nullptr ? nullptr : r->info.get();
}

Plugin* PluginLister::getPluginObject(const std::string& name, PluginContext* context) {
  const Registration* r = find(name);
  return r == nullptr ? nullptr : r->factory->createPluginObject(context);
}

Plugin* PluginLister::getPluginObject(const std::string& name, PluginContext* context,
                                      const std::string& category) {
  const Registration* r = find(name, category);
  return r == nullptr ? nullptr : r->factory->createPluginObject(context);
}

unsigned int PluginLister::registeredCount() {
  return static_cast<unsigned int>(registry().size());
}

} // namespace ovn
