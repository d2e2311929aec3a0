// The string property's serialised reads on arbitrary bytes: each record is
// one selector byte, then what the reader takes from the stream. The outcome
// is checked against the byte form decoded here, and written back.
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <orvane/Graph.h>
#include <orvane/StringProperty.h>

#include "FuzzCheck.h"

namespace {

// A selector byte keeps six bits for the id, so ids run 0..63; with fewer elements a decoded id
// could index past the model's values.
constexpr unsigned int ELEMENTS = 64;

// What the property must hold for one kind of element.
struct Model {
  std::vector<std::string> values = std::vector<std::string>(ELEMENTS);
  std::string defaultValue;
};

// The text the byte form at data[pos..size) holds, or false when it is short.
bool decode(const std::uint8_t* data, std::size_t size, std::size_t pos, std::string& text) {
  // Needs pos <= size, as the unsigned difference would wrap otherwise; pos == size leaves 0 bytes
  // and counts as short.
  if (size - pos < 4)
    return false;
  const std::uint32_t length = std::uint32_t(data[pos]) | std::uint32_t(data[pos + 1]) << 8 |
                               std::uint32_t(data[pos + 2]) << 16 |
                               std::uint32_t(data[pos + 3]) << 24;
  // Subtracting, rather than adding length to pos, cannot overflow: with size 10 and pos 1, 5
  // bytes follow the length field, so a length of 6 is short.
  if (size - pos - 4 < length)
    return false;
  text.assign(reinterpret_cast<const char*>(data) + pos + 4, length);
  return true;
}

// Inverse of decode: a four-byte length, lowest byte first, then the text, so "ab" gives 02 00 00
// 00 61 62.
std::string byteForm(const std::string& text) {
  std::string out(4, '\0');
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());
  for (int k = 0; k < 4; ++k)
    out[k] = static_cast<char>((length >> (8 * k)) & 0xff);
  return out + text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once and kept for all inputs: a ring, so there are as many edges as nodes and one id
  // range serves both.
  static std::unique_ptr<ovn::Graph> graph = [] {
    std::unique_ptr<ovn::Graph> g(ovn::newGraph());
    std::vector<ovn::node> nodes;
    g->createNodes(ELEMENTS, nodes);
    for (unsigned int k = 0; k < ELEMENTS; ++k)
      g->createEdge(nodes[k], nodes[(k + 1) % ELEMENTS]);
    return g;
  }();
  ovn::StringProperty property(graph.get(), "label");
  Model nodes, edges;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));

  for (;;) {
    // Kept as int so that byte 0xff (255) stays distinct from end of file.
    const int selector = in.get();
    if (selector == std::char_traits<char>::eof())
      break;
    // Selector 0x15 (binary 10101) means id 5, bit 0 set for edges, bit 1 clear for a single
    // value; with bit 1 set the id is ignored.
    const unsigned int id = static_cast<unsigned int>(selector) >> 2;
    const bool onNodes = (selector & 1) == 0;
    const bool toDefault = (selector & 2) != 0;
    // Taken before the property reads, since that moves the stream.
    const std::size_t pos = static_cast<std::size_t>(in.tellg());
    std::string expected;
    const bool complete = decode(data, size, pos, expected);

    bool read;
    if (onNodes)
      read =
          toDefault ? property.readNodeDefaultValue(in) : property.readNodeValue(in, ovn::node(id));
    else
      read =
          toDefault ? property.readEdgeDefaultValue(in) : property.readEdgeValue(in, ovn::edge(id));
    FUZZ_CHECK(read == complete, read ? "read past a short record" : "complete record refused");

    Model& model = onNodes ? nodes : edges;
    if (read) {
      if (toDefault) {
        model.defaultValue = expected;
        // A new default also replaces values set one by one earlier.
        model.values.assign(ELEMENTS, expected);
      } else {
        model.values[id] = expected;
      }
    }
    // Runs after a refused read too: the models are then unchanged, so a short record must leave
    // every value and default as it was.
    for (unsigned int k = 0; k < ELEMENTS; ++k) {
      FUZZ_CHECK(property.getNodeValue(ovn::node(k)) == nodes.values[k], "node value");
      FUZZ_CHECK(property.getEdgeValue(ovn::edge(k)) == edges.values[k], "edge value");
    }
    FUZZ_CHECK(property.getNodeDefaultValue() == nodes.defaultValue, "node default");
    FUZZ_CHECK(property.getEdgeDefaultValue() == edges.defaultValue, "edge default");
    if (!read)
      break;

    // What was read writes back as the same bytes.
    std::ostringstream out;
    if (onNodes && toDefault)
      property.writeNodeDefaultValue(out);
    else if (onNodes)
      property.writeNodeValue(out, ovn::node(id));
    else if (toDefault)
      property.writeEdgeDefaultValue(out);
    else
      property.writeEdgeValue(out, ovn::edge(id));
    FUZZ_CHECK(out.str() == byteForm(expected), "written form differs from the read one");
  }
  return 0;
}
