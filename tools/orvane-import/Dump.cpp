#include "Dump.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/LayoutProperty.h>
#include <orvane/PropertyInterface.h>

#include "GraphValues.h"

namespace orvane::host {

namespace {

// Writes an unsigned decimal backwards ending at end; returns the first byte.
char* unsignedBackwards(std::uint64_t v, char* end) {
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return end;
}

} // namespace

std::size_t formatDouble(double v, int precision, char* out) {
  // Integers with fewer digits than the precision print as plain integers under
  // %g; DIMACS weights and coordinates nearly always are such integers.
  if (precision >= 1 && precision <= 17 && v == std::trunc(v) && std::fabs(v) < 1e15 &&
      !(v == 0.0 && std::signbit(v))) {
    double limit = 1.0;
    for (int i = 0; i < precision; ++i)
      limit *= 10.0;
    if (std::fabs(v) < limit) {
      char digits[24];
      char* end = digits + sizeof digits;
      const bool negative = v < 0;
      char* first = unsignedBackwards(static_cast<std::uint64_t>(std::fabs(v)), end);
      std::size_t length = 0;
      if (negative)
        out[length++] = '-';
      std::memcpy(out + length, first, static_cast<std::size_t>(end - first));
      return length + static_cast<std::size_t>(end - first);
    }
  }
  // to_chars with a precision formats exactly as printf's %.*g in the C locale.
  const std::to_chars_result r =
      std::to_chars(out, out + FORMATTED_DOUBLE_MAX, v, std::chars_format::general, precision);
  return static_cast<std::size_t>(r.ptr - out);
}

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
      out += "\\x";
      out += HEX[b >> 4];
      out += HEX[b & 0xf];
    } else {
      out += c;
    }
  }
}

FdWriter::FdWriter(int fd, std::size_t capacity) : fd(fd), buffer(capacity < 64 ? 64 : capacity) {}

FdWriter::~FdWriter() {
  flush();
}

void FdWriter::put(const char* text, std::size_t length) {
  if (length > buffer.size() - used) {
    drain();
    if (length > buffer.size()) {
      // Too long to buffer: written straight through.
      std::size_t done = 0;
      while (errorNumber == 0 && done < length) {
        const ssize_t n = ::write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR)
          continue;
        if (n <= 0)
          errorNumber = n < 0 ? errno : EIO;
        else
          done += static_cast<std::size_t>(n);
      }
      return;
    }
  }
  std::memcpy(buffer.data() + used, text, length);
  used += length;
}

void FdWriter::putUnsigned(std::uint64_t v) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* first = unsignedBackwards(v, end);
  put(first, static_cast<std::size_t>(end - first));
}

void FdWriter::putDouble(double v, int precision) {
  char* at = reserve(FORMATTED_DOUBLE_MAX);
  used += formatDouble(v, precision, at);
}

void FdWriter::putEscapedLabel(const std::string& label) {
  // Labels without bytes to escape (nearly all) are copied in one go.
  bool plain = true;
  for (const char c : label) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f || c == '\\') {
      plain = false;
      break;
    }
  }
  if (plain) {
    put(label);
    return;
  }
  std::string escaped;
  appendEscapedLabel(label, escaped);
  put(escaped);
}

void FdWriter::drain() {
  std::size_t done = 0;
  while (errorNumber == 0 && done < used) {
    const ssize_t n = ::write(fd, buffer.data() + done, used - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      errorNumber = n < 0 ? errno : EIO;
    else
      done += static_cast<std::size_t>(n);
  }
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
    for (int k = 0; k < 3; ++k) {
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
