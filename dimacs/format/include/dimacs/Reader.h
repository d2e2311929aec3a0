#ifndef DIMACS_READER_H
#define DIMACS_READER_H

// A reader of DIMACS text files that needs nothing but the standard library:
// bytes in, records out to a sink the caller provides, and for the first line
// it cannot accept, its number and the reason.
//
// Three pieces, each written once:
//   LineFeed (LineFeed.h)   cuts any source into whole lines: the long-line
//                           limit, input positions, read failures;
//   a grammar               what a line means: ShortestPathGrammar
//                           (ShortestPathGrammar.h) for .gr and .co files,
//                           ProblemGrammar (ProblemGrammar.h) for max-flow,
//                           min-cost flow, assignment and edge files, each
//                           with its record kinds and the sink it calls;
//   the roads               parseLine (one line), parseLines (a block of
//                           lines), parse (a whole source, here) and
//                           parseChunked (ChunkedParse.h, on several threads),
//                           which all run the same grammar on the same lines.
//
// Lines are the pieces between line feeds; the bytes after the last line feed
// form one more line, even when empty (as a getline loop until end of file
// sees them). Tokens are the runs of characters other than the blank (0x20):
// a tab or a carriage return belongs to the token it stands in.
//
// The hot loop is a template on the grammar and the sink: no virtual call per record.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "dimacs/ByteSource.h"
#include "dimacs/LineFeed.h"
#include "dimacs/Records.h"
#include "dimacs/ShortestPathGrammar.h"

namespace dimacs {

/// How reading a whole source ended.
struct ParseResult {
  bool ok = true;            ///< every line accepted and the source read to its end
  Rejection rejection;       ///< the first rejected line (or the line being read at a failure)
  bool sourceFailed = false; ///< the source failed; rejection.reason is its error text
  /// Input bytes the lines took: all of them after a success; after a
  /// rejection, up to the end of the rejected line (at a line too long, its
  /// start and MAX_LINE_BYTES + 1 bytes; at a read failure, what was read).
  std::uint64_t bytesRead = 0;
  unsigned threadsUsed = 1; ///< threads that ran (fewer when some could not start)
};

/// One line without its line feed. True when accepted (also when only handed
/// to unknown() or ignored); false with the line's number and the reason when
/// it is an error. A rejected line reaches the sink not at all. Adds 1 to state.line.
template <class Grammar, class Sink>
bool parseLine(const Grammar& grammar, std::string_view line, State& state, Sink& sink,
               Rejection& rejection) {
  ++state.line;
  if (grammar.fastLine(line.data(), line.data() + line.size(), false, state, sink) != nullptr)
    return true;
  return grammar.line(line, state, sink, rejection);
}

template <class Sink>
bool parseLine(std::string_view line, State& state, Sink& sink, Rejection& rejection) {
  return parseLine(ShortestPathGrammar(), line, state, sink, rejection);
}

/// The whole lines in [begin, end): end is just past a line feed, or the end of
/// the input when atEnd, which makes the bytes after the last line feed one
/// more line (even when empty). Stops at the first rejected line (false).
/// consumed tells where it stopped: the start of the rejected line, or with
/// atEnd false and every line accepted, the start of the unfinished last line.
template <class Grammar, class Sink>
bool parseLines(const Grammar& grammar, const char* begin, const char* end, bool atEnd,
                State& state, Sink& sink, Rejection& rejection, const char*& consumed) {
  const char* p = begin;
  for (;;) {
    // The usual lines are read and cut in one pass; the others are cut first.
    if (const char* next = grammar.fastLine(p, end, true, state, sink)) {
      ++state.line;
      p = next;
      continue;
    }
    const char* const lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr)
      break;
    ++state.line;
    if (!grammar.line(std::string_view(p, static_cast<std::size_t>(lf - p)), state, sink,
                      rejection)) {
      consumed = p;
      return false;
    }
    p = lf + 1;
  }
  if (atEnd) {
    ++state.line;
    if (!grammar.line(std::string_view(p, static_cast<std::size_t>(end - p)), state, sink,
                      rejection)) {
      consumed = p;
      return false;
    }
    p = end;
  }
  consumed = p;
  return true;
}

template <class Sink>
bool parseLines(const char* begin, const char* end, bool atEnd, State& state, Sink& sink,
                Rejection& rejection, const char*& consumed) {
  return parseLines(ShortestPathGrammar(), begin, end, atEnd, state, sink, rejection, consumed);
}

/// Lines between two calls of the progress hook of parse.
constexpr unsigned PROGRESS_LINES_SHIFT = 18;

namespace detail {

// The input position just past the line that starts at p in block.
inline std::uint64_t positionAfterLine(const LineBlock& block, const char* p) {
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(block.end - p));
  const char* const end = lf != nullptr ? static_cast<const char*>(lf) + 1 : block.end;
  return block.offset + static_cast<std::uint64_t>(end - block.begin);
}

// The result of a feed that stopped with no line rejected.
inline ParseResult feedOutcome(const LineFeed& feed, const State& state) {
  ParseResult r;
  r.bytesRead = feed.endPosition();
  if (feed.end() != FeedEnd::END_OF_INPUT) {
    r.ok = false;
    r.rejection.line = state.line + 1;
    r.rejection.reason = feed.reason();
    r.sourceFailed = feed.end() == FeedEnd::READ_FAILED;
  }
  return r;
}

} // namespace detail

/// A line rejected in compressed input may be the archive's damage, which its
/// check (a member's CRC, an xz block's) finds a little further on: reads on
/// past the rejected line, up to most more bytes or the end, and when the
/// source then fails makes its failure the outcome, at the same line.
void preferArchiveDamage(ByteSource& source, ParseResult& r,
                         std::uint64_t most = std::uint64_t(64) << 20);

/// The whole of source, block by block from its line feed, through grammar.
/// progress(consumed, total) is called every 2^18 lines or so and at the end,
/// with the source's input bytes consumed and total (0 for a stream). Stops at
/// the first rejected line, a line longer than MAX_LINE_BYTES, or a failure
/// of the source (a line cut by it is not parsed).
template <class Grammar, class Sink, class Progress>
ParseResult parseSource(const Grammar& grammar, ByteSource& source, State& state, Sink& sink,
                        Progress&& progress) {
  LineFeed feed(source);
  LineBlock block;
  std::uint64_t reported = state.line >> PROGRESS_LINES_SHIFT;
  while (feed.next(block)) {
    const char* consumed = nullptr;
    Rejection rejection;
    if (!parseLines(grammar, block.begin, block.end, block.last, state, sink, rejection,
                    consumed)) {
      ParseResult r;
      r.ok = false;
      r.rejection = std::move(rejection);
      r.bytesRead = detail::positionAfterLine(block, consumed);
      return r;
    }
    if ((state.line >> PROGRESS_LINES_SHIFT) != reported) {
      reported = state.line >> PROGRESS_LINES_SHIFT;
      progress(source.consumed(), source.total());
    }
  }
  ParseResult r = detail::feedOutcome(feed, state);
  if (r.ok)
    progress(source.consumed(), source.total());
  return r;
}

/// parseSource with the shortest-path grammar; false at the first rejected
/// line or failure, with rejection and source.failed() telling which.
template <class Sink, class Progress>
bool parse(ByteSource& source, State& state, Sink& sink, Rejection& rejection,
           Progress&& progress) {
  ParseResult r =
      parseSource(ShortestPathGrammar(), source, state, sink, std::forward<Progress>(progress));
  if (!r.ok)
    rejection = std::move(r.rejection);
  return r.ok;
}

/// parse without a progress hook.
template <class Sink>
bool parse(ByteSource& source, State& state, Sink& sink, Rejection& rejection) {
  return parse(source, state, sink, rejection, [](std::uint64_t, std::uint64_t) {});
}

} // namespace dimacs

#endif
