#ifndef ORVANE_MUTABLECONTAINER_H
#define ORVANE_MUTABLECONTAINER_H

#include <deque>
#include <unordered_map>

#include "DataSet.h"
#include "Iterator.h"
#include "StoredType.h"

namespace ovn {

/// An iterator over indices that can also deliver the value of the current
/// index into a box.
class IteratorValue : public Iterator<unsigned int> {
public:
  ~IteratorValue() override {}
  /// Copies the current index's value into val, which must be a
  /// TypedValueContainer of the container's element type; then as next().
  virtual unsigned int nextValue(DataMem& val) = 0;
};

/// Walks the dense representation: every slot of minIndex..maxIndex in
/// ascending order, default slots included. Reads the deque in place.
template <typename TYPE> class IteratorVect : public IteratorValue {
public:
  typedef typename StoredType<TYPE>::Value Value;

  IteratorVect(const TYPE& value, bool equal, std::deque<Value>* vData, unsigned int minIndex);
  unsigned int next() override;
  bool hasNext() override;
  unsigned int nextValue(DataMem& val) override;

private:
  // Moves past the slots that do not match.
  void skipMismatches();

  const TYPE wanted;
  bool matching;
  unsigned int position;
  std::deque<Value>* vData;
  typename std::deque<Value>::const_iterator it;
};

/// Walks the sparse representation: the stored entries only, in the map's order.
template <typename TYPE> class IteratorHash : public IteratorValue {
public:
  typedef typename StoredType<TYPE>::Value Value;

  IteratorHash(const TYPE& value, bool equal, std::unordered_map<unsigned int, Value>* hData);
  unsigned int next() override;
  bool hasNext() override;
  unsigned int nextValue(DataMem& val) override;

private:
  void skipMismatches();

  const TYPE wanted;
  bool matching;
  std::unordered_map<unsigned int, Value>* hData;
  typename std::unordered_map<unsigned int, Value>::const_iterator it;
};

/// One value of TYPE per index (0..4294967294), with a shared default for every
/// index that holds no value of its own. The values live either in a deque
/// covering one contiguous index range (VECT) or in a hash map (HASH); a store
/// of a non-default value switches to HASH when fewer than a quarter of the
/// indices of the widened range hold values, and back to VECT when more than
/// 0.375 of them do. Ranges of up to 10 indices never switch.
/// Not copyable; one thread at a time.
template <typename TYPE> class MutableContainer {
  template <typename> friend struct MutableContainerInspector;

public:
  typedef typename StoredType<TYPE>::Value Value;
  typedef typename StoredType<TYPE>::ReturnedValue ReturnedValue;
  typedef typename StoredType<TYPE>::ReturnedConstValue ReturnedConstValue;

  /// Empty, dense, with a default-constructed default.
  MutableContainer();
  ~MutableContainer();

  /// Forgets every stored value; a copy of value becomes the default. value
  /// may be a reference into this container (it is copied first).
  void setAll(const TYPE& value);
  /// Gives index i the value, or resets i when value equals the default.
  void set(unsigned int i, const TYPE& value);
  /// The value of i, or the default. A bounds test and one deque access or
  /// one hash lookup. The reference stays valid until i is set again, setAll
  /// runs or the container dies; switching representation keeps it valid.
  ReturnedConstValue get(unsigned int i) const;
  /// As get(i); notDefault tells whether i holds a value of its own.
  ReturnedValue get(unsigned int i, bool& notDefault) const;
  /// The number of indices holding a value of their own; constant time.
  unsigned int numberOfNonDefaultValues() const { return elementInserted; }
  /// The indices whose value equals value (equal true) or differs from it
  /// (equal false); null for equal true with the default. A new iterator the
  /// caller deletes; it reads the container in place and is valid only until
  /// the next set or setAll.
  Iterator<unsigned int>* findAll(const TYPE& value, bool equal = true) const;

private:
  enum State : int { VECT = 0, HASH = 1 };

  MutableContainer(const MutableContainer&) = delete;
  MutableContainer& operator=(const MutableContainer&) = delete;

  // Stores an owned pointer in the deque, growing its range with default slots.
  void vectset(unsigned int i, Value value);
  // The representation check, for the range min..max holding nbElements values.
  void compress(unsigned int min, unsigned int max, unsigned int nbElements);
  void vecttohash();
  void hashtovect();
  IteratorValue* findAllValues(const TYPE& value, bool equal = true) const;
  // Destroys every value the live storage owns (never the default) and keeps
  // the storage itself; false, with nothing done, in a state that is neither.
  bool destroyOwnedValues();
  // A line on the error stream for a state that is neither VECT nor HASH.
  static void reportState(const char* operation);

  std::deque<Value>* vData;
  std::unordered_map<unsigned int, Value>* hData;
  unsigned int minIndex;
  unsigned int maxIndex;
  Value defaultValue;
  State state;
  unsigned int elementInserted;
  double ratio;
  bool compressing;
};

} // namespace ovn

#include "cxx/MutableContainer.cxx"

#endif
