#ifndef ORVANE_DOUBLEPROPERTY_H
#define ORVANE_DOUBLEPROPERTY_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DenseProperty.h"
#include "Edge.h"
#include "Node.h"
#include "PropertyTypes.h"
#include "UninitializedAllocator.h"

namespace ovn {

class Graph;

/// Dense storage of doubles indexed by element id, grown on demand; ids past
/// the end read as the default. While every stored value (and the default) is
/// an integer of 32 bits, values are kept in 4 bytes each; the first other
/// value widens the whole array to doubles, once.
///
/// A bulk fill of values that are nearly all 0 (openSparse) keeps only the
/// others, with a bit an id saying which hold one: a read stays constant time,
/// and the pages of a dense array are never touched. Any other change makes
/// the array dense first.
class DoubleValueArray {
public:
  explicit DoubleValueArray(double initial = 0.0);
  ~DoubleValueArray();
  DoubleValueArray(const DoubleValueArray&) = delete;
  DoubleValueArray& operator=(const DoubleValueArray&) = delete;

  double get(unsigned int id) const {
    if (wide)
      return id < wideValues.size() ? wideValues[id] : defaultValue;
    if (id < narrowValues.size())
      return narrowValues[id];
    return sparse == nullptr ? defaultValue : sparseGet(id);
  }
  /// Stores v at id when that needs neither growth nor widening; false otherwise.
  bool trySet(unsigned int id, double v) {
    if (wide)
      return dense::trySetAt(wideValues, id, v);
    return isNarrow(v) && dense::trySetAt(narrowValues, id, static_cast<std::int32_t>(v));
  }
  /// Stores v at id, growing or widening as needed. capacityHint is how many ids
  /// are likely to come; the first growth reserves that many (a failure to
  /// reserve is ignored).
  void set(unsigned int id, double v, unsigned int capacityHint);
  /// Every id reads v from now on; the storage is released.
  void reset(double v);
  double getDefault() const { return defaultValue; }
  /// One past the highest id that may hold a value other than the default.
  unsigned int storedSize() const {
    if (sparse != nullptr)
      return sparseEnd();
    return static_cast<unsigned int>(wide ? wideValues.size() : narrowValues.size());
  }
  bool isWide() const { return wide; }

  /// The bulk fills (DenseProperty::openNodeRange and the rest): open makes
  /// slots for the ids below end, leaving the new ones unset, and widens when
  /// wide; openMoves tells whether that moves the storage. While open, put
  /// stores v at an id below storedSize() (wide, or v narrow: no growth, no
  /// widening, so several threads may put at distinct ids), and fresh tells
  /// whether a slot was added by the opening. close ends it.
  bool openMoves(unsigned int end, bool toWide) const {
    if (sparse != nullptr || (toWide && !wide))
      return true;
    return end > (wide ? wideValues.capacity() : narrowValues.capacity());
  }
  void open(unsigned int first, unsigned int end, unsigned int capacityHint, bool toWide);
  bool fresh(unsigned int id) const { return id >= freshFrom; }
  void put(unsigned int id, double v) {
    if (wide)
      wideValues[id] = v;
    else
      narrowValues[id] = static_cast<std::int32_t>(v);
  }
  void close() {
    freshFrom = NOT_OPEN;
    if (sparse != nullptr)
      closeSparse();
  }

  /// The sparse bulk fill: open makes ids first..end-1 part of the fill, the
  /// array staying sparse; false, and nothing changed, unless the default is
  /// +0 and the array holds nothing yet or is sparse below first. While open,
  /// putNonZero (any threads at once, for disjoint ranges) stores the values
  /// that are not +0 of ids first..first+count-1 (the others read as 0). close
  /// ends it as the dense fill's; a dense open meanwhile makes the array dense.
  bool openSparse(unsigned int first, unsigned int end);
  void putNonZero(unsigned int first, unsigned int count, const double* values);
  bool isSparse() const { return sparse != nullptr; }

  /// put and putNonZero for values that are 32-bit integers: a narrow array
  /// takes them as they are.
  void putIntegers(unsigned int first, unsigned int count, const std::int32_t* values) {
    if (wide)
      std::copy(values, values + count, wideValues.begin() + first);
    else
      std::copy(values, values + count, narrowValues.begin() + first);
  }
  void putNonZero(unsigned int first, unsigned int count, const std::int32_t* values);

  /// v is +0: all its bits are 0.
  static bool isPositiveZero(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 0;
  }

  /// Whether v survives a trip through a 32-bit integer (sign of zero included).
  static bool isNarrow(double v) {
    return v >= -2147483648.0 && v <= 2147483647.0 &&
           static_cast<double>(static_cast<std::int32_t>(v)) == v && !(v == 0.0 && std::signbit(v));
  }

private:
  static constexpr unsigned int NOT_OPEN = ~0u;
  struct Sparse;
  void widen();
  double sparseGet(unsigned int id) const;
  unsigned int sparseEnd() const;
  void closeSparse();
  // Back to the dense form, slots for every id the sparse form covered.
  void densify(unsigned int capacityHint);

  double defaultValue;
  bool wide;
  // The stored size when the bulk fill was opened: the slots from there up are its own.
  unsigned int freshFrom = NOT_OPEN;
  std::vector<std::int32_t, UninitializedAllocator<std::int32_t>> narrowValues;
  std::vector<double, UninitializedAllocator<double>> wideValues;
  std::unique_ptr<Sparse> sparse; // null in the dense form
};

/// A property holding one double for every node and every edge, plus a default
/// for each kind. Values are stored densely by id (see DoubleValueArray): an
/// element costs 4 bytes (8 once a non-integer value is stored) up to the
/// highest id set, and nothing beyond it.
class DoubleProperty : public DenseProperty<DoubleProperty, DoubleType, DoubleValueArray> {
public:
  /// Computes the values of meta elements; installed with setMetaValueCalculator, never owned.
  class MetaValueCalculator : public PropertyInterface::MetaValueCalculator {
  public:
    virtual void computeNodeMetaValue(DoubleProperty* property, node n, Graph* sg, Graph* mg);
    virtual void computeEdgeMetaValue(DoubleProperty* property, edge e, Iterator<edge>* itE,
                                      Graph* mg);
  };

  /// A property for graph g (may be null) under name; not attached to g.
  explicit DoubleProperty(Graph* g, const std::string& name = "");

  double getNodeValue(const node n) const { return nodeValues.get(n.id); }
  double getEdgeValue(const edge e) const { return edgeValues.get(e.id); }
  /// Stores one value, between a before and an after notification. Amortised constant time.
  void setNodeValue(const node n, double v) {
    notifyBeforeSetNodeValue(n);
    if (!nodeValues.trySet(n.id, v))
      storeNodeValue(n, v);
    notifyAfterSetNodeValue(n);
  }
  void setEdgeValue(const edge e, double v) {
    notifyBeforeSetEdgeValue(e);
    if (!edgeValues.trySet(e.id, v))
      storeEdgeValue(e, v);
    notifyAfterSetEdgeValue(e);
  }
  double getNodeDefaultValue() const { return nodeValues.getDefault(); }
  double getEdgeDefaultValue() const { return edgeValues.getDefault(); }
  /// Makes v the default and the value of every node (edge); one notification pair.
  void setAllNodeValue(double v) { resetNodeValues(v); }
  void setAllEdgeValue(double v) { resetEdgeValues(v); }

  /// The bulk fill of edge values that are nearly all 0, beside openEdgeRange:
  /// openSparseEdgeRange (one thread, as openEdgeRange) tries to take ids
  /// first..end-1 into a fill that stores only the values other than +0 (see
  /// DoubleValueArray::openSparse); when it returns false, nothing changed and
  /// the range is for openEdgeRange. fillSparseEdgeValues (any threads, disjoint
  /// ranges, no listeners) fills a range so opened; closeEdgeRange ends both.
  bool openSparseEdgeRange(unsigned int first, unsigned int end) {
    return edgeValues.openSparse(first, end);
  }
  void fillSparseEdgeValues(unsigned int first, unsigned int count, const double* values) {
    edgeValues.putNonZero(first, count, values);
  }
  /// fillEdgeValues and fillSparseEdgeValues for values that are 32-bit
  /// integers, as most files' are: no conversion into a narrow array.
  void fillEdgeIntegers(unsigned int first, unsigned int count, const std::int32_t* values);
  void fillSparseEdgeIntegers(unsigned int first, unsigned int count, const std::int32_t* values) {
    edgeValues.putNonZero(first, count, values);
  }

  std::string getTypename() const override { return "double"; }
};

extern template class DenseProperty<DoubleProperty, DoubleType, DoubleValueArray>;

} // namespace ovn

#endif
