#ifndef ORVANE_IMPORT_GRAPHHEAD_H
#define ORVANE_IMPORT_GRAPHHEAD_H

// The head of a graph file, looked at before the import to choose the plug-in
// that reads it: the word of its problem line.

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvane::host {

/// Text of the head looked at, at most (decompressed), and raw bytes of a
/// stream read for it: a problem line comes after a few comment lines.
constexpr std::size_t HEAD_TEXT_BYTES = std::size_t(4) << 20;
constexpr std::size_t HEAD_RAW_BYTES = std::size_t(4) << 20;

/// The kind of the first problem line ("p WORD ...") among the whole lines of
/// text: "max", "min", "asn", "edge" (also for "edges") or "col"; "" for any
/// other word ("sp" among them) and when no whole line is one. atEnd: text is
/// the whole input, so that its last line counts without a line feed.
std::string problemKindOfText(std::string_view text, bool atEnd);

/// The kind a file name's ending promises (".max", ".min", ".asn", ".col",
/// ".edge", before a compression ending such as ".gz"); "" for any other.
std::string problemKindOfName(const std::string& path);

/// What a look at a graph file's head found.
struct GraphHead {
  std::string kind;       ///< as problemKindOfText gives it
  bool peeked = false;    ///< the head was read (false: the name decided)
  std::string streamHead; ///< raw bytes taken from a stream on standard input
};

/// Looks at the head of path without taking anything from the import: a
/// regular file is opened apart (or, on standard input, read by pread at its
/// offset), decompressed when it is compressed. A pipe or terminal on standard
/// input gives up its head, kept in streamHead for an InputRelay to give back.
/// A FIFO or device named by path is not read (its bytes would be gone): its
/// name decides. A file that cannot be read gives "", for the import to say why.
/// A compressed head decompresses on up to dimacs::chooseThreads(threads) threads.
GraphHead peekGraphHead(const std::string& path, unsigned threads = 0);

/// Standard input replayed for the import: a pipe on descriptor 0 that gives
/// the bytes already taken, then the rest of the original standard input as it
/// comes, copied by a thread. stop() puts the original back on descriptor 0.
class InputRelay {
public:
  InputRelay() = default;
  InputRelay(const InputRelay&) = delete;
  InputRelay& operator=(const InputRelay&) = delete;
  ~InputRelay() { stop(); }

  /// False with the reason in error when the pipe or the thread cannot be made.
  bool start(std::string head, std::string& error);
  void stop();

private:
  void copy();

  std::string head;
  std::vector<char> buffer; // the copy's, made before its thread starts
  int original = -1;        // the original standard input, kept apart
  int writeEnd = -1;        // of the pipe on descriptor 0
  int stopRead = -1;        // wakes the thread that waits for input
  int stopWrite = -1;       // ...when written to
  std::thread thread;
};

} // namespace orvane::host

#endif
