// An environment variable set for the life of an object, then restored.
#ifndef ORVANE_TEST_SCOPEDENVIRONMENT_H
#define ORVANE_TEST_SCOPEDENVIRONMENT_H

#include <cstdlib>
#include <string>

namespace orvane::test {

class ScopedEnvironment {
public:
  ScopedEnvironment(const char* variable, const std::string& value) : name(variable) {
    const char* old = std::getenv(name);
    had = old != nullptr;
    if (had)
      saved = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (had)
      ::setenv(name, saved.c_str(), 1);
    else
      ::unsetenv(name);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
  const char* name;
  bool had;
  std::string saved;
};

} // namespace orvane::test

#endif
