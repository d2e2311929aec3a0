#ifndef DIMACS_UNKNOWNLINES_H
#define DIMACS_UNKNOWNLINES_H

// The lines of unknown kinds a chunk meets, kept until the chunk's turn comes
// in file order: the imports' chunk buffers and the Python reader's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dimacs {

/// The lines a chunk's buffer was handed through unknown(): token then line
/// in one text, each numbered within the chunk.
class UnknownLines {
public:
  void add(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    Line u{lineNumber, text.size(), 0, 0};
    text.append(token);
    u.tokenEnd = text.size();
    text.append(line);
    u.end = text.size();
    lines.push_back(u);
  }
  void clear() {
    lines.clear();
    text.clear();
  }
  bool empty() const { return lines.empty(); }

  /// visit(token, line, lineNumber) for each in order, numbered in the file
  /// (firstLine lines before the chunk).
  template <class Visit> void each(std::uint64_t firstLine, const Visit& visit) const {
    const std::string_view all = text;
    for (const Line& u : lines)
      visit(all.substr(u.begin, u.tokenEnd - u.begin), all.substr(u.tokenEnd, u.end - u.tokenEnd),
            firstLine + u.lineNumber);
  }

  /// Hands them to writer's unknownField in order, then flushes its warnings.
  template <class Writer> void writeTo(Writer& writer, std::uint64_t firstLine) const {
    if (lines.empty())
      return;
    each(firstLine, [&writer](std::string_view token, std::string_view line, std::uint64_t at) {
      writer.unknownField(token, line, at);
    });
    writer.flushWarnings();
  }

private:
  struct Line {
    std::uint64_t lineNumber;
    std::size_t begin, tokenEnd, end; // token [begin, tokenEnd), line [tokenEnd, end)
  };
  std::vector<Line> lines;
  std::string text;
};

} // namespace dimacs

#endif
