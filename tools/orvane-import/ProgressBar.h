#ifndef ORVANE_IMPORT_PROGRESSBAR_H
#define ORVANE_IMPORT_PROGRESSBAR_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include <orvane/PluginProgress.h>

namespace orvane::host {

/// The text of one progress line for done of total bytes after seconds:
/// a bar of barWidth cells, the percentage, megabytes read of the total, the
/// rate and the estimated time left ("--:--" while no rate is known).
std::string formatProgressLine(std::uint64_t done, std::uint64_t total, double seconds,
                               int barWidth = 30);

/// The progress object the host hands to the plug-in. It keeps the error text,
/// and when drawing is enabled it redraws one line on standard error in place,
/// at most five times a second.
class HostProgress : public ovn::PluginProgress {
public:
  explicit HostProgress(bool drawBar);

  void progress(std::uint64_t done, std::uint64_t total) override;
  void reportError(const std::string& text) override;

  bool hasError() const { return errorReported; }
  const std::string& error() const { return errorText; }

  /// Erases the progress line, if one is shown; safe from any thread.
  void clearLine();

private:
  bool draw;
  bool errorReported = false;
  std::string errorText;
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point lastDrawn;
  std::mutex terminal;
  bool shown = false;
};

} // namespace orvane::host

#endif
