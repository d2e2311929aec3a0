#ifndef ORVANE_NODE_H
#define ORVANE_NODE_H

#include <climits>
#include <functional>

namespace ovn {

/// Handle of a node: its id in the root graph. A default handle holds the
/// invalid id UINT_MAX (4294967295), never a valid element index.
struct node { // NOLINT(readability-identifier-naming): the framework's name
  unsigned int id;
  node() : id(UINT_MAX) {}
  explicit node(unsigned int j) : id(j) {}
  bool isValid() const { return id != UINT_MAX; }
  bool operator==(const node n) const { return id == n.id; }
  bool operator!=(const node n) const { return id != n.id; }
  bool operator<(const node n) const { return id < n.id; }
};

} // namespace ovn

namespace std {
template <> struct hash<ovn::node> {
  std::size_t operator()(const ovn::node n) const { return n.id; }
};
} // namespace std

#endif
