/*
 * Passes events from an object to its registered listeners, one at a time and in the order they
 * were added.
 */
#include "orvane/Observable.h"

#include <algorithm>

namespace ovn {

void Observable::treatEvents(const std::vector<Event>& events) {
  for (const Event& event : events)
    treatEvent(event);
}

void Observable::treatEvent(const Event&) {}

void Observable::addListener(Observable* listener) {
  // Null and repeated listeners are ignored, so each gets an event once.
  if (listener != nullptr &&
      std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
    listeners.push_back(listener);
}

void Observable::removeListener(Observable* listener) {
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void Observable::sendEvent(const Event& event) {
  // A copy: a listener may add or remove listeners while it is told.
  const std::vector<Observable*> receivers(listeners);
  for (Observable* listener : receivers)
    listener->treatEvent(event);
}

} // namespace ovn
