#ifndef ORVANE_STOREDTYPE_H
#define ORVANE_STOREDTYPE_H

#include <string>
#include <vector>

#include "Vector.h"

namespace ovn {

/// How a MutableContainer holds one element of TYPE. Small types are held by
/// value: a slot is the value itself.
template <typename TYPE> struct StoredType {
  typedef TYPE Value;
  typedef TYPE ReturnedValue;
  typedef TYPE ReturnedConstValue;

  enum { isPointer = 0 }; // NOLINT(readability-identifier-naming): the framework's name

  static Value clone(const TYPE& val) { return val; }
  static void destroy(Value) {}
  static bool equal(const TYPE& val1, const TYPE& val2) { return val1 == val2; }
  static ReturnedValue get(const Value& val) { return val; }
  static Value defaultValue() { return TYPE(); }
};

/// Traits of the types held by pointer: a slot points to a heap copy owned by
/// the container, so moving a slot never copies the value.
template <typename TYPE> struct StoredPointerType {
  typedef TYPE* Value;
  typedef TYPE& ReturnedValue;
  typedef const TYPE& ReturnedConstValue;

  enum { isPointer = 1 }; // NOLINT(readability-identifier-naming): the framework's name

  /// A new heap copy; the caller owns it.
  static Value clone(const TYPE& val) { return new TYPE(val); }
  /// Null is ignored.
  static void destroy(Value val) { delete val; }
  /// By content, never by address.
  static bool equal(Value val1, const TYPE& val2) { return *val1 == val2; }
  static bool equal(const TYPE& val1, Value val2) { return val1 == *val2; }
  static ReturnedValue get(const Value& val) { return *val; }
  /// A new default-constructed value; the caller owns it.
  static Value defaultValue() { return new TYPE(); }
};

template <> struct StoredType<std::string> : public StoredPointerType<std::string> {};
template <> struct StoredType<Coord> : public StoredPointerType<Coord> {};
template <typename T>
struct StoredType<std::vector<T>> : public StoredPointerType<std::vector<T>> {};

} // namespace ovn

#endif
