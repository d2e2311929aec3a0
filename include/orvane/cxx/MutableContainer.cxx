// Template bodies of MutableContainer and its search iterators; included from
// MutableContainer.h.

#include <climits>
#include <ostream>

#include "../Streams.h"

namespace ovn {

namespace mutablecontainer {
// The signature texts that open a state report, one per reporting operation.
inline constexpr const char* DESTRUCTOR_TEXT =
    "ovn::MutableContainer<TYPE>::~MutableContainer() [with TYPE = std::basic_string<char>]";
inline constexpr const char* SET_ALL_TEXT =
    "void ovn::MutableContainer<TYPE>::setAll(const TYPE&) [with TYPE "
    "= std::basic_string<char>]";
inline constexpr const char* SET_TEXT =
    "void ovn::MutableContainer<TYPE>::set(unsigned int, const TYPE&) "
    "[with TYPE = std::basic_string<char>]";
inline constexpr const char* COMPRESS_TEXT =
    "void ovn::MutableContainer<TYPE>::compress(unsigned int, unsigned int, unsigned int) [with "
    "TYPE = std::basic_string<char>]";
inline constexpr const char* GET_TEXT =
    "typename ovn::StoredType<TYPE>::ReturnedConstValue ovn::MutableContainer<TYPE>::get(unsigned "
    "int) const [with TYPE = std::basic_string<char>; typename "
    "ovn::StoredType<TYPE>::ReturnedConstValue = const std::basic_string<char>&]";
inline constexpr const char* GET_FLAG_TEXT =
    "typename ovn::StoredType<TYPE>::ReturnedValue ovn::MutableContainer<TYPE>::get(unsigned int, "
    "bool&) const [with TYPE = std::basic_string<char>; typename "
    "ovn::StoredType<TYPE>::ReturnedValue = std::basic_string<char>&]";
inline constexpr const char* FIND_ALL_VALUES_TEXT =
    "ovn::IteratorValue* ovn::MutableContainer<TYPE>::findAllValues(const TYPE&, bool) const "
    "[with TYPE = std::basic_string<char>]";
} // namespace mutablecontainer

//------------------------------------------------------------------ IteratorVect

template <typename TYPE>
IteratorVect<TYPE>::IteratorVect(const TYPE& value, bool equal, std::deque<Value>* values,
                                 unsigned int minIndex)
    : wanted(value), matching(equal), position(minIndex), vData(values), it(values->begin()) {
  // Moving to the first match here lets hasNext() test only for the end.
  skipMismatches();
}

// Keeps position equal to the index of the slot under it, so both advance together. With matching
// false, the slots that differ from wanted are the ones kept.
template <typename TYPE> void IteratorVect<TYPE>::skipMismatches() {
  while (it != vData->end() && StoredType<TYPE>::equal(*it, wanted) != matching) {
    ++it;
    ++position;
  }
}

template <typename TYPE> bool IteratorVect<TYPE>::hasNext() {
  // UINT_MAX is the minIndex of a container with no range, so it cannot serve as a found index.
  return position != UINT_MAX && it != vData->end();
}

// Call only after hasNext() returned true, since it is advanced without a check. The search for
// the following match runs before the current index is returned.
template <typename TYPE> unsigned int IteratorVect<TYPE>::next() {
  const unsigned int current = position;
  ++it;
  ++position;
  skipMismatches();
  return current;
}

template <typename TYPE> unsigned int IteratorVect<TYPE>::nextValue(DataMem& val) {
  // The value has to be read before next() moves it to another slot. The cast is unchecked: val
  // must be a TypedValueContainer of the same TYPE.
  static_cast<TypedValueContainer<TYPE>&>(val).value = StoredType<TYPE>::get(*it);
  return next();
}

//------------------------------------------------------------------ IteratorHash

template <typename TYPE>
IteratorHash<TYPE>::IteratorHash(const TYPE& value, bool equal,
                                 std::unordered_map<unsigned int, Value>* values)
    : wanted(value), matching(equal), hData(values), it(values->begin()) {
  skipMismatches();
}

// Matches come in the iteration order of the map, which is not sorted by index, unlike those of
// IteratorVect.
template <typename TYPE> void IteratorHash<TYPE>::skipMismatches() {
  while (it != hData->end() && StoredType<TYPE>::equal(it->second, wanted) != matching)
    ++it;
}

template <typename TYPE> bool IteratorHash<TYPE>::hasNext() {
  return it != hData->end();
}

template <typename TYPE> unsigned int IteratorHash<TYPE>::next() {
  // The key is saved first because it may stand at the end of the map after the advance.
  const unsigned int current = it->first;
  ++it;
  skipMismatches();
  return current;
}

template <typename TYPE> unsigned int IteratorHash<TYPE>::nextValue(DataMem& val) {
  static_cast<TypedValueContainer<TYPE>&>(val).value = StoredType<TYPE>::get(it->second);
  return next();
}

//-------------------------------------------------------------- MutableContainer

template <typename TYPE>
MutableContainer<TYPE>::MutableContainer()
    : vData(new std::deque<Value>()), hData(nullptr), minIndex(UINT_MAX), maxIndex(UINT_MAX),
      defaultValue(StoredType<TYPE>::defaultValue()), state(VECT), elementInserted(0), ratio(0.25),
      compressing(false) {}

// Frees the stored values but neither the default nor the deque or map, which still hold the dead
// values afterwards. The callers therefore clear or delete them at once. False means that state
// was unknown and nothing was freed.
template <typename TYPE> bool MutableContainer<TYPE>::destroyOwnedValues() {
  switch (state) {
  case VECT:
    // Unset slots hold defaultValue itself, not a clone, so destroying them would free the shared
    // default. The map needs no such test, as set() erases an entry instead of storing the
    // default.
    for (Value slot : *vData)
      if (slot != defaultValue)
        StoredType<TYPE>::destroy(slot);
    return true;
  case HASH:
    for (auto& entry : *hData)
      StoredType<TYPE>::destroy(entry.second);
    return true;
  default:
    return false;
  }
}

template <typename TYPE> MutableContainer<TYPE>::~MutableContainer() {
  if (destroyOwnedValues()) {
    // Only one of the two pointers is set in either state; deleting the null one does nothing.
    delete vData;
    vData = nullptr;
    delete hData;
    hData = nullptr;
  } else {
    reportState(mutablecontainer::DESTRUCTOR_TEXT);
  }
  // The default goes after the stored values because destroyOwnedValues() compares the slots with
  // it.
  StoredType<TYPE>::destroy(defaultValue);
}

template <typename TYPE> void MutableContainer<TYPE>::reportState(const char* operation) {
  error() << operation << "unexpected state value (serious bug)" << std::endl;
}

template <typename TYPE> void MutableContainer<TYPE>::setAll(const TYPE& value) {
  // Copy first: value may live in this container (a stored value or the default).
  Value newDefault = StoredType<TYPE>::clone(value);
  if (!destroyOwnedValues()) {
    reportState(mutablecontainer::SET_ALL_TEXT);
  } else if (state == VECT) {
    vData->clear(); // the deque object stays
  } else {
    delete hData;
    hData = nullptr;
    vData = new std::deque<Value>();
  }
  StoredType<TYPE>::destroy(defaultValue);
  defaultValue = newDefault;
  state = VECT;
  // UINT_MAX in both bounds marks an empty range: get() then answers with the default and
  // vectset() starts a new range.
  maxIndex = UINT_MAX;
  minIndex = UINT_MAX;
  elementInserted = 0;
}

// Storing a value equal to the default removes what is stored at i; any other value is cloned and
// owned by the container. Only the second case may switch between deque and map, and it does so
// before storing.
template <typename TYPE> void MutableContainer<TYPE>::set(unsigned int i, const TYPE& value) {
  const bool isDefault = StoredType<TYPE>::equal(defaultValue, value);
  // The check sees the range widened to i and the count before this store.
  if (!compressing && !isDefault) {
    // Cleared on every way out, a failed allocation included, or the
    // container would never switch representation again.
    struct Guard {
      bool& flag;
      ~Guard() { flag = false; }
    } guard{compressing};
    compressing = true;
    // With only index 5 set, storing at 1000 passes 5, 1000 and 1. The limit is 0.25 * 996 = 249,
    // so the deque becomes a map before vectset() would add 995 slots. On an empty container the
    // maximum stays UINT_MAX and compress() returns at once.
    compress(i < minIndex ? i : minIndex, i > maxIndex ? i : maxIndex, elementInserted);
  }

  if (isDefault) {
    // A reset keeps the range: slots stay, bounds are not narrowed.
    switch (state) {
    case VECT:
      if (minIndex <= i && i <= maxIndex) {
        Value& slot = (*vData)[i - minIndex];
        if (slot != defaultValue) {
          Value old = slot;
          slot = defaultValue;
          StoredType<TYPE>::destroy(old);
          --elementInserted;
        }
      }
      break;
    case HASH: {
      // An absent key already reads as the default, so erasing the entry is the whole reset.
      auto found = hData->find(i);
      if (found != hData->end()) {
        StoredType<TYPE>::destroy(found->second);
        hData->erase(found);
        --elementInserted;
      }
      break;
    }
    default:
      reportState(mutablecontainer::SET_TEXT);
      break;
    }
    return;
  }

  switch (state) {
  case VECT:
    // vectset() takes over the clone and destroys it itself if growing the deque fails.
    vectset(i, StoredType<TYPE>::clone(value));
    break;
  case HASH: {
    // The clone is made before the old value is destroyed, since value may refer to that very
    // entry.
    Value copy = StoredType<TYPE>::clone(value);
    auto found = hData->find(i);
    if (found != hData->end()) {
      StoredType<TYPE>::destroy(found->second);
      found->second = copy;
    } else {
      // Until emplace succeeds nothing owns the clone, so a failed allocation must free it here.
      try {
        hData->emplace(i, copy);
      } catch (...) {
        StoredType<TYPE>::destroy(copy);
        throw;
      }
      ++elementInserted;
    }
    // In this state the bounds serve the density check in compress(), not the lookup. Erasing
    // entries does not narrow them, so they may be wider than the keys present.
    if (i > maxIndex)
      maxIndex = i;
    if (i < minIndex)
      minIndex = i;
    break;
  }
  default:
    reportState(mutablecontainer::SET_TEXT);
    break;
  }
}

// Takes ownership of value, which must not be the default. While a range exists, the deque holds
// one slot for each index from minIndex to maxIndex, so index i is at i - minIndex. hashtovect()
// also uses this to move values in without cloning.
template <typename TYPE> void MutableContainer<TYPE>::vectset(unsigned int i, Value value) {
  try {
    if (minIndex == UINT_MAX) {
      vData->push_back(value);
      minIndex = i;
      maxIndex = i;
      ++elementInserted;
      return;
    }
    // Each bound moves only after its push succeeded, so bounds and deque agree even when a push
    // throws. With the range 5 to 7 and i = 10, three default slots are added and the value then
    // lands in slot 5.
    while (i > maxIndex) {
      vData->push_back(defaultValue);
      ++maxIndex;
    }
    while (i < minIndex) {
      vData->push_front(defaultValue);
      --minIndex;
    }
  } catch (...) {
    // The range grown so far stays (default slots only); the value is not kept.
    StoredType<TYPE>::destroy(value);
    throw;
  }
  Value& slot = (*vData)[i - minIndex];
  // A default slot is shared and must not be destroyed; replacing it adds an element, while
  // replacing a stored value leaves the count as it was.
  Value old = slot;
  slot = value;
  if (old != defaultValue)
    StoredType<TYPE>::destroy(old);
  else
    ++elementInserted;
}

// Picks the representation by density, with a gap between the two thresholds so that small changes
// don't convert back and forth. For 100 indices the limit is 25: a deque becomes a map below 25
// elements, and a map becomes a deque again only above 37.5, so from 38.
template <typename TYPE>
void MutableContainer<TYPE>::compress(unsigned int min, unsigned int max, unsigned int nbElements) {
  // An empty range or one of at most ten indices keeps its present representation.
  if (max == UINT_MAX || max - min < 10)
    return;
  const double limitValue = ratio * (double(max) - double(min) + 1.0);
  switch (state) {
  case VECT:
    if (nbElements < limitValue)
      vecttohash();
    break;
  case HASH:
    if (nbElements > limitValue * 1.5)
      hashtovect();
    break;
  default:
    reportState(mutablecontainer::COMPRESS_TEXT);
    break;
  }
}

// Moves the stored values into a map without cloning them and drops the default slots. The bounds
// shrink to the indices really stored, which earlier resets may have left too wide.
template <typename TYPE> void MutableContainer<TYPE>::vecttohash() {
  auto* map = new std::unordered_map<unsigned int, Value>(elementInserted);
  // If every slot is default, these starting bounds remain, and the next stored index corrects
  // both.
  unsigned int newMaxIndex = 0;
  unsigned int newMinIndex = UINT_MAX;
  unsigned int count = 0;
  try {
    unsigned int index = minIndex;
    for (Value slot : *vData) {
      if (slot != defaultValue) {
        map->emplace(index, slot);
        if (index > newMaxIndex)
          newMaxIndex = index;
        if (index < newMinIndex)
          newMinIndex = index;
        ++count;
      }
      ++index;
    }
  } catch (...) {
    // The deque still owns every value: drop the half-built map only.
    delete map;
    throw;
  }
  // The members change only once the map is complete, so a failure above leaves the container as
  // it was. Deleting the deque frees no stored value.
  hData = map;
  elementInserted = count;
  maxIndex = newMaxIndex;
  minIndex = newMinIndex;
  delete vData;
  vData = nullptr;
  state = HASH;
}

template <typename TYPE> void MutableContainer<TYPE>::hashtovect() {
  std::unordered_map<unsigned int, Value>* map = hData;
  // vectset() works on the members, so they must describe an empty deque before the loop. It then
  // rebuilds the bounds and the count, growing at either end because the keys come in no fixed
  // order.
  vData = new std::deque<Value>();
  minIndex = UINT_MAX;
  maxIndex = UINT_MAX;
  elementInserted = 0;
  state = VECT;
  hData = nullptr;
  // The pointers move into the deque; deleting the map frees no value.
  for (auto& entry : *map)
    if (entry.second != defaultValue)
      vectset(entry.first, entry.second);
  delete map;
}

template <typename TYPE>
typename MutableContainer<TYPE>::ReturnedConstValue
MutableContainer<TYPE>::get(unsigned int i) const {
  // Covers the empty container, whose bounds cannot be used to compute a slot.
  if (maxIndex == UINT_MAX)
    return StoredType<TYPE>::get(defaultValue);
  switch (state) {
  case VECT:
    if (i > maxIndex || i < minIndex)
      return StoredType<TYPE>::get(defaultValue);
    return StoredType<TYPE>::get((*vData)[i - minIndex]);
  case HASH: {
    auto found = hData->find(i);
    if (found != hData->end())
      return StoredType<TYPE>::get(found->second);
    return StoredType<TYPE>::get(defaultValue);
  }
  default:
    reportState(mutablecontainer::GET_TEXT);
    return StoredType<TYPE>::get(defaultValue);
  }
}

// Does the same lookup as the other get() and also tells whether a value is stored at i, which the
// returned value alone does not show.
template <typename TYPE>
typename MutableContainer<TYPE>::ReturnedValue MutableContainer<TYPE>::get(unsigned int i,
                                                                           bool& notDefault) const {
  if (maxIndex == UINT_MAX) {
    notDefault = false;
    return StoredType<TYPE>::get(defaultValue);
  }
  switch (state) {
  case VECT:
    if (i > maxIndex || i < minIndex) {
      notDefault = false;
      return StoredType<TYPE>::get(defaultValue);
    } else {
      const Value& slot = (*vData)[i - minIndex];
      // A slot within the range may be padding or have been reset, so being in range doesn't prove
      // that a value is stored.
      notDefault = slot != defaultValue;
      return StoredType<TYPE>::get(slot);
    }
  case HASH: {
    auto found = hData->find(i);
    if (found != hData->end()) {
      notDefault = true;
      return StoredType<TYPE>::get(found->second);
    }
    notDefault = false;
    return StoredType<TYPE>::get(defaultValue);
  }
  default:
    notDefault = false;
    reportState(mutablecontainer::GET_FLAG_TEXT);
    return StoredType<TYPE>::get(defaultValue);
  }
}

// The caller owns the returned iterator and must check for nullptr. It walks the container's own
// deque or map, so changing the container during the walk can invalidate it.
template <typename TYPE>
IteratorValue* MutableContainer<TYPE>::findAllValues(const TYPE& value, bool equal) const {
  // Indices outside the range hold the default too, so they cannot be listed from the stored
  // slots. Asking for values unequal to the default is allowed and gives the stored ones.
  if (equal && StoredType<TYPE>::equal(defaultValue, value))
    return nullptr;
  switch (state) {
  case VECT:
    return new IteratorVect<TYPE>(value, equal, vData, minIndex);
  case HASH:
    return new IteratorHash<TYPE>(value, equal, hData);
  default:
    reportState(mutablecontainer::FIND_ALL_VALUES_TEXT);
    return nullptr;
  }
}

template <typename TYPE>
Iterator<unsigned int>* MutableContainer<TYPE>::findAll(const TYPE& value, bool equal) const {
  // Gives the same iterator through its index-only base, so nullptr and ownership are as in
  // findAllValues().
  return findAllValues(value, equal);
}

} // namespace ovn
