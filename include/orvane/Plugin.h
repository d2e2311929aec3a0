#ifndef ORVANE_PLUGIN_H
#define ORVANE_PLUGIN_H

#include <string>

#include "WithDependency.h"
#include "WithParameter.h"

namespace ovn {

class PluginContext;

/// Base of every plug-in object: its metadata and declared parameters.
class Plugin : public WithParameter, public WithDependency {
public:
  virtual ~Plugin();
  virtual std::string icon() const;
  virtual std::string category() const = 0;
  virtual std::string name() const = 0;
  virtual std::string group() const = 0;
  virtual std::string author() const = 0;
  virtual std::string date() const = 0;
  virtual std::string info() const = 0;
  virtual std::string release() const = 0;
  virtual std::string orvaneRelease() const = 0;
  /// Parsed from release() / orvaneRelease() ("1.1" gives 1 and 1; absent parts are 0).
  virtual std::string major() const;
  virtual std::string minor() const;
  virtual std::string orvaneMajor() const;
  virtual std::string orvaneMinor() const;
  /// 0: the framework keeps no ids of its own for plug-ins.
  virtual int id() const;
  /// "C++".
  virtual std::string programmingLanguage() const;
};

/// Builds plug-in objects. The registry keeps the factory for the life of the
/// process; it is never deleted through this interface.
class FactoryInterface {
public:
  /// A new plug-in object built from context (null or an AlgorithmContext); the caller owns it.
  virtual Plugin* createPluginObject(PluginContext* context) = 0;

protected:
  ~FactoryInterface() = default;
};

} // namespace ovn

#endif
