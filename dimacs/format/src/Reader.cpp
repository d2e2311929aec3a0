/*
 * Holds the parts of reading a graph that need no template: splitting a string into tokens,
 * choosing which error to report for a compressed input, and wording the rejections of
 * shortest-path lines. The reason functions take the offending token, its parsed Integer or the
 * parser State, and test causes in a fixed order so that the most basic one is named. They pass
 * text from the input through quoted, which bounds the length of a message.
 */
#include "dimacs/Reader.h"
#include "dimacs/ShortestPathGrammar.h"

#include <string>
#include <vector>

namespace dimacs {

void tokenize(const std::string& str, std::vector<std::string>& tokens,
              const std::string& delimiters) {
  // Returns before the clear, so an empty str leaves tokens as the caller passed it.
  if (str.empty())
    return;
  tokens.clear();
  detail::forEachToken(
      str, [&delimiters](char c) { return delimiters.find(c) != std::string::npos; },
      [&tokens](std::string_view token) {
        tokens.emplace_back(token);
        return true;
      });
}

// Damaged compressed data can yield garbage that the grammar rejects first. After a rejection this
// reads on, up to most bytes of output past the rejected parse, and if the source fails there, its
// reason replaces the grammar's. Uncompressed input has no such damage to look for.
void preferArchiveDamage(ByteSource& source, ParseResult& r, std::uint64_t most) {
  if (r.ok || r.sourceFailed || source.compression() == Compression::NONE)
    return;
  // Up to a place of the output, not a count from where the reading
  // stands: a parse on several threads has read further ahead than one.
  const std::uint64_t until = r.bytesRead + most;
  std::vector<char> block(std::size_t(1) << 18);
  // The data read is thrown away; only whether the source fails matters. The end of the input also
  // stops the loop, since read then gives 0.
  while (!source.failed() && source.produced() < until &&
         source.read(block.data(), block.size()) != 0) {
  }
  if (!source.failed())
    return;
  r.rejection.reason = source.reason();
  r.sourceFailed = true;
}

namespace detail {

// A token of 40 bytes is kept whole; one of 41 becomes its first 40 and "...".
std::string quoted(std::string_view token) {
  constexpr std::size_t MOST = 40;
  if (token.size() <= MOST)
    return std::string(token);
  return std::string(token.substr(0, MOST)) + "...";
}

namespace {

const char* recordName(char kind) {
  switch (kind) {
  case 'a':
  case 'e':
    return "an arc line";
  case 'n':
    return "a node line";
  case 'v':
    return "a coordinate line";
  default:
    return nullptr;
  }
}

} // namespace

std::string reasonProblemWithNodes(const State& state) {
  if (state.counts.problemLines > 0)
    return "a second problem line";
  return "a problem line, but the graph already holds nodes";
}

std::string reasonProblemTooShort() {
  return "a problem line needs a kind, a node count and an arc count";
}

std::string reasonProblemKind(std::string_view kind) {
  return "the problem kind is '" + quoted(kind) + "', not 'sp'";
}

std::string reasonNodeCount(std::string_view token, const Integer& value) {
  if (!value.fitsInt)
    return "the node count " + quoted(token) + " does not fit an int";
  return "the node count " + quoted(token) + " is negative";
}

std::string reasonArcCountPast(std::string_view token) {
  return "the arc count " + quoted(token) + " is past the largest count, 9223372036854775807";
}

// A null name means a letter without a wording of its own, and the message then shows the letter
// itself.
std::string reasonNoNodes(char kind, const State& state) {
  const char* const name = recordName(kind);
  if (state.coordinates)
    return std::string(name != nullptr ? name : "a line of kind '" + std::string(1, kind) + "'") +
           ", but the graph has no nodes";
  if (state.counts.problemLines > 0)
    return std::string(name != nullptr ? name : "a line of kind '" + std::string(1, kind) + "'") +
           ", but the problem line declares 0 nodes";
  if (name == nullptr)
    return "a line of kind '" + std::string(1, kind) + "' before the problem line";
  if (kind == 'a' || kind == 'e')
    return "no problem line before the first arc";
  return std::string("no problem line before ") + name;
}

std::string reasonTooShort(char kind) {
  switch (kind) {
  case 'n':
    return "a node line needs an id and a weight";
  case 'v':
    return "a coordinate line needs an id, x and y";
  default:
    return "an arc line needs a source and a target";
  }
}

// The tests run from unreadable to out of range, so value.value is used only once it is known to
// be a number that fits.
std::string reasonId(std::string_view token, const Integer& value, const State& state) {
  if (!value.hasDigits)
    return "the id '" + quoted(token) + "' is not a number";
  if (!value.fitsInt)
    return "the id " + quoted(token) + " does not fit an int";
  const std::string id = std::to_string(value.value);
  if (state.idLimit == 0)
    return "node id " + id + " has no node: no problem line declared the nodes";
  const std::string n = std::to_string(state.idLimit);
  // Widened to 64 bits before the sum, and reached only with idLimit above 0, so the subtraction
  // cannot wrap. firstId 1 with 5 nodes gives "1..5"; firstId 0 gives "0..4".
  const std::string last = std::to_string(std::uint64_t(state.firstId) + state.idLimit - 1);
  return "node id " + id + " is outside " + std::to_string(state.firstId) + ".." + last +
         " (the problem line declares " + n + (state.idLimit == 1 ? " node)" : " nodes)");
}

} // namespace detail

} // namespace dimacs
