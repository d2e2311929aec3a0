#ifndef ORVANE_VECTOR_H
#define ORVANE_VECTOR_H

#include <array>
#include <cstddef>

namespace ovn {

/// A fixed-size vector of SIZE values of TYPE; Vector<float, 3> is a layout point.
template <typename TYPE, std::size_t SIZE> class Vector {
  std::array<TYPE, SIZE> v;

public:
  Vector() : v{} {}
  Vector(TYPE x, TYPE y, TYPE z = TYPE()) : v{} {
    static_assert(SIZE >= 3, "x, y, z constructor needs three components");
    v[0] = x;
    v[1] = y;
    v[2] = z;
  }
  TYPE& operator[](std::size_t i) { return v[i]; }
  const TYPE& operator[](std::size_t i) const { return v[i]; }
  TYPE x() const { return v[0]; }
  TYPE y() const { return v[1]; }
  TYPE z() const { return v[2]; }
  bool operator==(const Vector& o) const { return v == o.v; }
  bool operator!=(const Vector& o) const { return v != o.v; }
  bool operator<(const Vector& o) const { return v < o.v; }
};

/// A layout point (x, y, z), 12 bytes.
typedef Vector<float, 3> Coord;

} // namespace ovn

#endif
