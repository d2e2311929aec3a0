#ifndef ORVANE_PLUGINLOADER_H
#define ORVANE_PLUGINLOADER_H

#include <string>
#include <vector>

namespace ovn {

/// A plug-in library that could not be loaded, and why.
struct PluginLoadError {
  std::string file;
  std::string message; ///< dlerror()'s text or the file system's reason
};

/// Loads plug-in libraries with dlopen, which runs their static registration.
class PluginLibraryLoader {
public:
  /// Loads one shared library by path. On failure returns false and sets
  /// error (file and reason); the message is also written on warning().
  static bool loadPluginLibrary(const std::string& path, PluginLoadError* error = nullptr);
  /// Loads every shared library (*.so) of a folder, in name order; a library
  /// that fails is reported in errors and the others still load. Returns false
  /// when the folder itself cannot be read (then errors holds the reason).
  static bool loadPlugins(const std::string& folder, std::vector<PluginLoadError>& errors);
};

} // namespace ovn

#endif
