#ifndef ORVANE_PLUGINLISTER_H
#define ORVANE_PLUGINLISTER_H

#include <list>
#include <memory>
#include <string>

namespace ovn {

class FactoryInterface;
class Plugin;
class PluginContext;

/// The process-wide plug-in registry, living in the core library. A plug-in
/// is known by its category and its name: an import and an export may share a
/// name ("DIMACS (.gr .co)" is both).
///
/// A lookup by name alone finds the plug-in of that name when it is the only
/// one; when the name is in several categories it prefers the first registered
/// that is not an export, then the first export. The lookups by name alone
/// predate exports, and their callers mean what they found before exports were
/// registered; a caller that wants an export names the category.
class PluginLister {
public:
  /// Called by a plug-in library's static factory when it is loaded. Learns
  /// the name and category from a metadata object built with a null context;
  /// refuses, with a message on warning(), a category and name already
  /// registered (the first stays) and a plug-in declaring another framework
  /// release than the core's.
  static void registerPlugin(FactoryInterface* factory);

  static bool pluginExists(const std::string& name);
  static bool pluginExists(const std::string& name, const std::string& category);
  /// Names of the registered plug-ins, in registration order; a name in two
  /// categories comes twice.
  static std::list<std::string> availablePlugins();
  /// Names of the registered plug-ins of one category, in registration order.
  static std::list<std::string> availablePlugins(const std::string& category);
  /// The metadata object of a registered plug-in (owned by the registry), or null.
  static const Plugin* pluginInformation(const std::string& name);
  static const Plugin* pluginInformation(const std::string& name, const std::string& category);
  /// A new plug-in object made by the named factory, or null when none has that
  /// name (and category); the caller owns it.
  static Plugin* getPluginObject(const std::string& name, PluginContext* context);
  static Plugin* getPluginObject(const std::string& name, PluginContext* context,
                                 const std::string& category);
  /// How many factories are registered.
  static unsigned int registeredCount();
};

} // namespace ovn

#endif
