#ifndef ORVANE_TOOLS_PLUGINDIR_H
#define ORVANE_TOOLS_PLUGINDIR_H

#include <string>

namespace orvane::host {

/// The plug-in folder of a program of this project: ../lib/orvane/plugins from
/// the folder of the running executable (argv0 when that cannot be read), in
/// the build tree as in an installed prefix.
std::string defaultPluginDir(const char* argv0);

} // namespace orvane::host

#endif
