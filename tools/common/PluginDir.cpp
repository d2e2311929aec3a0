#include "PluginDir.h"

#include <unistd.h>

namespace orvane::host {

std::string defaultPluginDir(const char* argv0) {
  std::string exe;
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0)
    exe.assign(path, static_cast<std::size_t>(n));
  else if (argv0 != nullptr) // a program may be started with no arguments at all
    exe = argv0;
  const std::string::size_type slash = exe.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
  return dir + "/../lib/orvane/plugins";
}

} // namespace orvane::host
