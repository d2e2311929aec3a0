// Everything the import can change in a graph, as one line of text.
#ifndef ORVANE_TEST_GRAPHFINGERPRINT_H
#define ORVANE_TEST_GRAPHFINGERPRINT_H

#include <cmath>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>

#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/LayoutProperty.h>
#include <orvane/StringProperty.h>

namespace orvane::test {

namespace detail {

template <typename P> P* propertyOf(ovn::Graph& g, const std::string& name) {
  return dynamic_cast<P*>(g.findProperty(name));
}

// A value other than the default, bit for bit: minus zero differs from zero.
inline bool differs(double v, double defaultValue) {
  return v != defaultValue || std::signbit(v) != std::signbit(defaultValue);
}
inline bool differs(const ovn::Coord& c, const ovn::Coord& defaultValue) {
  for (std::size_t i = 0; i < 3; ++i)
    if (differs(c[i], defaultValue[i]))
      return true;
  return false;
}

// The text after its first character (a separator), or nothing.
inline std::string tail(const std::ostringstream& out) {
  const std::string s = out.str();
  return s.empty() ? s : s.substr(1);
}

} // namespace detail

/// The node count, the edges in id order (source>target, with :weight when it
/// is not the default), then the node weights, labels and positions that are
/// not the defaults, by node id:
/// "N=3 E=[0>1:5 1>2] W=[1:7] L=[1:two] V=[0:(10,-20,0)]".
/// Reals are written with 17 digits, and -0 differs from 0.
inline std::string graphFingerprint(ovn::Graph& g) {
  using detail::differs;
  std::ostringstream out;
  out.precision(17);
  auto* weights = detail::propertyOf<ovn::DoubleProperty>(g, "weights");
  auto* labels = detail::propertyOf<ovn::StringProperty>(g, "viewLabel");
  auto* layout = detail::propertyOf<ovn::LayoutProperty>(g, "viewLayout");
  out << "N=" << g.nodeCount() << " E=[";
  const char* sep = "";
  std::unique_ptr<ovn::Iterator<ovn::edge>> edges(g.allEdges());
  while (edges->hasNext()) {
    const ovn::edge e = edges->next();
    out << sep << g.source(e).id << '>' << g.target(e).id;
    if (weights != nullptr && differs(weights->getEdgeValue(e), weights->getEdgeDefaultValue()))
      out << ':' << weights->getEdgeValue(e);
    sep = " ";
  }
  std::ostringstream w, l, v;
  w.precision(17);
  v.precision(17);
  std::unique_ptr<ovn::Iterator<ovn::node>> nodes(g.allNodes());
  while (nodes->hasNext()) {
    const ovn::node n = nodes->next();
    if (weights != nullptr && differs(weights->getNodeValue(n), weights->getNodeDefaultValue()))
      w << ' ' << n.id << ':' << weights->getNodeValue(n);
    if (labels != nullptr && labels->getNodeValue(n) != labels->getNodeDefaultValue())
      l << ' ' << n.id << ':' << labels->getNodeValue(n);
    if (layout != nullptr && differs(layout->getNodeValue(n), layout->getNodeDefaultValue())) {
      const ovn::Coord& c = layout->getNodeValue(n);
      v << ' ' << n.id << ":(" << c.x() << ',' << c.y() << ',' << c.z() << ')';
    }
  }
  out << "] W=[" << detail::tail(w) << "] L=[" << detail::tail(l) << "] V=[" << detail::tail(v)
      << ']';
  return out.str();
}

} // namespace orvane::test

#endif
