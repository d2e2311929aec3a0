#ifndef DIMACS_EXACTCOORDINATES_H
#define DIMACS_EXACTCOORDINATES_H

// The coordinates of a file as it wrote them, beside the framework's layout,
// which holds single-precision points: an 8-digit DIMACS coordinate loses its
// last digit there. The import keeps them when asked ("file::exact_coordinates")
// and hands them on in the parameter set, where the export takes them.
//
// Cost: 8 bytes a node while every value is an integer of 32 bits (what
// DIMACS files hold), 16 once one is not; the table is indexed by node id.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dimacs {

class ExactCoordinates {
public:
  /// Entries for node ids below size(); those never set hold 0.
  std::size_t size() const { return integralValues ? ints.size() / 2 : reals.size() / 2; }
  /// Whether every value so far is an integer (isInteger), held in 32 bits.
  bool integral() const { return integralValues; }

  /// What an integral table can hold exactly: an integer of 32 bits, not -0.
  static bool isInteger(double v) {
    return v >= -2147483648.0 && v <= 2147483647.0 &&
           static_cast<double>(static_cast<std::int32_t>(v)) == v && !(v == 0 && std::signbit(v));
  }

  /// Whether the floats fx and fy made of x and y hold either other than
  /// exactly (a NaN is held as one). On the reader's path: a few compares.
  static bool roundedAsFloats(double x, float fx, double y, float fy) {
    return (static_cast<double>(fx) != x && x == x) || (static_cast<double>(fy) != y && y == y);
  }

  /// Room for the ids below n; the entries added hold 0.
  void grow(std::size_t n) {
    if (n <= size())
      return;
    if (integralValues)
      ints.resize(2 * n, 0);
    else
      reals.resize(2 * n, 0.0);
  }
  /// Holds doubles from now on, with the values so far.
  void widen() {
    if (!integralValues)
      return;
    reals.assign(ints.begin(), ints.end());
    std::vector<std::int32_t>().swap(ints);
    integralValues = false;
  }

  /// id < size(), and both values isInteger while integral(). Distinct ids
  /// may be set from distinct threads at once.
  void set(std::size_t id, double x, double y) {
    if (integralValues) {
      ints[2 * id] = static_cast<std::int32_t>(x);
      ints[2 * id + 1] = static_cast<std::int32_t>(y);
    } else {
      reals[2 * id] = x;
      reals[2 * id + 1] = y;
    }
  }
  /// set, growing and widening as the values need (one thread only).
  void put(std::size_t id, double x, double y) {
    if (integralValues && !(isInteger(x) && isInteger(y)))
      widen();
    if (id >= size())
      grow(std::max<std::size_t>(id + 1, 2 * size()));
    set(id, x, y);
  }

  double x(std::size_t id) const { return integralValues ? ints[2 * id] : reals[2 * id]; }
  double y(std::size_t id) const { return integralValues ? ints[2 * id + 1] : reals[2 * id + 1]; }

  /// The memory the table holds.
  std::size_t bytes() const {
    return ints.capacity() * sizeof(std::int32_t) + reals.capacity() * sizeof(double);
  }

private:
  bool integralValues = true;
  std::vector<std::int32_t> ints; // x, y of each id
  std::vector<double> reals;      // the same, once a value is not an integer
};

/// How the table travels in a parameter set: shared, never copied.
using SharedExactCoordinates = std::shared_ptr<const ExactCoordinates>;

} // namespace dimacs

#endif
