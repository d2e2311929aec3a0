/*
 * Checks the string property of a graph: defaults and single values for nodes and edges,
 * notifications, serialisation, boxed and textual access, copying, ordering and the listing of
 * non-default elements. The tests share a small graph with a subgraph, so the same calls can be
 * made with the property's own graph, another graph or none. Recorders attached as listeners turn
 * notifications into texts that are compared in order; they are attached after the setup, so that
 * the setup leaves no trace. Small derived classes reach behaviour that the plain property does
 * not show, such as refused texts, the assignment hook and the node container.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MutableContainerInspector.h"
#include "NotificationRecorder.h"
#include "TestIterators.h"
#include "orvane/DataSet.h"
#include "orvane/Graph.h"
#include "orvane/Streams.h"
#include "orvane/StringProperty.h"

using namespace ovn;

namespace {

// Records every notification with the value the element held at that moment.
struct Recorder : public NotificationRecorder {
  // The two callbacks read the property while a notification is being delivered, so a before entry
  // shows the old value and an after entry the new one. Listening starts last, when the callbacks
  // are in place.
  explicit Recorder(StringProperty& listened) : prop(listened) {
    nodeValue = [this](node n) { return prop.getNodeValue(n); };
    edgeValue = [this](edge e) { return prop.getEdgeValue(e); };
    expected = &prop;
    prop.addListener(this);
  }
  // Reads prop, so the recorder must be destroyed before the property; the tests ensure this by
  // declaring it second.
  ~Recorder() override { prop.removeListener(this); }
  StringProperty& prop;
};

// Six nodes on a path of five edges (e0..e4) plus e5 from 1 to 3; the
// subgraph holds nodes 1, 3, 5 and edge e5.
struct PropertyFixture : public ::testing::Test {
  PropertyFixture() {
    g->createNodes(6, n);
    for (int k = 0; k < 5; ++k)
      e.push_back(g->createEdge(n[k], n[k + 1]));
    // Joins two nodes of the subgraph, so e5 can belong to it; the path edges each have an end
    // outside.
    e.push_back(g->createEdge(n[1], n[3]));
    sub = g->addSubGraph("sub");
    for (int k : {1, 3, 5})
      sub->addNode(n[k]);
    sub->addEdge(e[5]);
  }
  // Initialised before the constructor body runs, which already needs the graph. The subgraph is
  // kept as a plain pointer and not deleted here.
  std::unique_ptr<Graph> g{newGraph()};
  Graph* sub = nullptr;
  std::vector<node> n;
  std::vector<edge> e;
};

// TEST_F uses the fixture's name as the suite name, so the alias gives the plain tests a suite of
// their own.
typedef PropertyFixture StringPropertyTest;

} // namespace

TEST_F(StringPropertyTest, NewPropertyAnswersTheDefaultEverywhere) {
  StringProperty p(g.get(), "label");
  for (node x : n)
    EXPECT_EQ(p.getNodeValue(x), StringType::defaultValue());
  for (edge x : e)
    EXPECT_EQ(p.getEdgeValue(x), StringType::defaultValue());
  EXPECT_EQ(p.getNodeDefaultValue(), StringType::defaultValue());
  EXPECT_EQ(p.getEdgeDefaultValue(), StringType::defaultValue());
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 0u);
  EXPECT_EQ(p.numberOfNonDefaultValuatedEdges(), 0u);
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(sub), 0u);
  EXPECT_EQ(drain(p.getNonDefaultValuatedNodes()), std::vector<unsigned int>{});
  EXPECT_EQ(drain(p.getNonDefaultValuatedEdges(sub)), std::vector<unsigned int>{});
  EXPECT_EQ(p.getTypename(), "string");
  EXPECT_EQ(p.getName(), "label");
  EXPECT_EQ(p.getGraph(), g.get());
}

TEST_F(StringPropertyTest, ClonePrototypeIsANewEmptyUnattachedProperty) {
  StringProperty p(g.get(), "label");
  p.setNodeValue(n[0], "x");
  p.setAllEdgeValue("y");
  // The caller owns the clone. It carries the given graph and name but is not registered with the
  // graph, as the last check shows.
  std::unique_ptr<PropertyInterface> clone(p.clonePrototype(sub, "other"));
  auto* copy = dynamic_cast<StringProperty*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getGraph(), sub);
  EXPECT_EQ(copy->getName(), "other");
  // Neither the value at n0 nor the edge default y is taken over.
  EXPECT_EQ(copy->getNodeValue(n[0]), "");
  EXPECT_EQ(copy->getEdgeDefaultValue(), "");
  EXPECT_FALSE(sub->hasLocalProperty("other"));
}

// One operation and the notifications it must send, in order.
struct Notified {
  const char* name;
  // Receives the fixture as well, because the rows are built before any node or edge exists.
  std::function<void(StringProperty&, PropertyFixture&)> action;
  std::vector<std::string> expected;
  friend std::ostream& operator<<(std::ostream& os, const Notified& row) { return os << row.name; }
};

// The fixture is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would add a second test base.
class StringPropertyNotifies : public PropertyFixture,
                               public ::testing::WithParamInterface<Notified> {};

TEST_P(StringPropertyNotifies, BeforeAndAfterTheStore) {
  StringProperty p(g.get(), "label");
  // These stores come before the recorder is attached, so they give the before entries an old
  // value without appearing in the list.
  p.setNodeValue(n[1], "old");
  p.setEdgeValue(e[2], "old");
  Recorder recorder(p);
  GetParam().action(p, *this);
  EXPECT_EQ(recorder.seen, GetParam().expected);
}

// Produces the expected bytes with the type's own writer, so the tests do not depend on the layout
// spelled out by hand.
std::string serialised(const std::string& text) {
  std::ostringstream out;
  StringType::writeb(out, text);
  return out.str();
}

// Element entries read as kind, id and value: node 1 going from old to t gives beforeNode 1=old
// and afterNode 1=t. Set-all entries name no element. Erasing is expected to notify like a store
// of the default, here the empty text.
INSTANTIATE_TEST_SUITE_P(
    StringProperty, StringPropertyNotifies,
    ::testing::Values(
        Notified{"SetNode",
                 [](StringProperty& p, PropertyFixture& f) { p.setNodeValue(f.n[1], "t"); },
                 {"beforeNode 1=old", "afterNode 1=t"}},
        Notified{"SetEdge",
                 [](StringProperty& p, PropertyFixture& f) { p.setEdgeValue(f.e[2], "t"); },
                 {"beforeEdge 2=old", "afterEdge 2=t"}},
        Notified{"SetAllNodes",
                 [](StringProperty& p, PropertyFixture&) { p.setAllNodeValue("t"); },
                 {"beforeAllNode", "afterAllNode"}},
        Notified{"SetAllEdges",
                 [](StringProperty& p, PropertyFixture&) { p.setAllEdgeValue("t"); },
                 {"beforeAllEdge", "afterAllEdge"}},
        Notified{"EraseNode",
                 [](StringProperty& p, PropertyFixture& f) { p.erase(f.n[1]); },
                 {"beforeNode 1=old", "afterNode 1="}},
        Notified{"EraseEdge",
                 [](StringProperty& p, PropertyFixture& f) { p.erase(f.e[2]); },
                 {"beforeEdge 2=old", "afterEdge 2="}},
        Notified{"NodeText",
                 [](StringProperty& p, PropertyFixture& f) {
                   EXPECT_TRUE(p.setNodeStringValue(f.n[0], "t"));
                 },
                 {"beforeNode 0=", "afterNode 0=t"}},
        Notified{
            "AllEdgeText",
            [](StringProperty& p, PropertyFixture&) { EXPECT_TRUE(p.setAllEdgeStringValue("t")); },
            {"beforeAllEdge", "afterAllEdge"}},
        Notified{"NodeBox",
                 [](StringProperty& p, PropertyFixture& f) {
                   // The box is local to the action, so its text has to be taken during the call.
                   TypedValueContainer<std::string> box("t");
                   p.setNodeDataMemValue(f.n[4], &box);
                 },
                 {"beforeNode 4=", "afterNode 4=t"}},
        Notified{"AllNodeBox",
                 [](StringProperty& p, PropertyFixture&) {
                   TypedValueContainer<std::string> box("t");
                   p.setAllNodeDataMemValue(&box);
                 },
                 {"beforeAllNode", "afterAllNode"}},
        Notified{
            "CopyNode",
            [](StringProperty& p, PropertyFixture& f) { EXPECT_TRUE(p.copy(f.n[3], f.n[1], &p)); },
            {"beforeNode 3=", "afterNode 3=old"}},
        Notified{"ReadersAreSilent",
                 [](StringProperty& p, PropertyFixture& f) {
                   // Four texts in the order of the reads below: node default, node value, edge
                   // default, edge value.
                   std::istringstream in(serialised("d") + serialised("r") + serialised("e") +
                                         serialised("s"));
                   // The default has to be read before single values because it replaces them all:
                   // n1 held old before and answers d afterwards.
                   EXPECT_TRUE(p.readNodeDefaultValue(in));
                   EXPECT_TRUE(p.readNodeValue(in, f.n[0]));
                   EXPECT_TRUE(p.readEdgeDefaultValue(in));
                   EXPECT_TRUE(p.readEdgeValue(in, f.e[0]));
                   EXPECT_EQ(p.getNodeValue(f.n[0]), "r");
                   EXPECT_EQ(p.getNodeValue(f.n[1]), "d");
                   EXPECT_EQ(p.getEdgeValue(f.e[0]), "s");
                   EXPECT_EQ(p.getEdgeValue(f.e[2]), "e");
                   EXPECT_EQ(p.getNodeDefaultValue(), "d");
                   EXPECT_EQ(p.getEdgeDefaultValue(), "e");
                 },
                 {}}),
    [](const ::testing::TestParamInfo<Notified>& info) { return std::string(info.param.name); });

TEST_F(StringPropertyTest, SetAllChangesOneKindAndItsDefault) {
  StringProperty p(g.get(), "label");
  p.setNodeValue(n[2], "x");
  p.setEdgeValue(e[0], "y");
  p.setAllNodeValue("t");
  for (node x : n)
    EXPECT_EQ(p.getNodeValue(x), "t");
  EXPECT_EQ(p.getNodeDefaultValue(), "t");
  EXPECT_EQ(p.getNodeDefaultStringValue(), "t");
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 0u);
  // Edges keep both their own value and their default when the nodes are set.
  EXPECT_EQ(p.getEdgeValue(e[0]), "y");
  EXPECT_EQ(p.getEdgeValue(e[1]), "");
  EXPECT_EQ(p.getEdgeDefaultValue(), "");
  // After the set-all the old default is a value of its own; erase restores t.
  p.setNodeValue(n[0], "");
  // With t as default, the empty text counts as a value, so node 0 is listed until erase puts t
  // back.
  EXPECT_EQ(drain(p.getNonDefaultValuatedNodes()), std::vector<unsigned int>{0});
  p.erase(n[0]);
  EXPECT_EQ(p.getNodeValue(n[0]), "t");
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 0u);
}

TEST_F(StringPropertyTest, SerialisedValuesRoundTrip) {
  StringProperty p(g.get(), "label");
  // The length is given because the text contains a nul, at which the plain constructor would
  // stop: 4 + 1 + 3 = 8 characters.
  p.setNodeValue(n[1], std::string("with\0nul", 8));
  p.setAllEdgeValue("edge default");
  std::ostringstream out;
  p.writeNodeValue(out, n[1]);
  // n2 has no value of its own, so its default, the empty text, is written like any other value.
  p.writeNodeValue(out, n[2]);
  p.writeEdgeDefaultValue(out);
  p.writeEdgeValue(out, e[3]);
  // e3 has no own value either, so the edge default appears twice.
  EXPECT_EQ(out.str(), serialised(std::string("with\0nul", 8)) + serialised("") +
                           serialised("edge default") + serialised("edge default"));

  StringProperty q(g.get(), "copy");
  std::istringstream in(out.str());
  // Reads must follow the order of the writes, since the stream does not say which element a text
  // belongs to; n4 and n5 show that the target is free to differ.
  EXPECT_TRUE(q.readNodeValue(in, n[4]));
  EXPECT_TRUE(q.readNodeValue(in, n[5]));
  EXPECT_TRUE(q.readEdgeDefaultValue(in));
  EXPECT_TRUE(q.readEdgeValue(in, e[0]));
  EXPECT_EQ(q.getNodeValue(n[4]), std::string("with\0nul", 8));
  EXPECT_EQ(q.getNodeValue(n[5]), "");
  EXPECT_EQ(q.getEdgeDefaultValue(), "edge default");
  EXPECT_EQ(q.getEdgeValue(e[4]), "edge default");
  // n5 received the empty text, which equals the default, so n4 alone counts.
  EXPECT_EQ(q.numberOfNonDefaultValuatedNodes(), 1u);
  // e0 read the default text: no value of its own.
  EXPECT_EQ(q.numberOfNonDefaultValuatedEdges(), 0u);
}

TEST_F(StringPropertyTest, FailedReadsChangeNothing) {
  StringProperty p(g.get(), "label");
  p.setNodeValue(n[0], "kept");
  p.setAllEdgeValue("edge default");
  // A length of 10 followed by three bytes only.
  const std::string truncated = serialised("0123456789").substr(0, 7);
  // Each reader gets a fresh stream, as a stream that has failed stays failed and would hide what
  // the next reader does with a short text.
  for (int which = 0; which < 4; ++which) {
    std::istringstream in(truncated);
    // Starts as true so that a reader has to report the failure itself.
    bool ok = true;
    switch (which) {
    case 0:
      ok = p.readNodeValue(in, n[0]);
      break;
    case 1:
      ok = p.readNodeDefaultValue(in);
      break;
    case 2:
      ok = p.readEdgeValue(in, e[0]);
      break;
    default:
      ok = p.readEdgeDefaultValue(in);
      break;
    }
    EXPECT_FALSE(ok) << which;
  }
  // A failed read must not store the part that did arrive, nor reset the element or replace a
  // default.
  EXPECT_EQ(p.getNodeValue(n[0]), "kept");
  EXPECT_EQ(p.getNodeDefaultValue(), "");
  EXPECT_EQ(p.getNodeValue(n[1]), "");
  EXPECT_EQ(p.getEdgeDefaultValue(), "edge default");
  EXPECT_EQ(p.getEdgeValue(e[0]), "edge default");
  EXPECT_EQ(drain(p.getNonDefaultValuatedNodes()), std::vector<unsigned int>{0});
  EXPECT_EQ(p.numberOfNonDefaultValuatedEdges(), 0u);
}

TEST_F(StringPropertyTest, ValueSizesAreFourWhateverTheTexts) {
  StringProperty p(g.get(), "label");
  EXPECT_EQ(p.nodeValueSize(), 4u);
  EXPECT_EQ(p.edgeValueSize(), 4u);
  // Neither a long default nor a long single value changes the answer, so the size cannot be used
  // to measure a text.
  p.setAllNodeValue(std::string(1000, 'x'));
  p.setEdgeValue(e[0], std::string(1000, 'y'));
  EXPECT_EQ(p.nodeValueSize(), 4u);
  EXPECT_EQ(p.edgeValueSize(), 4u);
}

TEST_F(StringPropertyTest, BoxedAccess) {
  StringProperty p(g.get(), "label");
  p.setAllNodeValue("d");
  p.setNodeValue(n[2], "x");
  p.setEdgeValue(e[1], "y");
  // Takes ownership of the box and copies its text out before the box is deleted on return. Null
  // and boxes of another type give the marker text, so they cannot pass for an empty string.
  auto text = [](DataMem* box) {
    std::unique_ptr<DataMem> owned(box);
    auto* typed = dynamic_cast<TypedValueContainer<std::string>*>(box);
    return typed == nullptr ? std::string("<no string box>") : typed->value;
  };
  // Elements that hold the default give null here, whereas getNodeDataMemValue further down boxes
  // the default d for the same node.
  EXPECT_EQ(p.getNonDefaultDataMemValue(n[1]), nullptr);
  EXPECT_EQ(p.getNonDefaultDataMemValue(e[0]), nullptr);
  EXPECT_EQ(text(p.getNonDefaultDataMemValue(n[2])), "x");
  EXPECT_EQ(text(p.getNonDefaultDataMemValue(e[1])), "y");
  EXPECT_EQ(text(p.getNodeDataMemValue(n[1])), "d");
  EXPECT_EQ(text(p.getEdgeDataMemValue(e[1])), "y");
  EXPECT_EQ(text(p.getNodeDefaultDataMemValue()), "d");
  EXPECT_EQ(text(p.getEdgeDefaultDataMemValue()), "");
  // A box of another kind, or none, is ignored.
  TypedValueContainer<double> wrong(1.5);
  // The box holds a double, so the setter has to recognise the type mismatch and leave x in place.
  p.setNodeDataMemValue(n[2], &wrong);
  // A null box must leave e1 as it is, although a set-all would otherwise drop every edge value.
  p.setAllEdgeDataMemValue(nullptr);
  EXPECT_EQ(p.getNodeValue(n[2]), "x");
  EXPECT_EQ(p.getEdgeValue(e[1]), "y");
  EXPECT_EQ(p.getNodeStringValue(n[2]), "x");
  EXPECT_EQ(p.getEdgeStringValue(e[0]), "");
  EXPECT_EQ(p.getEdgeDefaultStringValue(), "");
}

// Refuses the text "!"; everything else reads as itself.
struct PickyType : public StringType {
  // Hides the inherited static function; the property finds it through its type parameters, not
  // through a virtual call. On refusal v is left untouched.
  static bool fromString(RealType& v, const std::string& s) {
    if (s == "!")
      return false;
    v = s;
    return true;
  }
};

// Uses the picky type for nodes and edges alike, so all four text setters can be made to fail.
class PickyProperty : public AbstractProperty<PickyType, PickyType, PropertyInterface> {
public:
  PickyProperty(Graph* g, const std::string& n) : AbstractProperty(g, n) {}
  PropertyInterface* clonePrototype(Graph* g, const std::string& n) override {
    return new PickyProperty(g, n);
  }
  std::string getTypename() const override { return "picky"; }
};

struct EventCounter : public Observable {
  // Counts every event whatever its kind, so even a before notification without a store would
  // show.
  void treatEvent(const Event&) override { ++events; }
  int events = 0;
};

TEST_F(StringPropertyTest, RefusedTextChangesNothing) {
  PickyProperty p(g.get(), "picky");
  p.setNodeValue(n[0], "a");
  p.setEdgeValue(e[0], "b");
  EventCounter counter;
  // Attached after the two stores above, which therefore do not count.
  p.addListener(&counter);
  EXPECT_FALSE(p.setNodeStringValue(n[0], "!"));
  EXPECT_FALSE(p.setEdgeStringValue(e[0], "!"));
  EXPECT_FALSE(p.setAllNodeStringValue("!"));
  EXPECT_FALSE(p.setAllEdgeStringValue("!"));
  // The refusal must come before any notification, not merely before the store.
  EXPECT_EQ(counter.events, 0);
  EXPECT_EQ(p.getNodeValue(n[0]), "a");
  EXPECT_EQ(p.getEdgeValue(e[0]), "b");
  EXPECT_EQ(p.getNodeDefaultValue(), "");
  EXPECT_TRUE(p.setNodeStringValue(n[0], "ok"));
  EXPECT_EQ(p.getNodeValue(n[0]), "ok");
  // One accepted store sends two events, before and after.
  EXPECT_EQ(counter.events, 2);
  // The counter is declared after the property and destroyed first, so it has to be detached here.
  p.removeListener(&counter);
}

// Per-element copies: {source value (or none), ifNotDefault, result, destination after}.
struct ElementCopy {
  const char* name;
  bool sourceHasValue;
  bool ifNotDefault;
  bool nullProperty;
  bool result;
  std::string destination;
  friend std::ostream& operator<<(std::ostream& os, const ElementCopy& row) {
    return os << row.name;
  }
};

class StringPropertyCopy : public PropertyFixture,
                           public ::testing::WithParamInterface<ElementCopy> {};

TEST_P(StringPropertyCopy, CopiesOneElement) {
  const ElementCopy& row = GetParam();
  StringProperty from(g.get(), "from"), to(g.get(), "to");
  // Differs from the target's empty default, so a copied default can be told from a target that
  // was reset.
  from.setAllNodeValue("source default");
  from.setAllEdgeValue("source default");
  if (row.sourceHasValue) {
    from.setNodeValue(n[1], "v");
    from.setEdgeValue(e[1], "v");
  }
  to.setNodeValue(n[2], "before");
  to.setEdgeValue(e[2], "before");
  // A null source must give false and leave the target alone, even when the other source fields of
  // the row are set.
  PropertyInterface* source = row.nullProperty ? nullptr : &from;
  // The target element comes first, then the source element; their ids differ, so swapped
  // arguments would show.
  EXPECT_EQ(to.copy(n[2], n[1], source, row.ifNotDefault), row.result);
  EXPECT_EQ(to.copy(e[2], e[1], source, row.ifNotDefault), row.result);
  EXPECT_EQ(to.getNodeValue(n[2]), row.destination);
  EXPECT_EQ(to.getEdgeValue(e[2]), row.destination);
}

// ifNotDefault matters only when the source element holds its default: with it the copy is refused
// and before stays, without it the text source default is stored as a value.
INSTANTIATE_TEST_SUITE_P(
    StringProperty, StringPropertyCopy,
    ::testing::Values(ElementCopy{"NullProperty", true, false, true, false, "before"},
                      ElementCopy{"OwnValue", true, false, false, true, "v"},
                      ElementCopy{"OwnValueIfNotDefault", true, true, false, true, "v"},
                      ElementCopy{"DefaultIfNotDefault", false, true, false, false, "before"},
                      ElementCopy{"DefaultCopiesTheSourceDefault", false, false, false, true,
                                  "source default"}),
    [](const ::testing::TestParamInfo<ElementCopy>& info) { return std::string(info.param.name); });

// Counts the calls of the assignment hook.
class HookedProperty : public StringProperty {
public:
  using StringProperty::StringProperty;
  // Keeps the address of the source, so a test can check which property was handed to the hook as
  // well as how often.
  void clone_handler(AbstractProperty<StringType, StringType, PropertyInterface>& prop) override {
    ++clones;
    lastSource = &prop;
  }
  int clones = 0;
  const void* lastSource = nullptr;
};

TEST_F(StringPropertyTest, SelfAssignmentChangesNothing) {
  HookedProperty p(g.get(), "label");
  p.setNodeValue(n[1], "x");
  Recorder recorder(p);
  // Assigning through the base reference selects the base assignment; p = p would go to the
  // assignment generated for the derived class.
  AbstractProperty<StringType, StringType, PropertyInterface>& base = p;
  base = p;
  // The second route to the same operation; neither may call the hook or send a notification.
  p.copy(&p);
  EXPECT_EQ(p.clones, 0);
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(p.getNodeValue(n[1]), "x");
}

TEST_F(StringPropertyTest, SameGraphAssignmentTakesDefaultsAndValues) {
  StringProperty from(g.get(), "from");
  from.setAllNodeValue("nd");
  from.setAllEdgeValue("ed");
  from.setNodeValue(n[1], "a");
  from.setNodeValue(n[4], "b");
  from.setEdgeValue(e[3], "c");
  HookedProperty to(g.get(), "to");
  // n2 and e0 hold no own value in the source, so these texts must disappear even though no single
  // copy touches them.
  to.setNodeValue(n[2], "stale");
  to.setEdgeValue(e[0], "stale");
  Recorder recorder(to);
  to.copy(&from);
  EXPECT_EQ(to.getNodeDefaultValue(), "nd");
  EXPECT_EQ(to.getEdgeDefaultValue(), "ed");
  for (node x : n)
    EXPECT_EQ(to.getNodeValue(x), from.getNodeValue(x)) << x.id;
  for (edge x : e)
    EXPECT_EQ(to.getEdgeValue(x), from.getEdgeValue(x)) << x.id;
  EXPECT_EQ(to.clones, 1);
  // Compares plain addresses, which match as long as the base part lies at the start of the
  // property object.
  EXPECT_EQ(to.lastSource, static_cast<const void*>(&from));
  // One set-all pair per kind, nodes first, then one pair per copied element.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{
                               "beforeAllNode", "afterAllNode", "beforeAllEdge", "afterAllEdge",
                               "beforeNode 1=nd", "afterNode 1=a", "beforeNode 4=nd",
                               "afterNode 4=b", "beforeEdge 3=ed", "afterEdge 3=c"}));
}

TEST_F(StringPropertyTest, OtherGraphAssignmentCopiesTheCommonElementsOnly) {
  // Belongs to the subgraph, so just nodes 1, 3 and 5 and edge e5 are common to both properties.
  StringProperty from(sub, "from");
  from.setAllNodeValue("nd");
  from.setNodeValue(n[1], "a");
  // A property accepts values for elements outside its graph, but this one must not reach the
  // target.
  from.setNodeValue(n[0], "outside the source graph");
  from.setEdgeValue(e[5], "c");
  from.setEdgeValue(e[0], "outside the source graph");
  StringProperty to(g.get(), "to");
  to.setAllNodeValue("mine");
  to.setNodeValue(n[2], "kept");
  to.setEdgeValue(e[0], "kept");
  to.copy(&from);
  // With different graphs the target keeps its defaults, as it also serves elements the source
  // does not cover.
  EXPECT_EQ(to.getNodeDefaultValue(), "mine");
  EXPECT_EQ(to.getEdgeDefaultValue(), "");
  // Nodes 0 and 4 are outside the subgraph and keep the target default; node 2 keeps its own
  // value. Node 1 takes the source value, and nodes 3 and 5 take the source default as values of
  // their own.
  const std::vector<std::string> nodes = {"mine", "a", "kept", "nd", "mine", "nd"};
  for (unsigned int k = 0; k < n.size(); ++k)
    EXPECT_EQ(to.getNodeValue(n[k]), nodes[k]) << k;
  EXPECT_EQ(to.getEdgeValue(e[0]), "kept");
  EXPECT_EQ(to.getEdgeValue(e[5]), "c");
  EXPECT_EQ(to.getEdgeValue(e[2]), "");
}

TEST_F(StringPropertyTest, GraphlessTargetTakesTheSourceGraph) {
  StringProperty from(sub, "from");
  from.setAllEdgeValue("ed");
  from.setNodeValue(n[0], "outside");
  from.setNodeValue(n[3], "inside");
  StringProperty to(nullptr, "to");
  to.setNodeValue(n[5], "stale");
  to.copy(&from);
  // Having adopted the source graph, the target is treated like a property of the same graph: it
  // takes the defaults and all values.
  EXPECT_EQ(to.getGraph(), sub);
  EXPECT_EQ(to.getEdgeDefaultValue(), "ed");
  // Copied although n0 is outside the subgraph, unlike in an assignment between two different
  // graphs.
  EXPECT_EQ(to.getNodeValue(n[0]), "outside");
  EXPECT_EQ(to.getNodeValue(n[3]), "inside");
  // The stale value is replaced by the source's node default, which is empty.
  EXPECT_EQ(to.getNodeValue(n[5]), "");
}

TEST_F(StringPropertyTest, GraphlessSourceGivesNothingToCopy) {
  StringProperty from(nullptr, "from");
  from.setAllNodeValue("nd");
  from.setNodeValue(n[1], "a");
  HookedProperty to(g.get(), "to");
  to.setNodeValue(n[2], "kept");
  to.copy(&from);
  // The target must not give up its graph for the null one, and without a source graph there are
  // no common elements to copy.
  EXPECT_EQ(to.getGraph(), g.get());
  EXPECT_EQ(to.getNodeDefaultValue(), "");
  EXPECT_EQ(to.getNodeValue(n[1]), "");
  EXPECT_EQ(to.getNodeValue(n[2]), "kept");
  // The hook runs even when no element has been copied.
  EXPECT_EQ(to.clones, 1);
}

// Records what the property hands to a calculator.
struct RecordingCalculator
    : public AbstractProperty<StringType, StringType, PropertyInterface>::MetaValueCalculator {
  void computeNodeMetaValue(AbstractProperty<StringType, StringType, PropertyInterface>* prop,
                            node n, Graph* sg, Graph* mg) override {
    calls.push_back({prop, n.id, sg, mg});
  }
  void computeEdgeMetaValue(AbstractProperty<StringType, StringType, PropertyInterface>* prop,
                            edge e, Iterator<edge>* itE, Graph* mg) override {
    // The iterator's address is recorded, but the iterator is neither advanced nor deleted.
    calls.push_back({prop, e.id, itE, mg});
  }
  struct Call {
    const void* prop;
    unsigned int id;
    // Holds the subgraph for a node call and the edge iterator for an edge call; an untyped
    // pointer lets one record serve both.
    const void* second;
    const void* graph;
    bool operator==(const Call& o) const {
      return prop == o.prop && id == o.id && second == o.second && graph == o.graph;
    }
  };
  std::vector<Call> calls;
};

TEST_F(StringPropertyTest, CalculatorReceivesTheElementsUntilUninstalled) {
  StringProperty p(g.get(), "label");
  std::ostringstream warnings;
  setWarningOutput(&warnings);
  // Without a calculator the call has to do nothing, and must not write a warning either.
  p.computeMetaValue(n[0], g.get(), sub);
  RecordingCalculator calc;
  p.setMetaValueCalculator(&calc);
  EXPECT_EQ(p.getMetaValueCalculator(), &calc);
  p.computeMetaValue(n[2], sub, g.get());
  // A null iterator must be passed on unchanged; it appears as the null second field of the
  // expected call.
  p.computeMetaValue(e[1], nullptr, sub);
  // Null uninstalls the calculator without a warning, so the following call for n3 must leave no
  // record.
  p.setMetaValueCalculator(nullptr);
  p.computeMetaValue(n[3], g.get(), sub);
  setWarningOutput(nullptr);
  EXPECT_EQ(p.getMetaValueCalculator(), nullptr);
  EXPECT_EQ(warnings.str(), "");
  EXPECT_EQ(calc.calls,
            (std::vector<RecordingCalculator::Call>{{&p, 2, sub, g.get()}, {&p, 1, nullptr, sub}}));
}

// Derives from the general calculator and not from the one nested in the property's base class, so
// the property cannot convert it.
struct ForeignCalculator : public PropertyInterface::MetaValueCalculator {};

// Puts a backslash before each character with a special meaning in a regular expression, the
// backslash included, so (*) becomes \(\*\) and the text matches literally.
std::string escapeRegex(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
      out += '\\';
    out += c;
  }
  return out;
}

TEST(StringPropertyDeathTest, ForeignCalculatorWarnsAndAborts) {
  // The names that start with PN3ovn are mangled type names in the Itanium C++ ABI form, so the
  // expected text is tied to compilers that print types this way.
  const std::string line =
      "Warning : void ovn::AbstractProperty<Tnode, Tedge, "
      "Tprop>::setMetaValueCalculator(ovn::PropertyInterface::MetaValueCalculator*) [with Tnode "
      "= ovn::StringType; Tedge = ovn::StringType; Tprop = ovn::PropertyInterface] ... invalid "
      "conversion of PN3ovn17PropertyInterface19MetaValueCalculatorEinto "
      "PN3ovn16AbstractPropertyINS_10StringTypeES1_NS_17PropertyInterfaceEE19MetaValueCalculatorE"
      "\n";
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The statement runs in a child process, because the abort would end the whole test program. The
  // check needs both the signal and the warning on the error stream; the pattern is anchored at
  // each end.
  EXPECT_EXIT(
      {
        StringProperty p(nullptr, "label");
        ForeignCalculator calc;
        p.setMetaValueCalculator(&calc);
      },
      ::testing::KilledBySignal(SIGABRT), "^" + escapeRegex(line) + "$");
}

// Ordering of two texts: the node and the edge forms agree.
struct Ordering {
  std::string first;
  std::string second;
  // The exact result, not just its sign; the test also expects the negated number when the nodes
  // are swapped.
  int expected;
  friend std::ostream& operator<<(std::ostream& os, const Ordering& row) {
    // Quoted in the output so that an empty text can still be seen in a test's description.
    return os << '"' << row.first << "\" vs \"" << row.second << '"';
  }
};

class StringPropertyCompare : public PropertyFixture,
                              public ::testing::WithParamInterface<Ordering> {};

TEST_P(StringPropertyCompare, OrdersByUnsignedBytes) {
  StringProperty p(g.get(), "label");
  p.setNodeValue(n[0], GetParam().first);
  p.setNodeValue(n[1], GetParam().second);
  p.setEdgeValue(e[0], GetParam().first);
  p.setEdgeValue(e[1], GetParam().second);
  EXPECT_EQ(p.compare(n[0], n[1]), GetParam().expected);
  EXPECT_EQ(p.compare(e[0], e[1]), GetParam().expected);
  EXPECT_EQ(p.compare(n[1], n[0]), -GetParam().expected);
}

// The rows with high bytes settle the byte order: \x80 is 128 as an unsigned byte and sorts after
// z, which is 122, while as a signed byte it would be negative and sort first. A text that is a
// prefix of another sorts before it.
INSTANTIATE_TEST_SUITE_P(StringProperty, StringPropertyCompare,
                         ::testing::Values(Ordering{"a", "b", -1}, Ordering{"b", "a", 1},
                                           Ordering{"same", "same", 0}, Ordering{"", "a", -1},
                                           Ordering{"", "", 0}, Ordering{"ab", "a", 1},
                                           Ordering{"\x80", "z", 1}, Ordering{"z\xff", "z\x01", 1},
                                           Ordering{"abc", "abd", -1}));

// The non-default enumeration: which iterator comes back and what it yields.
// Values at nodes 0, 1, 3 and 4; the subgraph holds 1, 3 and 5.
struct Enumeration {
  const char* name;
  // Decides whether the property gets a name or an empty one, which changes how the enumeration
  // filters.
  bool named;
  // own is the graph the property is created with, argument the one passed to the enumeration and
  // to the count.
  enum Where { NONE, ROOT, SUB } own, argument;
  // True when the ids are expected in a plain handle adapter, false when the graph filter wraps
  // them.
  bool unfiltered;
  std::vector<unsigned int> expected;
  // Kept apart from the size of expected, since a count without a graph ignores the filtering.
  unsigned int count;
  friend std::ostream& operator<<(std::ostream& os, const Enumeration& row) {
    return os << row.name;
  }
};

class StringPropertyEnumeration : public PropertyFixture,
                                  public ::testing::WithParamInterface<Enumeration> {};

TEST_P(StringPropertyEnumeration, FiltersByNameAndGraph) {
  const Enumeration& row = GetParam();
  // Turns the tag of a row into the fixture's graph, which does not exist yet when the rows are
  // built.
  auto where = [&](Enumeration::Where w) -> Graph* {
    return w == Enumeration::NONE ? nullptr : (w == Enumeration::ROOT ? g.get() : sub);
  };
  StringProperty p(where(row.own), row.named ? "label" : "");
  // Stored out of order, while the expected ids ascend: the enumeration follows the index, not the
  // time of the store.
  for (int k : {4, 0, 3, 1})
    p.setNodeValue(n[k], "v" + std::to_string(k));
  Iterator<node>* it = p.getNonDefaultValuatedNodes(where(row.argument));
  // The two casts look at the iterator's type and must come before the drain, which deletes it.
  EXPECT_EQ(dynamic_cast<UINTIterator<node>*>(it) != nullptr, row.unfiltered);
  EXPECT_EQ(dynamic_cast<GraphEltIterator<node>*>(it) != nullptr, !row.unfiltered);
  EXPECT_EQ(drain(it), row.expected);
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(where(row.argument)), row.count);
}

// A named property is filtered only by a graph other than its own. An unnamed one is always
// filtered, by the argument or else by its own graph; with neither, the filter has a null graph
// and lets everything pass. UnnamedFiltersByItsGraph shows the difference in counting: the values
// at 0, 1, 3 and 4 are listed as 1 and 3, but the count without a graph stays 4.
INSTANTIATE_TEST_SUITE_P(
    StringProperty, StringPropertyEnumeration,
    ::testing::Values(
        Enumeration{
            "NamedNoArgument", true, Enumeration::ROOT, Enumeration::NONE, true, {0, 1, 3, 4}, 4},
        Enumeration{
            "NamedOwnGraph", true, Enumeration::ROOT, Enumeration::ROOT, true, {0, 1, 3, 4}, 4},
        Enumeration{"NamedOtherGraph", true, Enumeration::ROOT, Enumeration::SUB, false, {1, 3}, 2},
        Enumeration{"NamedKeepsValuesOutsideItsGraph",
                    true,
                    Enumeration::SUB,
                    Enumeration::NONE,
                    true,
                    {0, 1, 3, 4},
                    4},
        // Unnamed: the enumeration drops what the counter still counts.
        Enumeration{"UnnamedFiltersByItsGraph",
                    false,
                    Enumeration::SUB,
                    Enumeration::NONE,
                    false,
                    {1, 3},
                    4},
        Enumeration{"UnnamedFiltersByTheArgument",
                    false,
                    Enumeration::SUB,
                    Enumeration::ROOT,
                    false,
                    {0, 1, 3, 4},
                    4},
        Enumeration{
            "UnnamedOwnGraphArgument", false, Enumeration::SUB, Enumeration::SUB, false, {1, 3}, 2},
        Enumeration{"UnnamedWithoutGraphs",
                    false,
                    Enumeration::NONE,
                    Enumeration::NONE,
                    false,
                    {0, 1, 3, 4},
                    4},
        Enumeration{"UnnamedWithoutOwnGraph",
                    false,
                    Enumeration::NONE,
                    Enumeration::SUB,
                    false,
                    {1, 3},
                    2}),
    [](const ::testing::TestParamInfo<Enumeration>& info) { return std::string(info.param.name); });

TEST_F(StringPropertyTest, EdgeEnumerationFiltersWithTheGraphsEdges) {
  StringProperty p(g.get(), "label");
  for (int k : {0, 5, 2})
    p.setEdgeValue(e[k], "v");
  // Storing the default removes e2 from both the list and the count.
  p.setEdgeValue(e[2], "");
  EXPECT_EQ(drain(p.getNonDefaultValuatedEdges()), (std::vector<unsigned int>{0, 5}));
  // Of the remaining edges just e5 is in the subgraph.
  EXPECT_EQ(drain(p.getNonDefaultValuatedEdges(sub)), (std::vector<unsigned int>{5}));
  EXPECT_EQ(p.numberOfNonDefaultValuatedEdges(), 2u);
  EXPECT_EQ(p.numberOfNonDefaultValuatedEdges(sub), 1u);
}

TEST_F(StringPropertyTest, EnumerationFollowsTheSparseRepresentation) {
  StringProperty p(g.get(), "label");
  // Far apart ids: the node values are held sparsely.
  for (unsigned int id : {3u, 4000u, 900000u})
    p.setNodeValue(node(id), "far");
  std::vector<unsigned int> got = drain(p.getNonDefaultValuatedNodes());
  // Sorted first because the sparse form yields its keys in no particular order.
  std::sort(got.begin(), got.end());
  // The graph has nodes 0..5 only, yet a named property lists all three ids when no other graph is
  // given.
  EXPECT_EQ(got, (std::vector<unsigned int>{3, 4000, 900000}));
  EXPECT_EQ(drain(p.getNonDefaultValuatedNodes(sub)), (std::vector<unsigned int>{3}));
}

// Counts with a graph go through the (overridable) enumeration.
class OnlyFirstNode : public StringProperty {
public:
  using StringProperty::StringProperty;
  Iterator<node>* getNonDefaultValuatedNodes(const Graph* g = nullptr) const override {
    // The qualified call runs the base version; an unqualified one would come back to this
    // override without end.
    Iterator<node>* all = StringProperty::getNonDefaultValuatedNodes(g);
    std::vector<unsigned int> first;
    // The id is copied out before the iterator is deleted; a property without values gives an
    // empty list.
    if (all->hasNext())
      first.push_back(all->next().id);
    delete all;
    // Holds at most one id, so taking from the back does not affect any order.
    struct One : public Iterator<unsigned int> {
      std::vector<unsigned int> ids;
      unsigned int next() override {
        unsigned int id = ids.back();
        ids.pop_back();
        return id;
      }
      bool hasNext() override { return !ids.empty(); }
    };
    One* one = new One();
    one->ids = first;
    // The adapter takes over the inner iterator, and the caller has to delete the adapter.
    return new UINTIterator<node>(one);
  }
};

TEST_F(StringPropertyTest, CountWithAGraphUsesTheVirtualEnumeration) {
  OnlyFirstNode p(g.get(), "label");
  for (int k : {0, 1, 3})
    p.setNodeValue(n[k], "v");
  // Three nodes hold values, but the override yields one, so a count of 1 shows that the listing
  // was used even for the property's own graph.
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(g.get()), 1u);
  // Without a graph the container's own counter answers, and the override has no influence.
  EXPECT_EQ(p.numberOfNonDefaultValuatedNodes(), 3u);
}

// Reaches the node container of a property, for the impossible-state check.
class ExposedProperty : public StringProperty {
public:
  using StringProperty::StringProperty;
  // Returns the container itself and not a copy, so that breaking its state affects the property.
  MutableContainer<std::string>& nodes() { return nodeProperties; }
};

TEST_F(StringPropertyTest, ImpossibleContainerStateGivesAnEmptyEnumeration) {
  ExposedProperty p(g.get(), "label");
  p.setNodeValue(n[1], "v");
  std::ostringstream err;
  setErrorOutput(&err);
  MutableContainerInspector<std::string>::breakState(p.nodes());
  // The container's search gives null in this state; the property must still return an iterator
  // that can be asked and deleted.
  std::vector<unsigned int> got = drain(p.getNonDefaultValuatedNodes());
  // Restored before the value check and before the property ends, as reads and the container's
  // destructor would report too.
  MutableContainerInspector<std::string>::restoreDense(p.nodes());
  setErrorOutput(nullptr);
  EXPECT_EQ(got, std::vector<unsigned int>{});
  // Looks for the function name alone, since the full wording of the report is covered by the
  // container's own tests.
  EXPECT_NE(err.str().find("findAllValues"), std::string::npos) << err.str();
  EXPECT_EQ(p.getNodeValue(n[1]), "v");
}
