// The recorder of property notifications the test suites share.
#ifndef ORVANE_TEST_NOTIFICATIONRECORDER_H
#define ORVANE_TEST_NOTIFICATIONRECORDER_H

#include <functional>
#include <string>
#include <vector>

#include "TestIterators.h"
#include "orvane/Observable.h"
#include "orvane/PropertyInterface.h"

/// Records the notifications it receives, in order, one text each: the
/// event's short name, then the node or edge id, each followed by what
/// nodeValue / edgeValue give for it when set ("=value"), then " from
/// another property" when expected is set and the event comes from another.
struct NotificationRecorder : public ovn::Observable {
  std::function<std::string(ovn::node)> nodeValue;
  std::function<std::string(ovn::edge)> edgeValue;
  const ovn::PropertyInterface* expected = nullptr;
  std::vector<std::string> seen;

  void treatEvent(const ovn::Event& event) override {
    const ovn::PropertyEvent& e = static_cast<const ovn::PropertyEvent&>(event);
    std::string text = eventName(e);
    if (e.getNode().isValid()) {
      text += " " + std::to_string(e.getNode().id);
      if (nodeValue)
        text += "=" + nodeValue(e.getNode());
    }
    if (e.getEdge().isValid()) {
      text += " " + std::to_string(e.getEdge().id);
      if (edgeValue)
        text += "=" + edgeValue(e.getEdge());
    }
    if (expected != nullptr && e.getProperty() != expected)
      text += " from another property";
    seen.push_back(text);
  }
};

#endif
