// What the double and the layout property share: both keep their values in a
// dense array by id (DoubleValueArray, CoordValueArray) and differ only in the
// value type and its traits. P is the property class, TRAITS its value traits.
#ifndef ORVANE_CORE_DENSEPROPERTY_H
#define ORVANE_CORE_DENSEPROPERTY_H

#include <istream>
#include <ostream>
#include <string>
#include <typeinfo>

#include "orvane/DataSet.h"
#include "orvane/Graph.h"
#include "orvane/Iterator.h"
#include "orvane/Streams.h"

namespace ovn {

template <typename P, typename TRAITS> struct DenseOps {
  typedef typename TRAITS::RealType Value;

  // Node or edge side of a property: its array, its setters and graph membership.
  struct NodeSide {
    typedef node Elt;
    static auto& values(P& p) { return p.nodeValues; }
    static const auto& values(const P& p) { return p.nodeValues; }
    static void set(P& p, Elt e, const Value& v) { p.setNodeValue(e, v); }
    static void setAll(P& p, const Value& v) { p.setAllNodeValue(v); }
    static bool contains(const Graph* g, Elt e) { return g->containsNode(e); }
    static Iterator<Elt>* all(const Graph* g) { return g->allNodes(); }
  };
  struct EdgeSide {
    typedef edge Elt;
    static auto& values(P& p) { return p.edgeValues; }
    static const auto& values(const P& p) { return p.edgeValues; }
    static void set(P& p, Elt e, const Value& v) { p.setEdgeValue(e, v); }
    static void setAll(P& p, const Value& v) { p.setAllEdgeValue(v); }
    static bool contains(const Graph* g, Elt e) { return g->containsEdge(e); }
    static Iterator<Elt>* all(const Graph* g) { return g->allEdges(); }
  };

  // The ids below the array's stored size whose value differs from the
  // default, in id order, limited to the elements of filter when it is set.
  // Reads the property in place: valid while the property does not change.
  template <typename SIDE> class NonDefaultIterator : public Iterator<typename SIDE::Elt> {
  public:
    NonDefaultIterator(const P& p, const Graph* filter)
        : p(p), filter(filter), id(0), end(SIDE::values(p).storedSize()) {
      advance();
    }
    bool hasNext() override { return id < end; }
    typename SIDE::Elt next() override {
      typename SIDE::Elt result(id++);
      advance();
      return result;
    }

  private:
    void advance() {
      const auto& values = SIDE::values(p);
      while (id < end && (values.get(id) == values.getDefault() ||
                          (filter != nullptr && !SIDE::contains(filter, typename SIDE::Elt(id)))))
        ++id;
    }
    const P& p;
    const Graph* filter;
    unsigned int id;
    unsigned int end;
  };

  template <typename SIDE> static bool holdsOwnValue(const P& p, typename SIDE::Elt e) {
    const auto& values = SIDE::values(p);
    return e.id < values.storedSize() && !(values.get(e.id) == values.getDefault());
  }

  template <typename SIDE>
  static bool copy(P& p, typename SIDE::Elt destination, typename SIDE::Elt source,
                   PropertyInterface* property, bool ifNotDefault) {
    P* from = dynamic_cast<P*>(property);
    if (from == nullptr)
      return false;
    if (ifNotDefault && !holdsOwnValue<SIDE>(*from, source))
      return false;
    // A copy: the source may be this very property, whose storage may grow.
    const Value v = SIDE::values(*from).get(source.id);
    SIDE::set(p, destination, v);
    return true;
  }

  // Assignment from another property of the same class: with the same graph the
  // target takes the source's defaults and values; with another graph, the
  // elements the two graphs share are copied and the defaults stay.
  static void assign(P& p, PropertyInterface* property) {
    P* from = dynamic_cast<P*>(property);
    if (from == nullptr || from == &p)
      return;
    if (p.graph == nullptr)
      p.graph = from->graph;
    if (p.graph == from->graph) {
      assignSameGraph<NodeSide>(p, *from);
      assignSameGraph<EdgeSide>(p, *from);
    } else if (p.graph != nullptr && from->graph != nullptr) {
      assignShared<NodeSide>(p, *from);
      assignShared<EdgeSide>(p, *from);
    }
  }

  template <typename SIDE> static void assignSameGraph(P& p, const P& from) {
    SIDE::setAll(p, SIDE::values(from).getDefault());
    NonDefaultIterator<SIDE> it(from, nullptr);
    while (it.hasNext()) {
      const typename SIDE::Elt e = it.next();
      SIDE::set(p, e, SIDE::values(from).get(e.id));
    }
  }

  template <typename SIDE> static void assignShared(P& p, const P& from) {
    Iterator<typename SIDE::Elt>* it = SIDE::all(p.graph);
    while (it->hasNext()) {
      const typename SIDE::Elt e = it->next();
      if (SIDE::contains(from.graph, e))
        SIDE::set(p, e, SIDE::values(from).get(e.id));
    }
    delete it;
  }

  template <typename SIDE> static std::string getString(const P& p, typename SIDE::Elt e) {
    return TRAITS::toString(SIDE::values(p).get(e.id));
  }

  template <typename SIDE>
  static bool setString(P& p, typename SIDE::Elt e, const std::string& text) {
    Value v = TRAITS::defaultValue();
    if (!TRAITS::fromString(v, text))
      return false;
    SIDE::set(p, e, v);
    return true;
  }

  template <typename SIDE> static bool setAllString(P& p, const std::string& text) {
    Value v = TRAITS::defaultValue();
    if (!TRAITS::fromString(v, text))
      return false;
    SIDE::setAll(p, v);
    return true;
  }

  static DataMem* box(const Value& v) { return new TypedValueContainer<Value>(v); }

  template <typename SIDE> static DataMem* nonDefaultBox(const P& p, typename SIDE::Elt e) {
    return holdsOwnValue<SIDE>(p, e) ? box(SIDE::values(p).get(e.id)) : nullptr;
  }

  // A box of another kind (or none) is ignored: there is no value to take from it.
  static const Value* unbox(const DataMem* v) {
    const TypedValueContainer<Value>* typed = dynamic_cast<const TypedValueContainer<Value>*>(v);
    return typed == nullptr ? nullptr : &typed->value;
  }

  template <typename SIDE> static void setBoxed(P& p, typename SIDE::Elt e, const DataMem* v) {
    if (const Value* value = unbox(v)) {
      const Value copy = *value;
      SIDE::set(p, e, copy);
    }
  }

  template <typename SIDE> static void setAllBoxed(P& p, const DataMem* v) {
    if (const Value* value = unbox(v)) {
      const Value copy = *value;
      SIDE::setAll(p, copy);
    }
  }

  template <typename SIDE>
  static Iterator<typename SIDE::Elt>* nonDefault(const P& p, const Graph* g) {
    return new NonDefaultIterator<SIDE>(p, g != nullptr ? g : p.graph);
  }

  template <typename SIDE> static unsigned int countNonDefault(const P& p, const Graph* g) {
    NonDefaultIterator<SIDE> it(p, g != nullptr ? g : p.graph);
    unsigned int count = 0;
    while (it.hasNext()) {
      it.next();
      ++count;
    }
    return count;
  }

  template <typename SIDE> static bool readDefault(P& p, std::istream& iss) {
    Value v = TRAITS::defaultValue();
    if (!TRAITS::readb(iss, v))
      return false;
    SIDE::values(p).reset(v);
    return true;
  }

  // Stored without notification, as serialised values are restored, not edited.
  template <typename SIDE> static bool read(P& p, std::istream& iss, typename SIDE::Elt e) {
    Value v = TRAITS::defaultValue();
    if (!TRAITS::readb(iss, v))
      return false;
    SIDE::values(p).set(e.id, v, 0);
    return true;
  }

  template <typename SIDE>
  static int compare(const P& p, typename SIDE::Elt a, typename SIDE::Elt b) {
    const Value& va = SIDE::values(p).get(a.id);
    const Value& vb = SIDE::values(p).get(b.id);
    if (va < vb)
      return -1;
    return vb < va ? 1 : 0;
  }

  template <typename CALCULATOR>
  static void setCalculator(P& p, PropertyInterface::MetaValueCalculator* mvCalc,
                            const char* className) {
    if (mvCalc != nullptr && dynamic_cast<CALCULATOR*>(mvCalc) == nullptr) {
      warning() << "Warning: " << className
                << "::setMetaValueCalculator: a calculator of another kind ("
                << typeid(*mvCalc).name() << ") is refused" << std::endl;
      return;
    }
    p.metaValueCalculator = mvCalc;
  }
};

} // namespace ovn

#endif
