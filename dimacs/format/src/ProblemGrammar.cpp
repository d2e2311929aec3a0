/*
 * Turns the word on a problem line into a problem kind, finds that line in the opening bytes of an
 * input, and words the messages for rejected lines. The lookups share one table, PROBLEM_KINDS, so
 * the words accepted and the words offered in a message stay in step. ProblemLineScan wraps the
 * stateless sniffProblemKind with a position and a line count, so that a caller with a growing
 * buffer does not rescan lines already ruled out. The reason functions only build text from what
 * the caller has already found wrong.
 */
#include "dimacs/ProblemGrammar.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace dimacs {

const ProblemKindInfo* problemKindNamed(std::string_view word) {
  for (const ProblemKindInfo& k : PROBLEM_KINDS)
    if (word == k.word)
      return &k;
  return nullptr;
}

// Builds the list on the first call and keeps it in a static string, so the returned pointer stays
// good for later callers. The separator goes before a word: nothing before the first, " or "
// before the last, ", " between. Three words A, B, C give "A, B or C".
const char* problemKindChoices() {
  static const std::string CHOICES = [] {
    std::string text;
    const std::size_t count = std::size(PROBLEM_KINDS);
    for (std::size_t k = 0; k < count; ++k)
      text.append(k == 0 ? "" : k + 1 == count ? " or " : ", ").append(PROBLEM_KINDS[k].word);
    return text;
  }();
  return CHOICES.c_str();
}

// NONE is answered here and is not passed on to problemKindInfo.
const char* problemKindName(ProblemKind kind) {
  return kind == ProblemKind::NONE ? "" : problemKindInfo(kind).word;
}

ProblemKind problemKindOf(std::string_view word) {
  // "edges" is an edge file's other word.
  if (word == "edges")
    return ProblemKind::EDGE;
  const ProblemKindInfo* k = problemKindNamed(word);
  return k == nullptr ? ProblemKind::NONE : k->kind;
}

// Walks the lines until the first whose first field is "p"; that line settles the answer even when
// its word is missing or unknown. Line numbers count from 1 and include the comment and blank
// lines passed on the way.
ProblemLineSniff sniffProblemKind(std::string_view head, bool headIsWholeInput) {
  ProblemLineSniff sniff;
  std::size_t at = 0;
  for (std::uint64_t number = 1;; ++number) {
    const std::size_t lf = head.find('\n', at);
    // Without its line feed the last line may still be growing: "p ed" could become "p edge 5 4".
    // It is judged only when the caller says the input ends there.
    if (lf == std::string_view::npos && !headIsWholeInput)
      break;
    const std::size_t stop = lf == std::string_view::npos ? head.size() : lf;
    detail::Fields f;
    detail::splitFields(head.substr(at, stop - at), f);
    if (f.count > 0 && f.token[0] == "p") {
      sniff.found = true;
      sniff.line = number;
      if (f.count > 1) {
        sniff.word = f.token[1];
        sniff.shortestPath = sniff.word == "sp";
        sniff.kind = problemKindOf(sniff.word);
      }
      break;
    }
    if (lf == std::string_view::npos)
      break;
    at = lf + 1;
  }
  return sniff;
}

bool ProblemLineScan::look(std::string_view text, bool atEnd) {
  if (decided)
    return true;
  // The clamp keeps substr from throwing when text is shorter than what was already seen.
  const std::string_view rest = text.substr(std::min(seen, text.size()));
  found = sniffProblemKind(rest, atEnd);
  if (found.found) {
    found.line += seenLines;
    decided = true;
    return true;
  }
  // The next look starts at the first line not yet whole.
  const std::size_t feed = rest.rfind('\n');
  if (feed != std::string_view::npos) {
    seenLines +=
        static_cast<std::uint64_t>(std::count(rest.begin(), rest.begin() + feed + 1, '\n'));
    seen += feed + 1;
  }
  // At the end of the input the search is over even without a problem line; found.found then stays
  // false.
  decided = atEnd;
  return decided;
}

namespace detail {

namespace kinds {

namespace {

// "an 'a' line", "an 'e' line", "an 'n' line", "a 'v' line".
std::string recordName(char record) {
  const bool vowelSound = std::strchr("aefhilmnorsx", record) != nullptr;
  return std::string(vowelSound ? "an '" : "a '") + record + "' line";
}

} // namespace

std::string reasonSecondProblem() {
  return "a second problem line";
}

std::string reasonProblemFields(bool tooFew) {
  if (tooFew)
    return "a problem line needs a kind, a node count and an arc count";
  return "too many fields for a problem line";
}

std::string reasonProblemWord(std::string_view word) {
  if (word == "sp")
    return std::string("the problem kind is 'sp': a shortest-path file, not ") +
           problemKindChoices();
  return "the problem kind is '" + quoted(word) + "', not " + problemKindChoices();
}

// The order of the tests picks the message: a token that is not a whole number has no value worth
// judging, and a negative one is called negative before its size is looked at. What remains is a
// count too large only for an int.
std::string reasonCount(const char* what, std::string_view token, const Integer& value) {
  if (!isWholeInteger(token))
    return std::string("the ") + what + " '" + quoted(token) + "' is not a whole number";
  if (value.value < 0)
    return std::string("the ") + what + " " + quoted(token) + " is negative";
  if (value.saturated)
    return std::string("the ") + what + " " + quoted(token) +
           " is past the largest count, 9223372036854775807";
  return std::string("the ") + what + " " + quoted(token) + " does not fit an int";
}

std::string reasonBeforeProblem(char record) {
  return recordName(record) + " before the problem line";
}

std::string reasonNoNodes(char record) {
  return recordName(record) + ", but the problem line declares 0 nodes";
}

std::string reasonFields(char record, ProblemKind kind, bool tooFew) {
  return std::string(tooFew ? "too few" : "too many") + " fields for " + recordName(record) +
         " of " + problemKindInfo(kind).file;
}

std::string reasonIdToken(std::string_view token) {
  return "the id '" + quoted(token) + "' is not a whole number";
}

std::string reasonValue(const char* what, std::string_view token) {
  return std::string("the ") + what + " '" + quoted(token) + "' is not a number";
}

std::string reasonValueRange(const char* what, std::string_view token, bool tooLarge) {
  return std::string("the ") + what + " '" + quoted(token) + "' is " +
         (tooLarge ? "too large for a double: it would be infinite"
                   : "too small for a double: it would be 0");
}

std::string reasonTerminalWord(std::string_view word) {
  return "the terminal '" + quoted(word) + "' is neither 's' (source) nor 't' (sink)";
}

std::string reasonThirdTerminal() {
  return "a third 'n' line: a max-flow file has one source line and one sink line";
}

std::string reasonSecondTerminal(bool isSource) {
  return isSource ? "a second source line" : "a second sink line";
}

// isSource is the role the new line asks for, so the message names the other one: id 4 with
// isSource true reads "node 4 is already the sink".
std::string reasonSameTerminal(std::uint64_t id, bool isSource) {
  return "node " + std::to_string(id) + " is already the " + (isSource ? "sink" : "source") +
         ": the source and the sink must differ";
}

std::string reasonSecondSupply(std::uint64_t id) {
  return "a second supply line for node " + std::to_string(id);
}

} // namespace kinds

} // namespace detail

} // namespace dimacs
