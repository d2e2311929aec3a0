#ifndef ORVANE_IMPORT_DUMP_H
#define ORVANE_IMPORT_DUMP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovn {
class Graph;
}

namespace orvane::host {

/// Longest text formatDouble writes ("-1.2345678901234567e-308" and the like).
constexpr std::size_t FORMATTED_DOUBLE_MAX = 32;

/// Writes v as printf("%.<precision>g") does in the C locale, without a
/// terminating zero, and returns the length. out holds FORMATTED_DOUBLE_MAX bytes.
std::size_t formatDouble(double v, int precision, char* out);

/// Appends label to out with `\` as `\\`, tab as `\t`, carriage return as `\r`
/// and every other byte below 0x20 or equal to 0x7f as `\xHH`.
void appendEscapedLabel(const std::string& label, std::string& out);

/// A buffered writer on a file descriptor it does not own. Errors are sticky:
/// after the first failed write nothing more is written and failed() holds.
class FdWriter {
public:
  explicit FdWriter(int target, std::size_t capacity = std::size_t(1) << 20);
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;
  /// Flushes what is buffered (errors are then only visible through failed()).
  ~FdWriter();

  void put(char c) {
    if (used == buffer.size())
      drain();
    buffer[used++] = c;
  }
  void put(const char* text, std::size_t length);
  void put(const std::string& text) { put(text.data(), text.size()); }
  void putUnsigned(std::uint64_t v);
  void putDouble(double v, int precision);
  void putEscapedLabel(const std::string& label);

  /// Writes out the buffer; false when a write failed (now or before).
  bool flush();
  bool failed() const { return errorNumber != 0; }
  /// errno of the first failed write, 0 when none failed.
  int error() const { return errorNumber; }

private:
  void drain();
  // Writes length bytes straight to the descriptor unless a write failed before.
  void writeOut(const char* text, std::size_t length);
  // Guarantees room for n more bytes in the buffer.
  char* reserve(std::size_t n) {
    if (buffer.size() - used < n)
      drain();
    return buffer.data() + used;
  }

  int fd;
  std::vector<char> buffer;
  std::size_t used = 0;
  int errorNumber = 0;
};

/// Writes every node of graph in id order as
/// `node<TAB>ID<TAB>WEIGHT<TAB>LABEL<TAB>X<TAB>Y<TAB>Z`, then every edge as
/// `edge<TAB>ID<TAB>SOURCE<TAB>TARGET<TAB>WEIGHT`, each line ending in a line feed.
/// Weights come from "weights" (%.17g), labels from "viewLabel" (escaped as
/// appendEscapedLabel does), coordinates from "viewLayout" (%.9g); a missing
/// property reads as its default. One pass over the graph.
void writeDump(const ovn::Graph& graph, FdWriter& out);

} // namespace orvane::host

#endif
