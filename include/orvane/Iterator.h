#ifndef ORVANE_ITERATOR_H
#define ORVANE_ITERATOR_H

#include "Edge.h"
#include "Node.h"

namespace ovn {

/// The framework's iterator interface. Test hasNext() before each next();
/// whoever receives an iterator deletes it.
template <typename T> struct Iterator {
  virtual ~Iterator() {}
  virtual T next() = 0;
  virtual bool hasNext() = 0;
};

/// Turns an iterator over ids into one over node or edge handles with the
/// same ids. Owns the wrapped iterator.
template <typename TYPE> class UINTIterator : public Iterator<TYPE> {
public:
  explicit UINTIterator(Iterator<unsigned int>* wrapped) : it(wrapped) {}
  ~UINTIterator() override { delete it; }
  bool hasNext() override { return it->hasNext(); }
  TYPE next() override { return TYPE(it->next()); }

private:
  UINTIterator(const UINTIterator&) = delete;
  UINTIterator& operator=(const UINTIterator&) = delete;
  Iterator<unsigned int>* it;
};

} // namespace ovn

#endif
