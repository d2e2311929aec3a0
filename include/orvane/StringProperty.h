#ifndef ORVANE_STRINGPROPERTY_H
#define ORVANE_STRINGPROPERTY_H

#include <string>

#include "AbstractProperty.h"
#include "PropertyTypes.h"

namespace ovn {

class Graph;

/// One text per node and per edge of a graph, stored sparsely or densely as
/// the ids require; the default texts are empty until changed.
class StringProperty : public AbstractProperty<StringType, StringType, PropertyInterface> {
public:
  /// Not attached to g: registering it under its name is the caller's business.
  StringProperty(Graph* g, const std::string& n = "") : AbstractProperty(g, n) {}

  /// A new, empty string property for g under n; not attached, the caller owns it.
  PropertyInterface* clonePrototype(Graph* g, const std::string& n) override {
    return new StringProperty(g, n);
  }
  std::string getTypename() const override { return "string"; }
};

} // namespace ovn

#endif
