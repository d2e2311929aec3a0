#ifndef DIMACS_LINEFEED_H
#define DIMACS_LINEFEED_H

// The one place that cuts an input into whole lines. Every road of the reader
// takes its lines from a LineFeed: parse() block by block, the chunked parse
// its head the same way and then the rest in chunks (by position for a plain
// regular file, by turns for any other source). The feed owns the long-line
// limit, the input positions and the text of a failure.
//
// Lines end at line feeds; the bytes after the last line feed form one more
// line, even when empty. A line is too long when more than MAX_LINE_BYTES
// bytes come before its line feed (or the end of the input).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dimacs/ByteSource.h"

namespace dimacs {

/// The longest line the reader takes: beyond it the line is rejected, so
/// that an endless stream without line feeds (a device) cannot take all memory.
constexpr std::size_t MAX_LINE_BYTES = std::size_t(128) << 20;

/// Bytes asked of a source at a time: a block that stays in the cache keeps
/// the copy out of the kernel cheap.
constexpr std::size_t READ_BLOCK = std::size_t(1) << 16;

/// The reason given for a line longer than MAX_LINE_BYTES.
std::string reasonLineTooLong();

/// Bytes of a block, a chunk or a line. Growing keeps the content and writes
/// nothing new; clear keeps the room, so that a buffer is allocated once.
class TextBuffer {
public:
  // Never null, so that an empty buffer is a valid range.
  char* data() { return bytes ? bytes.get() : none; }
  const char* data() const { return bytes ? bytes.get() : none; }
  std::size_t size() const { return used; }
  std::size_t capacity() const { return room; }
  bool empty() const { return used == 0; }
  void clear() { used = 0; }
  /// n more bytes, unwritten; returns where they start.
  char* extend(std::size_t n);
  void shrinkTo(std::size_t n) { used = n; }
  /// Room for n bytes in all, so that growing up to there moves nothing.
  void reserve(std::size_t n);
  /// Gives the room back (when it grew far beyond the usual).
  void release();
  void assign(const char* p, std::size_t n);
  /// Drops the first n bytes, moving the rest to the front.
  void dropFront(std::size_t n);
  void swap(TextBuffer& other);

private:
  std::unique_ptr<char[]> bytes;
  std::size_t used = 0, room = 0;
  char none[1] = {0};
};

/// Whole lines of the input, as the feed hands them out.
struct LineBlock {
  const char* begin = nullptr;
  const char* end = nullptr; ///< just past a line feed, or the input's end when last
  bool last = false;         ///< the bytes after the last line feed are one more line
  std::uint64_t offset = 0;  ///< input position of begin
};

/// How the lines of an input stopped.
enum class FeedEnd {
  NONE,          ///< not yet
  END_OF_INPUT,  ///< every line was given
  LINE_TOO_LONG, ///< the next line has more than MAX_LINE_BYTES bytes
  READ_FAILED,   ///< the source failed; the next line is not whole
};

/// One chunk of whole lines for the chunked parse.
struct FeedChunk {
  std::uint64_t index = 0; ///< 0-based, in input order
  TextBuffer text;
  /// The source's own output holding the chunk instead of text, when it
  /// lends it (see ByteSource::peek); let go of once the chunk is parsed.
  LentBytes lent;
  std::uint64_t offset = 0;       ///< input position of bytes()[0]
  std::size_t begin = 0, end = 0; ///< its whole lines in bytes()
  bool last = false;              ///< the input ends at end (see LineBlock::last)
  /// A line follows that is too long to read beside the other chunks: the
  /// feed reads it with finishChunk when the chunk's turn comes.
  bool longLine = false;
  FeedEnd failure = FeedEnd::NONE; ///< the input cannot go on after the chunk's lines
  std::string reason;              ///< why, when failure is set
  std::uint64_t failedAt = 0;      ///< input bytes taken when it stopped

  const char* bytes() const { return lent.data != nullptr ? lent.data : text.data(); }
  void reset();
};

class LineFeed {
public:
  explicit LineFeed(ByteSource& source);
  ~LineFeed();
  LineFeed(const LineFeed&) = delete;
  LineFeed& operator=(const LineFeed&) = delete;

  /// The next block of whole lines, in input order; false when there is none
  /// (see end()). The block stays valid until the next call.
  bool next(LineBlock& block);

  /// After next() returned false: why, the failure's text, and the input
  /// bytes taken (all of them at the end of the input; at a too long line,
  /// its start and the MAX_LINE_BYTES + 1 bytes that made it too long).
  FeedEnd end() const { return ended; }
  const std::string& reason() const { return failureText; }
  std::uint64_t endPosition() const { return endAt; }

  /// From here the rest of the input goes out in chunks of about chunkBytes:
  /// from rest, the start of a line in the last block next() gave (null:
  /// from the start, when next() was never called).
  void startChunks(const char* rest, std::size_t chunkBytes);

  enum class Take { CHUNK, NONE_LEFT, WAIT };
  /// The next chunk; several threads may call it at once. WAIT: a long line
  /// of a stream must be read first (finishChunk of an earlier chunk); call again then.
  Take nextChunk(FeedChunk& c);
  /// The long line after the lines of c (c.longLine), with the whole lines
  /// that follow it in the same read, as lines (or c's failure); called for
  /// the chunks in input order, one at a time. The lines stay valid until
  /// releaseLongLine(), which lets a stream's next chunk be taken; the feed
  /// keeps their room, so a long line costs its length once, not once a line.
  void finishChunk(FeedChunk& c, LineBlock& lines);
  void releaseLongLine();
  /// Bytes a chunk's text needs as a rule, so that the room can be taken early.
  std::size_t chunkRoom() const;

private:
  class Stream;
  bool nextPositional(FeedChunk& c);
  bool lendChunk(Stream& s, FeedChunk& c);
  bool readAt(std::uint64_t position, std::size_t n, TextBuffer& out, std::string& error);
  void finishPositional(FeedChunk& c, std::uint64_t at, LineBlock& lines);

  ByteSource& input;
  const bool plain;
  bool positional = false;
  // Sequential reading (next(), and the stream's chunks).
  TextBuffer block;
  std::size_t given = 0; // bytes of block handed out by next()
  std::uint64_t blockOffset = 0;
  bool sawEnd = false;
  FeedEnd ended = FeedEnd::NONE;
  std::string failureText;
  std::uint64_t endAt = 0;
  // Chunks.
  std::size_t chunkBytes = 0;
  std::uint64_t chunkStart = 0, chunkCount = 0, fileEnd = 0;
  std::unique_ptr<Stream> stream;
  TextBuffer longText;                     // a plain file's long line
  std::atomic<std::uint64_t> nextIndex{0}; // the next chunk by position
};

} // namespace dimacs

#endif
