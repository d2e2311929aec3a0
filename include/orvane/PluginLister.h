#ifndef ORVANE_PLUGINLISTER_H
#define ORVANE_PLUGINLISTER_H

#include <list>
#include <memory>
#include <string>

namespace ovn {

class FactoryInterface;
class Plugin;
class PluginContext;

/// The process-wide plug-in registry, living in the core library.
class PluginLister {
public:
  /// Called by a plug-in library's static factory when it is loaded. Learns
  /// the name from a metadata object built with a null context; refuses, with a
  /// message on warning(), a name already registered (the first stays) and a
  /// plug-in declaring another framework release than the core's.
  static void registerPlugin(FactoryInterface* factory);

  static bool pluginExists(const std::string& name);
  /// Names of the registered plug-ins, in registration order.
  static std::list<std::string> availablePlugins();
  /// The metadata object of a registered plug-in (owned by the registry), or null.
  static const Plugin* pluginInformation(const std::string& name);
  /// A new plug-in object made by the named factory, or null when none has that
  /// name; the caller owns it.
  static Plugin* getPluginObject(const std::string& name, PluginContext* context);
  /// How many factories are registered.
  static unsigned int registeredCount();
};

} // namespace ovn

#endif
