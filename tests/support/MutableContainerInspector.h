#ifndef ORVANE_TESTS_MUTABLECONTAINERINSPECTOR_H
#define ORVANE_TESTS_MUTABLECONTAINERINSPECTOR_H

#include <climits>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "orvane/MutableContainer.h"

namespace ovn {

/// Reads (and, to test the report of a corrupt state, breaks) the private state of a
/// MutableContainer. Test code only.
template <typename TYPE> struct MutableContainerInspector {
  typedef MutableContainer<TYPE> Container;
  typedef StoredType<TYPE> Traits;

  static bool isDense(const Container& c) { return c.state == Container::VECT; }
  static bool isSparse(const Container& c) { return c.state == Container::HASH; }
  static unsigned int minIndex(const Container& c) { return c.minIndex; }
  static unsigned int maxIndex(const Container& c) { return c.maxIndex; }
  static unsigned int count(const Container& c) { return c.elementInserted; }
  /// Slots of the deque (0 when sparse).
  static std::size_t slots(const Container& c) { return c.vData ? c.vData->size() : 0; }

  /// The indices with a stored value, and those values, read straight from
  /// the deque or the map, whichever the container uses now.
  static std::map<unsigned int, TYPE> ownValues(const Container& c) {
    std::map<unsigned int, TYPE> out;
    if (c.vData != nullptr) {
      unsigned int index = c.minIndex;
      for (auto slot : *c.vData) {
        if (slot != c.defaultValue)
          out[index] = Traits::get(slot);
        ++index;
      }
    }
    if (c.hData != nullptr)
      for (const auto& entry : *c.hData)
        out[entry.first] = Traits::get(entry.second);
    return out;
  }

  /// Empty when the container is consistent (one storage for its state, bounds
  /// and count that match it, stored values owned once and unequal to the
  /// default), else a description of what is wrong.
  static std::string violations(const Container& c) {
    std::ostringstream out;
    const TYPE& def = Traits::get(c.defaultValue);
    std::set<const void*> owned;
    unsigned int own = 0;
    auto checkOwned = [&](typename Container::Value v, unsigned int index) {
      if (v == nullptr)
        out << "null value at " << index << "; ";
      else if (Traits::get(v) == def)
        out << "value equal to the default stored at " << index << "; ";
      if (!owned.insert(v).second)
        out << "value pointer shared at " << index << "; ";
      ++own;
    };
    if (c.state == Container::VECT) {
      if (c.vData == nullptr || c.hData != nullptr)
        return "dense state without exactly the deque";
      if (c.vData->empty()) {
        if (c.minIndex != UINT_MAX || c.maxIndex != UINT_MAX)
          out << "empty deque with bounds " << c.minIndex << ".." << c.maxIndex << "; ";
      } else if (c.maxIndex < c.minIndex ||
                 c.vData->size() != std::size_t(c.maxIndex) - c.minIndex + 1) {
        out << "deque of " << c.vData->size() << " slots for " << c.minIndex << ".." << c.maxIndex
            << "; ";
      }
      unsigned int index = c.minIndex;
      for (auto slot : *c.vData) {
        if (slot != c.defaultValue)
          checkOwned(slot, index);
        ++index;
      }
    } else if (c.state == Container::HASH) {
      if (c.hData == nullptr || c.vData != nullptr)
        return "sparse state without exactly the map";
      for (const auto& entry : *c.hData) {
        if (entry.second == c.defaultValue)
          out << "default pointer in the map at " << entry.first << "; ";
        else
          checkOwned(entry.second, entry.first);
        if (entry.first < c.minIndex || entry.first > c.maxIndex)
          out << "key " << entry.first << " outside " << c.minIndex << ".." << c.maxIndex << "; ";
      }
    } else {
      return "unknown state";
    }
    if (own != c.elementInserted)
      out << "count " << c.elementInserted << " but " << own << " own values; ";
    if (owned.count(c.defaultValue) != 0)
      out << "default owned by a slot; ";
    return out.str();
  }

  /// Puts the container into a state that is neither dense nor sparse; its
  /// storage stays, so restoreDense() makes it whole again.
  static void breakState(Container& c) { c.state = static_cast<typename Container::State>(7); }
  static void restoreDense(Container& c) { c.state = Container::VECT; }
  /// Frees the (dense) storage and breaks the state, so that only the
  /// destructor's own report and its release of the default remain.
  static void breakForDestruction(Container& c) {
    for (auto slot : *c.vData)
      if (slot != c.defaultValue)
        Traits::destroy(slot);
    delete c.vData;
    c.vData = nullptr;
    breakState(c);
  }
};

} // namespace ovn

#endif
