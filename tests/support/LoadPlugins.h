#ifndef ORVANE_TEST_LOADPLUGINS_H
#define ORVANE_TEST_LOADPLUGINS_H

#include <initializer_list>
#include <string>

#include <orvane/PluginLoader.h>

namespace orvane::test {

/// Loads each library of the folder as the host does; what failed, a line a
/// library ("" when every one loaded).
inline std::string loadPlugins(const std::string& folder,
                               std::initializer_list<const char*> libraries) {
  std::string failed;
  for (const char* library : libraries) {
    ovn::PluginLoadError error;
    if (!ovn::PluginLibraryLoader::loadPluginLibrary(folder + "/" + library, &error))
      failed += std::string(library) + ": " + error.message + "\n";
  }
  return failed;
}

} // namespace orvane::test

#endif
