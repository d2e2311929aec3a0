// Template bodies of DataSet; included from DataSet.h.

template <typename T> bool ovn::DataSet::get(const std::string& str, T& value) const {
  for (const auto& entry : data) {
    if (entry.first == str) {
      // The first entry of the key decides; a value of another type counts as absent.
      if (entry.second->getTypeName() != typeid(T).name())
        return false;
      value = *static_cast<T*>(entry.second->value);
      return true;
    }
  }
  return false;
}

template <typename T> void ovn::DataSet::set(const std::string& key, const T& value) {
  DataType* newData = new TypedData<T>(new T(value));
  for (auto& entry : data) {
    if (entry.first == key) {
      delete entry.second;
      entry.second = newData;
      return;
    }
  }
  data.emplace_back(key, newData);
}
