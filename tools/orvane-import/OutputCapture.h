#ifndef ORVANE_IMPORT_OUTPUTCAPTURE_H
#define ORVANE_IMPORT_OUTPUTCAPTURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace orvane::host {

class ConsoleStream;

/// Keeps what the process writes on standard output (file descriptor 1) while
/// it is active, so that a plug-in's text never mixes with the host's own
/// output. A thread of its own drains a pipe into memory and, past
/// heldInMemory bytes, into an unnamed temporary file; when no thread can be
/// started the output goes straight to such a file. The bytes are not looked
/// at: once stopped, the host forwards them as they are or drops them.
class StdoutCapture {
public:
  /// How the output is kept: drained by a thread while the plug-in runs, or
  /// written straight to a file (also the fallback when no thread starts).
  enum class Keeping { THREAD, FILE };

  static constexpr std::size_t HELD_IN_MEMORY = std::size_t(1) << 20;

  explicit StdoutCapture(Keeping how = Keeping::THREAD, std::size_t memoryBytes = HELD_IN_MEMORY);
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  /// Stops the capture if it is still active and lets go of what it kept.
  ~StdoutCapture();

  /// Flushes the C and C++ standard output, then redirects descriptor 1.
  /// False, with the reason in error, when neither a pipe nor a file can be made.
  bool start(std::string& error);
  /// Flushes what was left in the standard output buffers, restores
  /// descriptor 1 and waits until everything written is kept.
  void stop();

  /// Bytes written while the capture was active, kept or not.
  std::uint64_t bytes() const { return written; }
  /// Bytes that could not be kept (no room for the temporary file), and why.
  std::uint64_t lostBytes() const { return lost; }
  const std::string& lossReason() const { return lossText; }

  /// Writes what was kept to out, in the order it came; false when out failed.
  bool forwardTo(ConsoleStream& out) const;

private:
  void drain();
  void keep(const char* data, std::size_t length);
  bool openFile();

  Keeping keeping;
  std::size_t memoryLimit;
  int savedStdout = -1;
  int readEnd = -1;    // the pipe the thread drains
  int file = -1;       // the temporary file, once one is needed
  bool direct = false; // descriptor 1 is the file itself
  std::thread drainer;
  bool active = false;
  std::string held;
  std::uint64_t written = 0, lost = 0;
  std::string lossText;
};

} // namespace orvane::host

#endif
