/*
 * Turns a graph into tab-separated text, a line for each node and then for each edge, and sends it
 * to a file descriptor through one buffer. writeDump fetches the values and hands them to
 * FdWriter, which formats numbers directly in its buffer without temporary strings. A failed write
 * does not interrupt the walk: its error is kept and later output is discarded. The caller
 * therefore learns the outcome from flush() or failed() after the last line.
 */
#include "Dump.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/LayoutProperty.h>
#include <orvane/PropertyInterface.h>

#include "Console.h"
#include "GraphValues.h"

namespace orvane::host {

namespace {

// Writes v in decimal at out and returns the length (at most 20); two digits a step.
std::size_t writeUnsigned(std::uint64_t v, char* out) {
  // The two digits of n stand at position 2n: 47 is read from positions 94 and 95.
  static const char PAIRS[] = "00010203040506070809101112131415161718192021222324252627282930313233"
                              "34353637383940414243444546474849505152535455565758596061626364656667"
                              "6869707172737475767778798081828384858687888990919293949596979899";
  // The length is settled first because the digits are written from the end backwards. The test on
  // length comes before the one on bound, which no longer fits 64 bits once length is 20.
  std::size_t length = 1;
  for (std::uint64_t bound = 10; length < 20 && v >= bound; bound *= 10)
    ++length;
  char* at = out + length;
  // 12345 has length 5: "45" goes in last place, "23" before it, and the remaining 1 is written as
  // a single digit.
  while (v >= 100) {
    const unsigned pair = static_cast<unsigned>(v % 100) * 2;
    v /= 100;
    *--at = PAIRS[pair + 1];
    *--at = PAIRS[pair];
  }
  if (v >= 10) {
    *--at = PAIRS[v * 2 + 1];
    *--at = PAIRS[v * 2];
  } else {
    *--at = static_cast<char>('0' + v);
  }
  return length;
}

} // namespace

// The quick path must give the same text as the general one. Negative zero is kept off it because
// %g prints "-0"; NaN fails the comparison with its truncation, and infinities fail the size
// limit.
std::size_t formatDouble(double v, int precision, char* out) {
  // Integers with fewer digits than the precision print as plain integers under
  // %g; DIMACS weights and coordinates nearly always are such integers.
  if (precision >= 1 && precision <= 17 && v == std::trunc(v) && std::fabs(v) < 1e15 &&
      !(v == 0.0 && std::signbit(v))) {
    static const double POWERS_OF_TEN[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                           1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
    // With precision 9, 999999999 is printed plainly here, while 1000000000 has ten digits and
    // goes on to to_chars, which gives "1e+09".
    if (std::fabs(v) < POWERS_OF_TEN[precision]) {
      std::size_t length = 0;
      if (v < 0)
        out[length++] = '-';
      return length + writeUnsigned(static_cast<std::uint64_t>(std::fabs(v)), out + length);
    }
  }
  // to_chars with a precision formats exactly as printf's %.*g in the C locale.
  const std::to_chars_result r =
      std::to_chars(out, out + FORMATTED_DOUBLE_MAX, v, std::chars_format::general, precision);
  return static_cast<std::size_t>(r.ptr - out);
}

namespace {

// Whether a label byte is written as an escape rather than as itself.
bool needsEscape(char c) {
  // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
  // The cast leaves UTF-8 text unescaped.
  const unsigned char b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7f || c == '\\';
}

} // namespace

void appendEscapedLabel(const std::string& label, std::string& out) {
  static const char HEX[] = "0123456789abcdef";
  for (const char c : label) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7f) {
      // A line feed becomes "\x0a", so a label cannot break its record in two. The bytes escaped
      // here must match needsEscape, which decides whether this function is called by
      // putEscapedLabel.
      out += "\\x";
      out += HEX[b >> 4];
      out += HEX[b & 0xf];
    } else {
      out += c;
    }
  }
}

// At least 64 bytes, so that the 20 or 32 bytes reserved for a number fit once the buffer is
// drained.
FdWriter::FdWriter(int target, std::size_t capacity)
    : fd(target), buffer(capacity < 64 ? 64 : capacity) {}

FdWriter::~FdWriter() {
  flush();
}

void FdWriter::put(const char* text, std::size_t length) {
  // used never exceeds the buffer's size, so the subtraction cannot wrap.
  if (length > buffer.size() - used) {
    // Earlier text must go out first, also when the new text bypasses the buffer, or the output
    // would be out of order.
    drain();
    if (length > buffer.size()) {
      // Too long to buffer: written straight through.
      writeOut(text, length);
      return;
    }
  }
  std::memcpy(buffer.data() + used, text, length);
  used += length;
}

void FdWriter::putUnsigned(std::uint64_t v) {
  // 20 digits are enough for the largest 64-bit value.
  char* at = reserve(20);
  used += writeUnsigned(v, at);
}

void FdWriter::putDouble(double v, int precision) {
  char* at = reserve(FORMATTED_DOUBLE_MAX);
  used += formatDouble(v, precision, at);
}

void FdWriter::putEscapedLabel(const std::string& label) {
  // Labels without bytes to escape (nearly all) are copied in one go.
  if (std::none_of(label.begin(), label.end(), needsEscape)) {
    put(label);
    return;
  }
  std::string escaped;
  appendEscapedLabel(label, escaped);
  put(escaped);
}

void FdWriter::writeOut(const char* text, std::size_t length) {
  // Once an error is stored, later text is dropped, so the output has no gap followed by more data
  // and the first error is the one reported.
  if (errorNumber == 0)
    errorNumber = writeAll(fd, text, length);
}

void FdWriter::drain() {
  writeOut(buffer.data(), used);
  // Emptied even after a failure, so the put methods keep finding room and need no error checks.
  used = 0;
}

bool FdWriter::flush() {
  drain();
  return errorNumber == 0;
}

void writeDump(const ovn::Graph& graph, FdWriter& out) {
  const GraphValues values(graph);
  const std::vector<unsigned int> labelled = values.labelledNodeIds();
  std::size_t nextLabelled = 0;
  const std::string defaultLabel = values.defaultLabel();

  ovn::Iterator<ovn::node>* nodes = graph.allNodes();
  while (nodes->hasNext()) {
    const ovn::node n = nodes->next();
    out.put("node\t", 5);
    out.putUnsigned(n.id);
    out.put('\t');
    // 17 significant digits are enough to read the same double back.
    out.putDouble(values.nodeWeight(n), 17);
    out.put('\t');
    // labelled is sorted: walk it alongside the nodes.
    while (nextLabelled < labelled.size() && labelled[nextLabelled] < n.id)
      ++nextLabelled;
    if (nextLabelled < labelled.size() && labelled[nextLabelled] == n.id)
      out.putEscapedLabel(values.label(n));
    else
      out.putEscapedLabel(defaultLabel);
    const ovn::Coord& c = values.position(n);
    for (std::size_t k = 0; k < 3; ++k) {
      out.put('\t');
      out.putDouble(c[k], 9);
    }
    out.put('\n');
  }
  delete nodes;

  ovn::Iterator<ovn::edge>* edges = graph.allEdges();
  while (edges->hasNext()) {
    const ovn::edge e = edges->next();
    out.put("edge\t", 5);
    out.putUnsigned(e.id);
    out.put('\t');
    out.putUnsigned(graph.source(e).id);
    out.put('\t');
    out.putUnsigned(graph.target(e).id);
    out.put('\t');
    out.putDouble(values.edgeWeight(e), 17);
    out.put('\n');
  }
  delete edges;
}

} // namespace orvane::host
