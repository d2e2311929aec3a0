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

bool writeBlocks(std::ostream& os, std::size_t count, std::size_t blockItems, unsigned threads,
                 const std::function<void(std::size_t, std::size_t, dimacs::Text&)>& format,
                 StepProgress& progress) {
  const std::size_t blocks = (count + blockItems - 1) / blockItems;
  std::size_t written = 0;
  return !os.fail() && dimacs::formatInOrder(
                           blocks, threads,
                           [&](std::size_t b, dimacs::Text& text) {
                             const std::size_t begin = b * blockItems;
                             format(begin, std::min(begin + blockItems, count), text);
                           },
                           [&](const dimacs::Text& text) {
                             if (!writeText(os, text.data(), text.size()))
                               return false;
                             const std::size_t items = std::min(blockItems, count - written);
                             written += items;
                             progress.step(items);
                             return true;
                           });
}

} // namespace exportcommon
