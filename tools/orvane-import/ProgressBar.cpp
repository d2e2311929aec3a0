/*
 * Formats the progress of an import and draws it in place on standard error. progress limits how
 * often a line is drawn, and clearLine removes it before other output; both write and change shown
 * under one mutex. Errors are only stored, for the host to read.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "Console.h"

namespace orvane::host {

namespace {

// A progress line that cannot be drawn is no error of the import.
void writeStderr(const std::string& text) {
  writeAll(2, text.data(), text.size());
}

// Returns to the first column and erases to the end of the line, so a shorter line leaves no tail
// of a longer one.
const char CLEAR_LINE[] = "\r\033[K";

} // namespace

std::string formatProgressLine(std::uint64_t done, std::uint64_t total, double seconds,
                               int barWidth) {
  // Keeps the bar within its width and the unsigned total - done from wrapping.
  if (done > total)
    done = total;
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  const int filled = static_cast<int>(fraction * barWidth);
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(barWidth - filled), '.');
  line += ']';

  char text[160];
  const double rate = seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0;
  std::snprintf(text, sizeof text, " %5.1f%%  %.1f of %.1f MB  %.1f MB/s  ", fraction * 100.0,
                static_cast<double>(done) / 1e6, static_cast<double>(total) / 1e6, rate);
  line += text;
  if (done > 0 && seconds > 0) {
    // With 50 of 200 MB done in 10 s, 150 MB at 5 MB/s leave 30 s, shown as "0:30 left".
    const double left = static_cast<double>(total - done) / (static_cast<double>(done) / seconds);
    const unsigned long s = static_cast<unsigned long>(std::lround(left));
    if (s >= 3600)
      std::snprintf(text, sizeof text, "%lu:%02lu:%02lu left", s / 3600, s / 60 % 60, s % 60);
    else
      std::snprintf(text, sizeof text, "%lu:%02lu left", s / 60, s % 60);
    line += text;
  } else {
    line += "--:-- left";
  }
  return line;
}

HostProgress::HostProgress(bool drawBar)
    : draw(drawBar), started(std::chrono::steady_clock::now()), lastDrawn(started) {}

void HostProgress::progress(std::uint64_t done, std::uint64_t total) {
  if (!draw)
    return;
  const auto now = std::chrono::steady_clock::now();
  // lastDrawn begins at the start time, so an import shorter than 200 ms draws nothing.
  if (now - lastDrawn < std::chrono::milliseconds(200))
    return;
  lastDrawn = now;
  const double seconds = std::chrono::duration<double>(now - started).count();
  const std::string line = CLEAR_LINE + formatProgressLine(done, total, seconds);
  std::lock_guard<std::mutex> lock(terminal);
  writeStderr(line);
  shown = true;
}

// A later report replaces the text of an earlier one.
void HostProgress::reportError(const std::string& text) {
  errorReported = true;
  errorText = text;
}

void HostProgress::clearLine() {
  std::lock_guard<std::mutex> lock(terminal);
  if (shown) {
    writeStderr(CLEAR_LINE);
    shown = false;
  }
}

} // namespace orvane::host
