#ifndef EXPORTCOMMON_BLOCKOUTPUT_H
#define EXPORTCOMMON_BLOCKOUTPUT_H

// Blocks of a file made on every thread and written in order, with the
// progress reported as they go: the bytes are the same for any thread count.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include <orvane/PluginProgress.h>

#include <dimacs/OrderedBlocks.h>

namespace exportcommon {

/// Progress of one export, reported at most every 100 ms.
class StepProgress {
public:
  StepProgress(ovn::PluginProgress& p, std::uint64_t all)
      : progress(p), total(all), last(std::chrono::steady_clock::now()) {}
  void step(std::uint64_t items);
  void finish() { progress.progress(total, total); }
  /// The end of an export: when every write went through (written) and os
  /// flushes, the progress finished and true; else "Writing the WHAT failed:
  /// ..." reported and false.
  bool end(std::ostream& os, bool written, const char* what);

private:
  ovn::PluginProgress& progress;
  std::uint64_t done = 0, total;
  std::chrono::steady_clock::time_point last;
};

/// Items 0..count-1 in blocks of blockItems: format(begin, end, text) makes a
/// block's bytes (text comes empty) on up to threads threads, and emit(text,
/// items) takes each block in order on the calling thread, with the number of
/// items it holds. False once emit returns false. Every export's blocks go
/// through here, so the bytes are the same for any thread count.
bool inBlocks(std::size_t count, std::size_t blockItems, unsigned threads,
              const std::function<void(std::size_t, std::size_t, dimacs::Text&)>& format,
              const std::function<bool(const dimacs::Text&, std::size_t)>& emit);

/// inBlocks with the blocks going to os and the progress stepped by each
/// block's items. False once the stream fails.
bool writeBlocks(std::ostream& os, std::size_t count, std::size_t blockItems, unsigned threads,
                 const std::function<void(std::size_t, std::size_t, dimacs::Text&)>& format,
                 StepProgress& progress);

/// Writes text to os; false once the stream fails.
bool writeText(std::ostream& os, const char* data, std::size_t n);

} // namespace exportcommon

#endif
