// Small helpers the test suites share.
#ifndef ORVANE_TEST_ITERATORS_H
#define ORVANE_TEST_ITERATORS_H

#include <vector>

#include "orvane/Iterator.h"
#include "orvane/PropertyInterface.h"

/// The ids an iterator yields, in order; deletes the iterator.
template <typename ELT> std::vector<unsigned int> drain(ovn::Iterator<ELT>* it) {
  std::vector<unsigned int> out;
  while (it->hasNext())
    out.push_back(it->next().id);
  delete it;
  return out;
}

/// A short name of a property notification, for recorded event lists.
inline const char* eventName(const ovn::PropertyEvent& e) {
  static const char* const names[] = {"beforeNode",    "afterNode",     "beforeEdge",
                                      "afterEdge",     "beforeAllNode", "afterAllNode",
                                      "beforeAllEdge", "afterAllEdge"};
  return names[e.getType()];
}

#endif
