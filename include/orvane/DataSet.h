#ifndef ORVANE_DATASET_H
#define ORVANE_DATASET_H

#include <list>
#include <string>
#include <typeinfo>
#include <utility>

namespace ovn {

/// Untyped value box; deleted through this base by whoever owns it.
class DataMem {
public:
  DataMem() {}
  virtual ~DataMem() {}
};

/// A value box holding one TYPE.
template <typename TYPE> class TypedValueContainer : public DataMem {
public:
  TYPE value;
  TypedValueContainer() : value() {}
  explicit TypedValueContainer(const TYPE& val) : value(val) {}
  ~TypedValueContainer() override {}
};

/// One stored value of a DataSet: an untyped pointer and its type's name.
struct DataType {
  void* value;
  explicit DataType(void* stored) : value(stored) {}
  virtual ~DataType() {}
  /// The run-time type name (typeid(T).name()) of the stored value.
  virtual std::string getTypeName() const = 0;
  /// A deep copy; the caller owns it.
  virtual DataType* clone() const = 0;
};

template <typename T> struct TypedData : public DataType {
  explicit TypedData(void* stored) : DataType(stored) {}
  ~TypedData() override { delete static_cast<T*>(value); }
  std::string getTypeName() const override { return std::string(typeid(T).name()); }
  DataType* clone() const override { return new TypedData<T>(new T(*static_cast<T*>(value))); }
};

/// The framework's parameter set: an ordered list of key and value entries.
/// Owns its values.
class DataSet {
public:
  DataSet() = default;
  DataSet(const DataSet& set);
  DataSet& operator=(const DataSet& set);
  ~DataSet();

  /// Copies the value of the first entry named str into value and returns
  /// true; false (value untouched) when no entry has that name or the entry
  /// holds another type than T.
  template <typename T> bool get(const std::string& str, T& value) const;

  /// Stores a copy of value under key, replacing an entry of the same key in place.
  template <typename T> void set(const std::string& key, const T& value);

  bool exist(const std::string& str) const;
  void remove(const std::string& str);
  bool empty() const { return data.empty(); }
  const std::list<std::pair<std::string, DataType*>>& entries() const { return data; }

private:
  std::list<std::pair<std::string, DataType*>> data;
};

} // namespace ovn

#include "cxx/DataSet.cxx"

#endif
