#ifndef ORVANE_WITHDEPENDENCY_H
#define ORVANE_WITHDEPENDENCY_H

#include <list>
#include <string>

namespace ovn {

/// A plug-in that another one needs.
struct Dependency {
  std::string pluginName;
  std::string pluginRelease;
  Dependency(const std::string& name, const std::string& release)
      : pluginName(name), pluginRelease(release) {}
};

/// The plug-ins a plug-in needs.
class WithDependency {
protected:
  std::list<Dependency>
      _dependencies; // NOLINT(readability-identifier-naming): the framework's name

public:
  void addDependency(const std::string& name, const std::string& release) {
    _dependencies.emplace_back(name, release);
  }
  const std::list<Dependency>& dependencies() const { return _dependencies; }
};

} // namespace ovn

#endif
