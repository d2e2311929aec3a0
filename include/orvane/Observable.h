#ifndef ORVANE_OBSERVABLE_H
#define ORVANE_OBSERVABLE_H

#include <vector>

namespace ovn {

class Observable;

/// Something that happened to an Observable; delivered synchronously.
class Event {
public:
  explicit Event(const Observable& sender) : origin(const_cast<Observable*>(&sender)) {}
  virtual ~Event() {}
  Observable* sender() const { return origin; }

private:
  Observable* origin;
};

/// An object that sends events to registered listeners, on the caller's
/// thread, inside the operation that causes them. Listeners are not owned;
/// a listener must be removed before it is destroyed.
class Observable {
public:
  Observable() = default;
  Observable(const Observable&) : listeners() {}
  Observable& operator=(const Observable&) { return *this; }
  virtual ~Observable() {}

  /// Called with the events a listened-to object sent; the default hands each to treatEvent.
  virtual void treatEvents(const std::vector<Event>& events);
  /// Called with one event a listened-to object sent; the default ignores it.
  virtual void treatEvent(const Event& event);

  void addListener(Observable* listener);
  void removeListener(Observable* listener);
  bool hasListeners() const { return !listeners.empty(); }

protected:
  /// Delivers the event to every listener, in registration order.
  void sendEvent(const Event& event);

private:
  std::vector<Observable*> listeners;
};

} // namespace ovn

#endif
