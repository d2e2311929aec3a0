#ifndef DIMACS_RECORDS_H
#define DIMACS_RECORDS_H

// What every grammar of the reader shares: the state between lines, the
// counts of records, the rejection of a line and the tokenizer.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dimacs {

/// Records read, by kind.
struct Counts {
  std::uint64_t problemLines = 0;    ///< accepted problem lines of a graph file
  std::uint64_t arcs = 0;            ///< a and e lines
  std::uint64_t nodeLines = 0;       ///< n lines
  std::uint64_t coordinateLines = 0; ///< v lines
  std::uint64_t comments = 0;        ///< c lines
  std::uint64_t unknown = 0;         ///< lines handed to Sink::unknown
  std::uint64_t blank = 0;           ///< lines without a token

  Counts& operator+=(const Counts& o) {
    problemLines += o.problemLines;
    arcs += o.arcs;
    nodeLines += o.nodeLines;
    coordinateLines += o.coordinateLines;
    comments += o.comments;
    unknown += o.unknown;
    blank += o.blank;
    return *this;
  }
  /// The records counted since before.
  Counts operator-(const Counts& before) const {
    Counts d;
    d.problemLines = problemLines - before.problemLines;
    d.arcs = arcs - before.arcs;
    d.nodeLines = nodeLines - before.nodeLines;
    d.coordinateLines = coordinateLines - before.coordinateLines;
    d.comments = comments - before.comments;
    d.unknown = unknown - before.unknown;
    d.blank = blank - before.blank;
    return d;
  }
};

/// A node index no node has: ids lie in 1..2147483647.
constexpr std::uint32_t NO_NODE = 0xFFFFFFFFu;

/// Nodes that have had a record a file gives at most once a node (a
/// min-cost flow file's supply line): a bit a node, in pages made as marks
/// reach them, so that a few marks among many nodes cost a few pages.
class NodeMarks {
public:
  /// Marks the node of index; false when it was marked already.
  bool mark(std::uint32_t index) {
    const std::size_t page = index >> PAGE_SHIFT;
    if (page >= pages.size())
      pages.resize(page + 1);
    if (!pages[page])
      pages[page].reset(new std::uint64_t[PAGE_WORDS]()); // zeroed
    std::uint64_t& word = pages[page][(index >> 6) & (PAGE_WORDS - 1)];
    const std::uint64_t bit = std::uint64_t(1) << (index & 63);
    if ((word & bit) != 0)
      return false;
    word |= bit;
    return true;
  }
  /// Takes back a mark that mark() made.
  void unmark(std::uint32_t index) {
    pages[index >> PAGE_SHIFT][(index >> 6) & (PAGE_WORDS - 1)] &=
        ~(std::uint64_t(1) << (index & 63));
  }

private:
  static constexpr unsigned PAGE_SHIFT = 18; // nodes a page: 32 KiB of bits
  static constexpr std::size_t PAGE_WORDS = std::size_t(1) << (PAGE_SHIFT - 6);
  std::vector<std::unique_ptr<std::uint64_t[]>> pages;
};

/// All the reader knows between lines; copyable.
struct State {
  bool coordinates = false; ///< lines of the coordinate file: its problem line is ignored
  bool graphHasNodes =
      false;                 ///< the target holds nodes (before the import, or from a problem line)
  std::uint32_t idLimit = 0; ///< ids 1..idLimit resolve (the node table the problem line sized)
  /// The id of the first node: 1 as DIMACS numbers them, 0 for a file
  /// numbered from 0 (its ids firstId..firstId+idLimit-1 resolve then).
  std::uint32_t firstId = 1;
  std::uint64_t line = 0; ///< lines handled so far (the 1-based number of the last one)
  Counts counts;
  // The other problem kinds (ProblemGrammar); the shortest-path grammar leaves them alone.
  unsigned char kind = 0;             ///< the problem line's ProblemKind, 0 before it
  std::uint32_t flowSource = NO_NODE; ///< max-flow: the source's index, once its line is read
  std::uint32_t flowSink = NO_NODE;   ///< max-flow: the sink's index, once its line is read
  /// min-cost flow: the nodes whose supply line was read, made by the problem
  /// line and shared by the copies of the state.
  std::shared_ptr<NodeMarks> supplied;
  /// min-cost flow, on a chunk parsed before the earlier ones are in: each
  /// supply line's node index goes here instead of into supplied, for the
  /// check in file order when the chunk's turn comes (ChunkedParse.h).
  std::vector<std::uint32_t>* deferredSupplies = nullptr;
  // Query files (QueryGrammar); the other grammars leave them alone.
  unsigned char queryKind = 0;     ///< the problem line's QueryKind and numbering, 0 before it
  std::uint64_t queryDeclared = 0; ///< the records the problem line declares
};

/// Why a line was not accepted. reason is short, lower-case, without file or line.
struct Rejection {
  std::uint64_t line = 0;
  std::string reason;
};

/// The tokens of str: the maximal runs of characters not in delimiters, in
/// order. An empty str leaves tokens unchanged; otherwise they are replaced.
void tokenize(const std::string& str, std::vector<std::string>& tokens,
              const std::string& delimiters);

namespace detail {

// The digit loops of the usual lines are the reader's hot path: keep them in
// the caller's loop, where the compiler would otherwise leave a call per field.
#if defined(__GNUC__) || defined(__clang__)
#define DIMACS_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define DIMACS_ALWAYS_INLINE inline
#endif

// Every field a record uses comes among its first four tokens.
constexpr unsigned MAX_TOKENS = 4;

struct Tokens {
  std::string_view token[MAX_TOKENS];
  unsigned count = 0;
};

// Hands each maximal run of characters for which isDelimiter is false to
// take, in order, while take returns true. The one tokenizer of the reader:
// the records split at blanks with it, and so does tokenize.
template <class IsDelimiter, class Take>
void forEachToken(std::string_view line, IsDelimiter isDelimiter, Take take) {
  const char* p = line.data();
  const char* const end = p + line.size();
  for (;;) {
    while (p != end && isDelimiter(*p))
      ++p;
    if (p == end)
      return;
    const char* const first = p;
    while (p != end && !isDelimiter(*p))
      ++p;
    if (!take(std::string_view(first, static_cast<std::size_t>(p - first))))
      return;
  }
}

// Up to MAX_TOKENS tokens of line, split at blanks.
inline void splitBlanks(std::string_view line, Tokens& tokens) {
  tokens.count = 0;
  forEachToken(
      line, [](char c) { return c == ' '; },
      [&tokens](std::string_view token) {
        tokens.token[tokens.count++] = token;
        return tokens.count < MAX_TOKENS;
      });
}

// A token as a reason quotes it: long ones are cut.
std::string quoted(std::string_view token);

// Numbers a rejection with the line state points at.
inline bool reject(const State& state, Rejection& rejection, std::string reason) {
  rejection.line = state.line;
  rejection.reason = std::move(reason);
  return false;
}

} // namespace detail

} // namespace dimacs

#endif
