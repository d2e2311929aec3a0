// A sink of the reader that writes every record as a line of text, in the
// order it came, so that two roads of the reader can be compared as strings.
#ifndef ORVANE_TEST_RECORDTEXT_H
#define ORVANE_TEST_RECORDTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::test {

// What every grammar's record text shares: the text, the unknown lines with
// their numbers, and those numbers moved for a chunk.
struct RecordTextBase {
  std::string text;
  void clear() { text.clear(); }
  void unknown(std::string_view token, std::string_view, std::uint64_t line) {
    text += "? " + std::string(token) + " at " + std::to_string(line) + "\n";
  }
  /// The text with the line numbers of a chunk placed after firstLine lines.
  std::string placed(std::uint64_t firstLine) const {
    std::string out = text;
    for (std::size_t at = out.find(" at "); at != std::string::npos;
         at = out.find(" at ", at + 1)) {
      const std::size_t end = out.find('\n', at);
      const std::uint64_t line = std::stoull(out.substr(at + 4, end - at - 4));
      out.replace(at + 4, end - at - 4, std::to_string(line + firstLine));
    }
    return out;
  }
};

struct RecordText : RecordTextBase {
  void problem(std::uint32_t n, std::int64_t m) {
    text += "p " + std::to_string(n) + " " + std::to_string(m) + "\n";
  }
  void arc(std::uint32_t s, std::uint32_t t, bool hasWeight, double w) {
    text += "a " + std::to_string(s) + " " + std::to_string(t) + " " +
            (hasWeight ? std::to_string(w) : "-") + "\n";
  }
  void node(std::uint32_t k, double w, bool hasLabel, std::string_view label) {
    text += "n " + std::to_string(k) + " " + std::to_string(w) + " " +
            (hasLabel ? std::string(label) : "-") + "\n";
  }
  void coordinate(std::uint32_t k, double x, double y) {
    text += "v " + std::to_string(k) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
  }
};

} // namespace orvane::test

#endif
