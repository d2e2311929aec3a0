/*
 * Holds the progress hooks: the base ignores reports, while the simple version keeps the latest
 * counts and error text.
 */
#include "orvane/PluginProgress.h"

namespace ovn {

void PluginProgress::progress(std::uint64_t, std::uint64_t) {}

void SimplePluginProgress::progress(std::uint64_t doneNow, std::uint64_t totalNow) {
  done = doneNow;
  total = totalNow;
}

void SimplePluginProgress::reportError(const std::string& text) {
  errorText = text;
  errorReported = true;
}

} // namespace ovn
