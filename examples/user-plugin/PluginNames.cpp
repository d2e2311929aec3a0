// Loads the plug-ins of the installed Orvane, and of the folders given, and
// prints the name of each registered plug-in, one per line.
#include <iostream>
#include <string>
#include <vector>

#include <orvane/PluginLister.h>
#include <orvane/PluginLoader.h>

int main(int argc, char** argv) {
  std::vector<std::string> folders{ORVANE_INSTALLED_PLUGINS};
  for (int i = 1; i < argc; ++i)
    folders.emplace_back(argv[i]);
  int status = 0;
  for (const std::string& folder : folders) {
    std::vector<ovn::PluginLoadError> errors;
    // A folder that cannot be read, or a library in it that cannot load.
    if (!ovn::PluginLibraryLoader::loadPlugins(folder, errors) || !errors.empty())
      status = 1;
    for (const ovn::PluginLoadError& error : errors)
      std::cerr << error.file << ": " << error.message << '\n';
  }
  for (const std::string& name : ovn::PluginLister::availablePlugins())
    std::cout << name << '\n';
  return status;
}
