/*
 * Keeps named values that the set owns: copying clones them, while removal and destruction delete
 * them.
 */
#include "orvane/DataSet.h"

#include <memory>

namespace ovn {

DataSet::DataSet(const DataSet& set) {
  try {
    for (const auto& entry : set.data) {
      // The pointer holds the clone until the vector has it, as emplace_back may throw.
      std::unique_ptr<DataType> copy(entry.second->clone());
      data.emplace_back(entry.first, copy.get());
      static_cast<void>(copy.release()); // the set owns it now
    }
  } catch (...) {
    // No destructor runs for a half-built set, so its clones are deleted here.
    for (auto& entry : data)
      delete entry.second;
    throw;
  }
}

DataSet& DataSet::operator=(const DataSet& set) {
  if (this != &set) {
    // If cloning throws, this set is still unchanged.
    DataSet copy(set);
    data.swap(copy.data);
  }
  return *this;
}

DataSet::~DataSet() {
  for (auto& entry : data)
    delete entry.second;
}

bool DataSet::exist(const std::string& str) const {
  for (const auto& entry : data)
    if (entry.first == str)
      return true;
  return false;
}

void DataSet::remove(const std::string& str) {
  for (auto it = data.begin(); it != data.end();) {
    if (it->first == str) {
      delete it->second;
      it = data.erase(it);
    } else {
      ++it;
    }
  }
}

} // namespace ovn
