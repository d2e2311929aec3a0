/*
 * Settles what an export reads from the graph and refuses, with a message, to lose data the output
 * format cannot hold. ArcView::open drives the steps: it reads the drop flag, readKind finds the
 * problem kind, and then chooseValues and checkNodeValues compare that kind's row of KINDS with
 * the needs of the format. The chosen properties are left in values, valueNames and nodeWeights.
 * The first step that fails ends the open with false.
 */
#include "ArcView.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include <orvane/StringProperty.h>

#include <dimacs/ImportReport.h>
#include <dimacs/NumberText.h>
#include <dimacs/OrderedBlocks.h>

#include "ArcStream.h"

namespace exportcommon {

namespace {

// Ties a problem kind to the properties that carry its values. A null in arcValues is an unused
// place.
struct KindInfo {
  Kind kind;
  const char* word;
  const char* file; // how messages call such a file
  const char* arcValues[3];
  const char* nodeValue; // null when the node values are data set values
};

// The order within arcValues matters: when several values are found and the others are dropped,
// chooseValues keeps the last, which is the cost for min.
const KindInfo KINDS[] = {
    {Kind::SP, "sp", "a shortest-path file", {"weights", nullptr, nullptr}, "weights"},
    {Kind::MAX, "max", "a max-flow file", {"capacity", nullptr, nullptr}, nullptr},
    {Kind::MIN, "min", "a min-cost flow file", {"lowerBound", "capacity", "cost"}, "supply"},
    {Kind::ASN, "asn", "an assignment file", {"cost", nullptr, nullptr}, nullptr},
    {Kind::EDGE, "edge", "an edge file", {nullptr, nullptr, nullptr}, "weights"},
    {Kind::COL, "col", "a coloring file", {nullptr, nullptr, nullptr}, "weights"},
};

const KindInfo& infoOf(Kind kind) {
  for (const KindInfo& k : KINDS)
    if (k.kind == kind)
      return k;
  return KINDS[0];
}

// Three names come out as "a", "b" and "c", two as "a" and "b", and one alone without a joiner.
std::string quotedList(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      text += i + 1 == names.size() ? " and " : ", ";
    text += "\"" + names[i] + "\"";
  }
  return text;
}

// Negative zero equals 0.0, so the sign bit is tested as well. Both -0.0 and NaN therefore count
// as values that would be lost.
bool isPositiveZero(double v) {
  return v == 0.0 && !std::signbit(v);
}

} // namespace

std::string numberText(double v) {
  char text[dimacs::MAX_NUMBER_CHARS];
  // The string is built from the returned length, so the buffer needs no terminating null.
  return std::string(text, dimacs::writeReal(text, v));
}

// Ends are shown counted from 1. The line number comes from the edge's id rather than from k, and
// is widened to 64 bits before 1 is added.
std::string ArcView::arcName(std::size_t k) const {
  const ovn::edge e = edgeAt(k);
  return std::string(undirected ? "edge " : "arc ") + std::to_string(from(k) + 1) +
         (undirected ? " -- " : " -> ") + std::to_string(to(k) + 1) + " (arc line " +
         std::to_string(e.id + std::uint64_t(1)) + " of the file)";
}

std::string ArcView::nodeName(std::size_t k) const {
  return "node " + std::to_string(k + 1);
}

// A null data set or an absent key succeeds with an empty value, which callers take as not given.
// Only a value of another type fails.
bool ArcView::textParameter(const char* key, std::string& value) {
  value.clear();
  if (dataSet == nullptr || !dataSet->exist(key) || dataSet->get<std::string>(key, value))
    return true;
  return fail(std::string("Parameter \"") + key + "\" must be a string.");
}

bool ArcView::readKind() {
  std::string word;
  if (!textParameter(dimacs::keys::PROBLEM_KIND, word))
    return false;
  if (word.empty())
    word = "sp";
  for (const KindInfo& k : KINDS)
    if (word == k.word) {
      kind = k.kind;
      kindWord = k.word;
      // Set together with the kind, since arcName and the cleaning of parallel arcs both go by it.
      undirected = kind == Kind::EDGE || kind == Kind::COL;
      return true;
    }
  return fail("Unknown problem kind \"" + word + "\" in \"" + dimacs::keys::PROBLEM_KIND +
              "\": give sp, max, min, asn, edge or col.");
}

// Collects the arc value properties the kind has, narrows them to the one named by the parameter
// if there is one, then checks the number left against what the format holds. names and found stay
// in step, so index i means the same property in both.
bool ArcView::chooseValues(const FormatNeeds& needs) {
  const KindInfo& info = infoOf(kind);
  std::vector<std::string> names;
  std::vector<const ovn::DoubleProperty*> found;
  for (const char* name : info.arcValues) {
    if (name == nullptr)
      continue;
    ovn::PropertyInterface* p = graph.findProperty(name);
    const auto* d = dynamic_cast<const ovn::DoubleProperty*>(p);
    // A property of the wrong type is refused for every kind, even sp, where a missing one is
    // accepted.
    if (p != nullptr && d == nullptr)
      return fail(std::string("Property \"") + name + "\" has value type " + p->getTypename() +
                  "; the export reads a double property of that name.");
    // A shortest-path graph from another import may have no weights at all.
    if (d == nullptr && kind != Kind::SP)
      return fail(std::string("No property \"") + name + "\" to write the values of " + info.file +
                  " from.");
    if (d != nullptr) {
      names.push_back(name);
      found.push_back(d);
    }
  }
  std::string chosen;
  if (!textParameter(keys::VALUE, chosen))
    return false;
  if (!chosen.empty()) {
    const auto at = std::find(names.begin(), names.end(), chosen);
    if (at == names.end())
      return fail(
          "\"" + chosen + "\" in \"" + keys::VALUE + "\" is no arc value of " + info.file +
          (names.empty() ? std::string(", whose arcs have none") : ": give " + quotedList(names)) +
          ".");
    // With dropValues set, a valid choice is let through and then has no effect, as the NONE case
    // below returns without storing it.
    if (needs.arcValues == ArcValues::NONE && !dropValues)
      return fail(std::string(needs.format) + " holds no arc value; \"" + keys::VALUE +
                  "\" chooses none there" +
                  (needs.weightedTwin ? std::string(": write ") + needs.weightedTwin : "") + ".");
    // The index is taken before names is replaced, because the assignment makes the iterator at
    // invalid.
    const std::size_t i = static_cast<std::size_t>(at - names.begin());
    names = {names[i]};
    found = {found[i]};
  }
  // Without arcs there is no value to lose.
  const bool anyArc = edgeCount > 0;
  switch (needs.arcValues) {
  case ArcValues::NONE:
    if (!found.empty() && !dropValues && anyArc)
      return fail(std::string("The arcs of ") + info.file + " have " + quotedList(names) +
                  " values, which " + needs.format + " cannot hold: " +
                  (needs.weightedTwin ? std::string("write ") + needs.weightedTwin + ", or " : "") +
                  "set \"" + keys::DROP_VALUES + "\" to write the arcs alone.");
    // Returns without touching values and valueNames, so nothing found here is passed on.
    return true;
  case ArcValues::ONE:
    if (found.size() > 1 && !dropValues && anyArc)
      return fail(std::string("The arcs of ") + info.file + " have " + quotedList(names) +
                  " values; " + needs.format + " holds one an arc: name the one to write with \"" +
                  keys::VALUE + "\".");
    // One or no property passes unchanged; an sp graph without weights thus ends with an empty
    // values list.
    if (found.size() > 1) {
      // Dropping the others still leaves one to choose: the last, the cost.
      names.erase(names.begin(), names.end() - 1);
      found.erase(found.begin(), found.end() - 1);
    }
    break;
  case ArcValues::ALL:
    break;
  }
  values = found;
  valueNames = names;
  return true;
}

// Looks for node data that the format has no room for: weights or supplies, the source and sink of
// a max-flow problem, the first side of an assignment, and labels. dropValues waives all of these
// but the labels.
bool ArcView::checkNodeValues(const FormatNeeds& needs, unsigned threads) {
  const KindInfo& info = infoOf(kind);
  const char* dropHint = "\"export::drop_values\"";
  if (info.nodeValue != nullptr) {
    const auto* p = dynamic_cast<const ovn::DoubleProperty*>(graph.findProperty(info.nodeValue));
    if (p != nullptr) {
      // Gives the first node whose value is not plain zero, or nodeCount if there is none, so a
      // graph with only zeros passes in any format.
      const std::size_t bad = firstWhere(nodeCount, threads, [&](std::size_t k) {
        return !isPositiveZero(p->getNodeValue(nodeAt(k)));
      });
      const bool holds = needs.nodeWeights && std::string(info.nodeValue) == "weights";
      if (bad < nodeCount && holds) {
        // Set only when some node has a value other than zero; otherwise nodeWeights is left as it
        // was.
        nodeWeights = p;
      } else if (bad < nodeCount && !dropValues) {
        return fail(nodeName(bad) + " has the " +
                    (std::string(info.nodeValue) == "weights" ? "weight " : "supply ") +
                    numberText(p->getNodeValue(nodeAt(bad))) + ", which " + needs.format +
                    " cannot hold; set " + dropHint + " to write the arcs alone.");
      }
    }
  }
  // The presence of either key is enough to refuse; the nodes they name are not read.
  if (kind == Kind::MAX && !dropValues && dataSet != nullptr &&
      (dataSet->exist(dimacs::keys::SOURCE_NODE) || dataSet->exist(dimacs::keys::SINK_NODE)))
    return fail(std::string("The max-flow file's source and sink (its n lines) have no place in ") +
                needs.format + "; set " + dropHint + " to write the arcs alone.");
  if (kind == Kind::ASN && !dropValues && dataSet != nullptr &&
      dataSet->exist(dimacs::keys::FIRST_SIDE)) {
    std::vector<bool> side;
    dataSet->get<std::vector<bool>>(dimacs::keys::FIRST_SIDE, side);
    // A side list that is empty or all false carries no information to lose, so it passes.
    if (std::find(side.begin(), side.end(), true) != side.end())
      return fail(std::string("The assignment file's first side (its n lines) has no place in ") +
                  needs.format + "; set " + dropHint + " to write the arcs alone.");
  }
  // Labels have a flag of their own: setting dropValues alone still refuses a labelled node.
  bool dropLabels = false;
  if (dataSet != nullptr && dataSet->exist(keys::DROP_LABELS) &&
      !dataSet->get<bool>(keys::DROP_LABELS, dropLabels))
    return fail(std::string("Parameter \"") + keys::DROP_LABELS + "\" must be a bool.");
  const auto* labels = dynamic_cast<const ovn::StringProperty*>(graph.findProperty("viewLabel"));
  if (labels != nullptr && !dropLabels) {
    const std::size_t bad = firstWhere(nodeCount, threads, [&](std::size_t k) {
      return !labels->getNodeValue(nodeAt(k)).empty();
    });
    // The message quotes at most the first 40 bytes of the label, to stay readable.
    if (bad < nodeCount)
      return fail(nodeName(bad) + " has the label \"" +
                  labels->getNodeValue(nodeAt(bad)).substr(0, 40) + "\", which " + needs.format +
                  " cannot hold; set \"" + keys::DROP_LABELS +
                  "\" to write the nodes without their labels.");
  }
  return true;
}

bool ArcView::open(const FormatNeeds& needs, unsigned threads) {
  // Read first, because chooseValues and checkNodeValues both depend on dropValues.
  if (dataSet != nullptr && dataSet->exist(keys::DROP_VALUES) &&
      !dataSet->get<bool>(keys::DROP_VALUES, dropValues))
    return fail(std::string("Parameter \"") + keys::DROP_VALUES + "\" must be a bool.");
  if (!readKind() || !textParameter(keys::SOURCE_FILE, sourceFile))
    return false;
  // The parameters read so far are checked before the elements are listed, so a wrong one fails
  // without that work.
  listElements(graph);
  return chooseValues(needs) && checkNodeValues(needs, threads);
}

} // namespace exportcommon
