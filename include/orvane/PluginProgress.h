#ifndef ORVANE_PLUGINPROGRESS_H
#define ORVANE_PLUGINPROGRESS_H

#include <cstdint>
#include <string>

namespace ovn {

/// What a running plug-in reports to whoever runs it.
class PluginProgress {
public:
  virtual ~PluginProgress() {}
  /// Work done so far out of total (for an import: bytes). Called a few times a
  /// second at most by well-behaved plug-ins; the default does nothing.
  virtual void progress(std::uint64_t done, std::uint64_t total);
  /// The error text of a failed run.
  virtual void reportError(const std::string& text) = 0;
};

/// A progress object that keeps the last error text and the last progress step.
class SimplePluginProgress : public PluginProgress {
public:
  void progress(std::uint64_t done, std::uint64_t total) override;
  void reportError(const std::string& text) override;
  const std::string& getError() const { return errorText; }
  bool hasError() const { return errorReported; }
  std::uint64_t lastDone() const { return done; }
  std::uint64_t lastTotal() const { return total; }

private:
  std::string errorText;
  bool errorReported = false;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

} // namespace ovn

#endif
