#ifndef ORVANE_EDGE_H
#define ORVANE_EDGE_H

#include <climits>
#include <functional>

namespace ovn {

/// Handle of an edge: its id in the root graph. A default handle holds the
/// invalid id UINT_MAX (4294967295), never a valid element index.
struct edge { // NOLINT(readability-identifier-naming): the framework's name
  unsigned int id;
  edge() : id(UINT_MAX) {}
  explicit edge(unsigned int j) : id(j) {}
  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const edge e) const { return id == e.id; }
  bool operator!=(const edge e) const { return id != e.id; }
  bool operator<(const edge e) const { return id < e.id; }
};

} // namespace ovn

namespace std {
template <> struct hash<ovn::edge> {
  std::size_t operator()(const ovn::edge e) const { return e.id; }
};
} // namespace std

#endif
