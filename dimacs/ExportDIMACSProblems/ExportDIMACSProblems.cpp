// The export of the other DIMACS problem files: the kind and what it writes
// checked, the lines formatted, declaration and registration. The frame of a
// run, its block loop and the factory are the export driver's.

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include "ExportDIMACSProblems.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/Streams.h>

#include <dimacs/DimacsText.h>
#include <dimacs/ExportDriver.h>
#include <dimacs/NumberText.h>
#include <dimacs/OrderedBlocks.h>
#include <dimacs/ProblemKinds.h>

#include "CommentLines.h"
#include "ExportParameters.h"

namespace {

namespace keys = dimacs::keys;

// The kinds, their words, letters and properties: the reader's table.
using KindInfo = dimacs::ProblemKindInfo;
using Kind = dimacs::ProblemKind;

// Null for a word that names no kind; both callers test for it. Going through this one lookup
// keeps the extension offered and the kind exported in agreement on which words count.
const KindInfo* kindNamed(const std::string& word) {
  return dimacs::problemKindNamed(word);
}

// "a U V LOW CAP COST\n" at most.
constexpr std::size_t MAX_RECORD_LINE =
    2 + 2 * (dimacs::MAX_ID_CHARS + 1) + 3 * (dimacs::MAX_NUMBER_CHARS + 1) + 1;

using dimacs::isPositiveZero;
using dimacs::realText;

} // namespace

// One export: the kind and its values read, the graph's elements in order, the file written.
struct ExportDIMACSProblems::Run : dimacs::ExportRun {
  // Set by readKind and dereferenced without a test everywhere after it, so no other step may run
  // when readKind has failed.
  const KindInfo* kind = nullptr;
  // The first kind->arcValueCount entries are filled, in the order of the kind's table, which is
  // also the order of the fields on an arc line. The others stay null, and no kind may have more
  // than three.
  const ovn::DoubleProperty* arcValues[3] = {nullptr, nullptr, nullptr};
  // Null when the kind has no node property or the graph lacks it; outside asn files that means no
  // n lines at all.
  const ovn::DoubleProperty* nodeValues = nullptr;
  // These turn true for a max-flow file only, which lets write() test them without looking at the
  // kind. The two nodes below mean nothing while their flag is false.
  bool hasSource = false, hasSink = false;
  ovn::node source, sink;
  std::vector<bool> firstSide; // by node id
  std::vector<std::string> comments;

  using ExportRun::ExportRun;

  // Whether node n gets an n line among the node lines (max has its two in the head).
  bool hasNodeLine(ovn::node n) const {
    // The vector may be shorter than the highest node id: a node past its end is not on the first
    // side. With a size of 3, node 5 gets no line.
    if (kind->kind == Kind::ASN)
      return n.id < firstSide.size() && firstSide[n.id];
    return nodeValues != nullptr && !isPositiveZero(nodeValues->getNodeValue(n));
  }
  // Tells whether the nodes are gone through, not whether a line results: a first side holding
  // only false values still makes the pass. check() and write() must both ask this, or the total
  // would not match the elements visited.
  bool writesNodeLines() const {
    return kind->kind == Kind::ASN ? !firstSide.empty() : nodeValues != nullptr;
  }

  bool readParameters() override;
  bool check() override;
  bool write(std::ostream& os) override;

  bool readKind();
  bool readTerminal(const char* key, const char* role, bool& has, ovn::node& n);
  bool readValues();
  bool takeProperties();
};

// The order is fixed: the second and third steps read the kind that the first one sets, and the
// first failure ends the chain.
bool ExportDIMACSProblems::Run::readParameters() {
  return readKind() && readValues() && takeProperties();
}

bool ExportDIMACSProblems::Run::readKind() {
  std::string word;
  bool present = false;
  // A false return ends the run, whereas an absent key is told by present. Absence is an error
  // here because there is no default kind; for the other parameters it is accepted.
  if (!value(keys::PROBLEM_KIND, word, present, "a string"))
    return false;
  if (!present)
    return fail(std::string("No problem kind to write: set the data set value \"") +
                keys::PROBLEM_KIND + "\" to " + dimacs::problemKindChoices() + ".");
  kind = kindNamed(word);
  if (kind != nullptr)
    return true;
  std::string text = "Unknown problem kind \"" + word + "\" in \"" + keys::PROBLEM_KIND +
                     "\": give " + dimacs::problemKindChoices() + ".";
  // Still a failure, but the message points to the export that does write this kind.
  if (word == "sp")
    text += " A shortest-path graph is written by the export \"DIMACS (.gr .co)\".";
  return fail(text);
}

// Returns false only to stop the run. An absent key is a success that leaves has false and n
// untouched, and write() then leaves out that terminal line.
bool ExportDIMACSProblems::Run::readTerminal(const char* key, const char* role, bool& has,
                                             ovn::node& n) {
  unsigned long long id = 0;
  if (!value(key, id, has, "an unsigned long long (a node id)"))
    return false;
  if (!has)
    return true;
  // A plain cast would wrap a large id onto another node: with a 32-bit unsigned int, 4294967301
  // would become node 5. Such ids all become UINT_MAX instead and are left for the next test to
  // refuse, while the message still quotes the id as it was given.
  n = ovn::node(id < UINT_MAX ? static_cast<unsigned int>(id) : UINT_MAX);
  if (!n.isValid() || !graph.containsNode(n))
    return fail(std::string("The ") + role + " (\"" + key + "\") is node " + std::to_string(id) +
                ", which is not a node of the graph.");
  return true;
}

bool ExportDIMACSProblems::Run::readValues() {
  bool present = false;
  if (!value(exportcommon::COMMENTS_PARAMETER, comments, present, "a std::vector<std::string>"))
    return false;
  // Terminals are looked up for this kind alone, so values left in the data set from a max-flow
  // file do not affect an export of another kind.
  if (kind->kind == Kind::MAX) {
    if (!readTerminal(keys::SOURCE_NODE, "source", hasSource, source) ||
        !readTerminal(keys::SINK_NODE, "sink", hasSink, sink))
      return false;
    // The reader takes no file whose two terminal lines name one node.
    if (hasSource && hasSink && source == sink)
      return fail("The source and the sink are both node " + std::to_string(source.id) +
                  "; a max-flow file names two distinct nodes.");
  }
  if (kind->kind == Kind::ASN) {
    // Absence is not an error: the vector stays empty, writesNodeLines() is false and the file
    // gets no n lines.
    if (!value(keys::FIRST_SIDE, firstSide, present, "a std::vector<bool> (by node id)"))
      return false;
  }
  return true;
}

// A missing arc property fails the export, since each arc line needs its value, but a missing node
// property is accepted. One of the wrong type fails in both cases.
bool ExportDIMACSProblems::Run::takeProperties() {
  for (std::size_t i = 0; i < kind->arcValueCount; ++i) {
    const char* name = kind->arcValues[i].property;
    ovn::PropertyInterface* found = graph.findProperty(name);
    // The cast gives null both for a missing property and for one of another type; found tells the
    // two apart for the messages below.
    arcValues[i] = dynamic_cast<const ovn::DoubleProperty*>(found);
    if (found == nullptr)
      return fail(std::string("No property \"") + name + "\" to write the arcs of " + kind->file +
                  " from: the export needs a double property of that name.");
    if (arcValues[i] == nullptr)
      return fail(std::string("Property \"") + name + "\" has value type " + found->getTypename() +
                  "; the export writes a double property of that name.");
  }
  // Without its node property a file has no n lines: every value is 0.
  if (kind->nodeValue.property != nullptr) {
    ovn::PropertyInterface* found = graph.findProperty(kind->nodeValue.property);
    nodeValues = dynamic_cast<const ovn::DoubleProperty*>(found);
    if (found != nullptr && nodeValues == nullptr)
      return fail(std::string("Property \"") + kind->nodeValue.property + "\" has value type " +
                  found->getTypename() + "; the export writes a double property of that name.");
  }
  return true;
}

// The reader of these files takes decimal numbers only: an infinity or a NaN
// would make a file it refuses.
bool ExportDIMACSProblems::Run::check() {
  const auto finite = [](double v) { return std::isfinite(v); };
  // The search yields edgeCount when every value is finite, otherwise the position of the first
  // bad edge. Arcs are written in that same order, so position 0 is reported as arc 1 of the file.
  for (std::size_t i = 0; i < kind->arcValueCount; ++i) {
    const ovn::DoubleProperty& values = *arcValues[i];
    const std::size_t bad = dimacs::firstInParallel(
        edgeCount, threads, [&](std::size_t k) { return !finite(values.getEdgeValue(edgeAt(k))); });
    if (bad < edgeCount)
      return fail(std::string("The \"") + kind->arcValues[i].property + "\" of edge " +
                  std::to_string(edgeAt(bad).id) + " (arc " + std::to_string(bad + 1) +
                  " of the file) is " + realText(values.getEdgeValue(edgeAt(bad))) + "; " +
                  kind->file + " holds finite numbers only.");
  }
  // Runs before anything is written, as for the arcs, so a bad node value leaves the stream
  // untouched.
  if (nodeValues != nullptr) {
    const std::size_t bad = dimacs::firstInParallel(nodeCount, threads, [&](std::size_t k) {
      return !finite(nodeValues->getNodeValue(nodeAt(k)));
    });
    if (bad < nodeCount)
      return fail(std::string("The \"") + kind->nodeValue.property + "\" of " + nodeName(bad) +
                  " is " + realText(nodeValues->getNodeValue(nodeAt(bad))) + "; " + kind->file +
                  " holds finite numbers only.");
  }
  // Counts elements visited, not lines written: 5 nodes and 7 edges give 12 even if only two nodes
  // get an n line. The cast comes first so that the sum is made in 64 bits.
  total = std::uint64_t(edgeCount) + (writesNodeLines() ? nodeCount : 0);
  return true;
}

// Head, node lines and arcs go out in that order, each stage only if the one before succeeded. It
// relies on check() having passed and does not test the values again.
bool ExportDIMACSProblems::Run::write(std::ostream& os) {
  const std::string comment = dimacs::problemComment(*kind);
  std::string head = exportcommon::commentText(comments, comment) + comment;
  // This line declares edgeCount arcs, so the arc loop below must write one line for every edge
  // and skip none.
  head += dimacs::problemLine(*kind, nodeCount, edgeCount);
  if (hasSource)
    head += dimacs::terminalLine(dimacsId(source), true);
  if (hasSink)
    head += dimacs::terminalLine(dimacsId(sink), false);

  // The arcs are counted as they are handed over, so that a failure says
  // where it stopped.
  std::size_t arcsDone = 0;
  bool inArcs = false;
  // Moved on before each stage starts, so that a failure names the stage it happened in; once the
  // arcs begin, their count is reported instead.
  const char* before = "in its first lines";
  bool ok = headOut(os, head);
  if (ok && writesNodeLines()) {
    before = "in the node lines";
    // An n line of an assignment file holds only the node id, and nodeValues may be null there.
    const bool withValue = kind->kind != Kind::ASN;
    ok = inBlocks(
        nodeCount,
        [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
          // Room for the longest possible line per element is taken up front, because the
          // formatting calls get only a pointer and cannot see where the buffer ends. A longer
          // record needs a larger MAX_RECORD_LINE.
          char* p = text.room((end - begin) * MAX_RECORD_LINE);
          for (std::size_t k = begin; k < end; ++k) {
            const ovn::node n = nodeAt(k);
            if (!hasNodeLine(n))
              continue;
            // The id comes from the node's position, not from the lines written so far: if only
            // the third node has a value, its line starts with "n 3". Arc lines refer to nodes by
            // the same numbering.
            p = dimacs::recordStart(p, 'n', static_cast<std::uint32_t>(k + 1));
            if (withValue) {
              p = dimacs::realField(p, nodeValues->getNodeValue(n));
            }
            p = dimacs::recordEnd(p);
          }
          text.setEnd(p);
        },
        [&](const dimacs::Text& text, std::size_t lines) { return lineOut(os, text, lines); });
  }

  // Stays false when the head or the node lines failed, so the message below uses the text in
  // before.
  inArcs = ok;
  ok = ok && inBlocks(
                 edgeCount,
                 [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
                   // This callback fills only its own block's text; writing to the stream and
                   // counting are left to the second one.
                   char* p = text.room((end - begin) * MAX_RECORD_LINE);
                   for (std::size_t k = begin; k < end; ++k) {
                     const ovn::edge e = edgeAt(k);
                     // Source comes first and target second for undirected kinds too, so an edge
                     // is written in the direction the graph stores.
                     p = dimacs::recordStart(p, kind->arcLetter, dimacsId(graph.source(e)));
                     p = dimacs::idField(p, dimacsId(graph.target(e)));
                     // Runs zero times for a kind without arc values, whose line then ends after
                     // the two ids.
                     for (std::size_t i = 0; i < kind->arcValueCount; ++i) {
                       p = dimacs::realField(p, arcValues[i]->getEdgeValue(e));
                     }
                     p = dimacs::recordEnd(p);
                   }
                   text.setEnd(p);
                 },
                 [&](const dimacs::Text& text, std::size_t lines) {
                   // A block is counted only once the stream has taken it, so a failure reports
                   // the arcs handed over before it.
                   if (!lineOut(os, text, lines))
                     return false;
                   arcsDone += lines;
                   return true;
                 });
  // A stream may buffer what it is given and fail only when flushed; without this, such a loss
  // would be returned as success.
  if (ok)
    ok = !os.flush().fail();
  if (!ok)
    return streamFailed("problem file",
                        inArcs ? after(arcsDone, edgeCount, kind->undirected() ? " edges" : " arcs")
                               : std::string(before));
  return true;
}

// The key and type of each declaration must match what Run asks value() for: the terminals, for
// instance, are unsigned long long here and in readTerminal.
ExportDIMACSProblems::ExportDIMACSProblems(const ovn::PluginContext* context)
    : ovn::ExportModule(context) {
  addInParameter<std::string>(keys::PROBLEM_KIND,
                              "The kind of file to write: max, min, asn, edge or col (the "
                              "import leaves the kind it read).",
                              "", true);
  addInParameter<unsigned long long>(keys::SOURCE_NODE,
                                     "Of a max-flow file, the node id of the source; no "
                                     "source line when absent.",
                                     "", false);
  addInParameter<unsigned long long>(keys::SINK_NODE,
                                     "Of a max-flow file, the node id of the sink; no sink "
                                     "line when absent.",
                                     "", false);
  addInParameter<std::vector<bool>>(keys::FIRST_SIDE,
                                    "Of an assignment file, by node id, the nodes of the "
                                    "first side, each written as an n line.",
                                    "", false);
  exportcommon::declareComments(*this, "file");
  exportcommon::declareThreads(*this);
}

// Copes with a missing data set and with an absent or unknown kind by giving an empty extension;
// reporting the bad kind is left to the export itself.
std::string ExportDIMACSProblems::fileExtension() const {
  std::string word;
  const KindInfo* k = nullptr;
  if (dataSet != nullptr && dataSet->get<std::string>(keys::PROBLEM_KIND, word))
    k = kindNamed(word);
  return k != nullptr ? k->extension : "";
}

bool ExportDIMACSProblems::exportGraph(std::ostream& os) {
  return dimacs::runExport<Run>("ExportDIMACSProblems", graph, pluginProgress, dataSet, os);
}

// Registers the plug-in when the library is loaded; it stays registered until the process ends.
static dimacs::ExportFactory<ExportDIMACSProblems> ExportDIMACSProblemsFactoryInitializer;
