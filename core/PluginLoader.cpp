#include "orvane/PluginLoader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "orvane/Streams.h"

namespace ovn {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void fail(PluginLoadError* error, const std::string& file, const std::string& message) {
  warning() << "Warning: cannot load plug-in library " << file << ": " << message << std::endl;
  if (error != nullptr) {
    error->file = file;
    error->message = message;
  }
}

} // namespace

bool PluginLibraryLoader::loadPluginLibrary(const std::string& path, PluginLoadError* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    fail(error, path, std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    fail(error, path, "not a regular file");
    return false;
  }
  // A path without a slash would make dlopen search the library path instead.
  const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
  // Loading runs the library's static registration. The handle is kept for
  // the life of the process: registered factories live in the library.
  if (::dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    const char* reason = ::dlerror();
    fail(error, path, reason != nullptr ? reason : "unknown dlopen failure");
    return false;
  }
  return true;
}

bool PluginLibraryLoader::loadPlugins(const std::string& folder,
                                      std::vector<PluginLoadError>& errors) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    PluginLoadError e;
    fail(&e, folder, std::strerror(errno));
    errors.push_back(e);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (endsWith(name, ".so"))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  const std::string prefix = endsWith(folder, "/") ? folder : folder + "/";
  for (const std::string& name : names) {
    PluginLoadError e;
    if (!loadPluginLibrary(prefix + name, &e))
      errors.push_back(e);
  }
  return true;
}

} // namespace ovn
