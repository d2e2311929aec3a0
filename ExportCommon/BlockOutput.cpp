/*
 * Cuts an export's items into blocks, has them formatted on several threads and hands the bytes on
 * in item order. writeBlocks builds on inBlocks: each finished block goes through writeText and
 * then steps the StepProgress, which the caller closes with end. Block bounds come from the item
 * count and block size alone, not from the threads.
 */
#include "BlockOutput.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace exportcommon {

void StepProgress::step(std::uint64_t items) {
  done += items;
  const auto now = std::chrono::steady_clock::now();
  if (now - last >= std::chrono::milliseconds(100)) {
    last = now;
    progress.progress(std::min(done, total), total);
  }
}

bool StepProgress::end(std::ostream& os, bool written, const char* what) {
  // A failed write skips the flush; otherwise flushing brings out errors of bytes still buffered.
  if (!written || os.flush().fail()) {
    progress.reportError(std::string("Writing the ") + what +
                         " failed: the output stream reports an error.");
    return false;
  }
  finish();
  return true;
}

bool writeText(std::ostream& os, const char* data, std::size_t n) {
  os.write(data, static_cast<std::streamsize>(n));
  return !os.fail();
}

bool inBlocks(std::size_t count, std::size_t blockItems, unsigned threads,
              const std::function<void(std::size_t, std::size_t, dimacs::Text&)>& format,
              const std::function<bool(const dimacs::Text&, std::size_t)>& emit) {
  // Rounded up, so blockItems must not be 0: 65537 items in blocks of 65536 make 2 blocks.
  const std::size_t blocks = (count + blockItems - 1) / blockItems;
  std::size_t handed = 0;
  return dimacs::formatInOrder(
      blocks, threads,
      [&](std::size_t b, dimacs::Text& text) {
        const std::size_t begin = b * blockItems;
        format(begin, std::min(begin + blockItems, count), text);
      },
      [&](const dimacs::Text& text) {
        // The blocks come in order: this one holds the next items.
        const std::size_t items = std::min(blockItems, count - handed);
        // Counts the items already emitted, so those 65537 items are reported as 65536, then 1.
        handed += items;
        return emit(text, items);
      });
}

bool writeBlocks(std::ostream& os, std::size_t count, std::size_t blockItems, unsigned threads,
                 const std::function<void(std::size_t, std::size_t, dimacs::Text&)>& format,
                 StepProgress& progress) {
  // A stream that has already failed gets nothing formatted.
  return !os.fail() && inBlocks(count, blockItems, threads, format,
                                [&](const dimacs::Text& text, std::size_t items) {
                                  if (!writeText(os, text.data(), text.size()))
                                    return false;
                                  progress.step(items);
                                  return true;
                                });
}

} // namespace exportcommon
