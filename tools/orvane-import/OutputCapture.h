#ifndef ORVANE_IMPORT_OUTPUTCAPTURE_H
#define ORVANE_IMPORT_OUTPUTCAPTURE_H

#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace orvane::host {

/// Counts the warnings in a plug-in's output, fed in chunks of any size. A
/// warning is a line starting with "[Warning] "; the line after a
/// "[Warning] unknown field " line echoes the offending input line and is not
/// counted, whatever it holds.
class WarningCounter {
public:
  void feed(const char* data, std::size_t length);
  /// Classifies a last line that has no line feed.
  void finish();
  unsigned int count() const { return warnings; }

private:
  void endLine();

  static constexpr std::size_t PREFIX_KEPT = 24;
  std::string head; // the first PREFIX_KEPT bytes of the current line
  bool lineOpen = false;
  bool echoNext = false;
  unsigned int warnings = 0;
};

/// Sends what the process writes on standard output (file descriptor 1) to a
/// pipe while it is active, and forwards it from a thread of its own to the
/// original standard output or to standard error, counting warnings on the way.
/// Control bytes are escaped when the destination is a terminal. When no
/// thread can be started, the output is kept in an unnamed temporary file
/// instead and forwarded when the capture stops. A destination that fails
/// (a closed pipe, a full device) is written no more; the capture still drains.
class StdoutCapture {
public:
  enum class Destination { StandardOutput, StandardError };
  /// How the output travels: through a thread while the plug-in runs, or kept
  /// in a file until the capture stops (also the fallback when no thread starts).
  enum class Forwarding { Thread, Spool };

  /// beforeWrite runs on the forwarding thread before each forwarded chunk
  /// (the progress bar clears its line there); it may be empty.
  StdoutCapture(Destination destination, std::function<void()> beforeWrite,
                Forwarding forwarding = Forwarding::Thread);
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  /// Stops the capture if it is still active.
  ~StdoutCapture();

  /// Flushes the C and C++ standard output, then redirects descriptor 1.
  /// False, with the reason in error, when the pipe cannot be made.
  bool start(std::string& error);
  /// Flushes what the plug-in left in the standard output buffers, restores
  /// descriptor 1 and waits until everything captured is forwarded.
  void stop();

  unsigned int warnings() const { return counter.count(); }
  /// errno of the first failed write to the destination, 0 when none failed.
  int writeError() const { return destinationError; }

private:
  void forward();
  void forwardChunk(const char* data, std::size_t length);

  Destination destination;
  std::function<void()> beforeWrite;
  int savedStdout = -1;
  int readEnd = -1;
  int target = -1;
  bool escape = false;
  bool spooled = false; // no thread: readEnd is a temporary file
  Forwarding forwarding;
  int destinationError = 0;
  std::thread forwarder;
  bool active = false;
  WarningCounter counter;
};

} // namespace orvane::host

#endif
