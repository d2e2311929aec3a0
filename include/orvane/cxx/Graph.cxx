// Template bodies of Graph's property acquisition; included from Graph.h.

template <typename PropertyType> PropertyType* ovn::Graph::getProperty(const std::string& name) {
  if (hasProperty(name)) {
    PropertyInterface* prop = findProperty(name);
    // A property that exists under this name with another type gives nullptr; no second one is
    // created.
    return prop == nullptr ? nullptr : dynamic_cast<PropertyType*>(prop);
  }
  return getLocalProperty<PropertyType>(name);
}

template <typename PropertyType>
PropertyType* ovn::Graph::getLocalProperty(const std::string& name) {
  if (hasLocalProperty(name)) {
    PropertyInterface* prop = findProperty(name);
    return prop == nullptr ? nullptr : dynamic_cast<PropertyType*>(prop);
  }
  // The unique_ptr frees the new property if attachLocalProperty throws; once attached, release()
  // gives up that ownership.
  std::unique_ptr<PropertyType> prop(new PropertyType(this, name));
  attachLocalProperty(name, prop.get());
  return prop.release();
}
