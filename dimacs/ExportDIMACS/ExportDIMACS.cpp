// The DIMACS shortest-path export plug-in: the checks of what a DIMACS file
// can say, the formatting of the two files, declaration and registration. The
// frame of a run, its block loop and the factory are the export driver's.

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include "ExportDIMACS.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <orvane/DoubleProperty.h>
#include <orvane/LayoutProperty.h>
#include <orvane/Streams.h>
#include <orvane/StringProperty.h>

#include <dimacs/ByteSink.h>
#include <dimacs/Compression.h>
#include <dimacs/DimacsText.h>
#include <dimacs/ExactCoordinates.h>
#include <dimacs/ExportDriver.h>
#include <dimacs/NumberText.h>
#include <dimacs/OrderedBlocks.h>

#include "CommentLines.h"
#include "ExportParameters.h"

namespace {

const char COORDINATES[] = "file::coordinates";
const char COMPRESSION[] = "file::coordinates_compression";
const char COORDINATES_NAME[] = "export::coordinates_name";
const char WARNINGS[] = "export::warnings";
const char PLACED[] = "export::placed";
const char DROP_LABELS[] = "export::drop_labels";
const char DROP_Z[] = "export::drop_z";
const char EXACT[] = "export::exact_coordinates";
const char ROUNDED[] = "export::rounded_coordinates";
const char* const COMMENTS = exportcommon::COMMENTS_PARAMETER;
const char COORDINATE_COMMENTS[] = "export::coordinate_comments";

using dimacs::COORDINATE_COMMENT;
using dimacs::GRAPH_COMMENT;

// "a S T W\n" and "v I X Y\n" at most; a node line adds its label.
constexpr std::size_t MAX_RECORD_LINE =
    2 + 2 * dimacs::MAX_ID_CHARS + 2 + dimacs::MAX_NUMBER_CHARS + dimacs::MAX_NUMBER_CHARS + 1;

// What a label cannot hold: the reader splits a line at blanks, and a line
// ends at a line feed. A tab or a carriage return is part of the token (the
// reader leaves a carriage return before the line feed in the last token).
bool labelFits(const std::string& label) {
  return label.find_first_of(" \n") == std::string::npos;
}

// A label as a message shows it: the characters that broke it visible, a long one cut.
std::string shown(const std::string& label) {
  constexpr std::size_t MAX_SHOWN = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < label.size() && i < MAX_SHOWN; ++i) {
    const char c = label[i];
    if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  out += label.size() > MAX_SHOWN ? "\"..." : "\"";
  return out;
}

using dimacs::isPositiveZero;
using dimacs::realText;
using dimacs::sameBits;

// Closes the descriptor however the writing ends.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
  // The close's own failure (a full disk on a network file system) counts.
  bool close() {
    const int r = ::close(fd);
    fd = -1;
    return r == 0;
  }
};

} // namespace

// One export: the parameters read, the graph's elements in order, the files written.
struct ExportDIMACS::Run : dimacs::ExportRun {
  const ovn::DoubleProperty* weights = nullptr;
  const ovn::StringProperty* labels = nullptr;
  const ovn::LayoutProperty* layout = nullptr;

  std::string coordinates;
  // The coordinate file as messages name it: the file a caller writes
  // through a temporary one is named as the caller knows it.
  std::string coordinatesName;
  dimacs::Compression compression = dimacs::Compression::NONE;
  bool hasPlacedMarks = false;
  std::vector<bool> placedMarks;
  bool dropLabels = false, dropZ = false;
  dimacs::SharedExactCoordinates exact;
  unsigned long long roundedOnImport = 0;
  std::vector<std::string> comments, coordinateComments;

  std::atomic<unsigned long long> droppedLabels{0}, droppedZ{0}, placedCount{0};
  // What the export warns of, each text without the stream's "Warning: ":
  // added by the coordinate file's writer alone, read once it has ended.
  std::vector<std::string> warnings;
  // The two files are written at once; either stops when the other failed.
  std::atomic<bool> abandon{false};
  bool graphReported = false; // the graph file failed of itself, and said why
  // The coordinate file, opened before the first byte of either file.
  Descriptor file;

  using ExportRun::ExportRun;

  double nodeWeight(ovn::node n) const { return weights ? weights->getNodeValue(n) : 0.0; }
  const std::string* label(ovn::node n) const {
    if (labels == nullptr)
      return nullptr;
    const std::string& text = labels->getNodeValue(n);
    return text.empty() ? nullptr : &text;
  }
  bool placed(ovn::node n) const {
    if (hasPlacedMarks)
      return n.id < placedMarks.size() && placedMarks[n.id];
    const ovn::Coord& c = layout->getNodeValue(n);
    const ovn::Coord& d = layout->getNodeDefaultValue();
    return !sameBits(c[0], d[0]) || !sameBits(c[1], d[1]) || !sameBits(c[2], d[2]);
  }

  bool readParameters() override;
  bool check() override;
  bool write(std::ostream& os) override;
  void stored(bool ok) override;

  bool readValues();
  bool takeProperties();
  bool writeGraph(std::ostream& os);
  bool openCoordinates();
  // The reason it failed, or nothing; it reports nothing itself.
  std::string writeCoordinates();
};

bool ExportDIMACS::Run::readParameters() {
  return readValues() && takeProperties();
}

bool ExportDIMACS::Run::readValues() {
  std::string compressionText;
  if (!parameter(COORDINATES, coordinates, "string") ||
      !parameter(COORDINATES_NAME, coordinatesName, "string") ||
      !parameter(COMPRESSION, compressionText, "string") ||
      !parameter(DROP_LABELS, dropLabels, "bool") || !parameter(DROP_Z, dropZ, "bool") ||
      !parameter(PLACED, placedMarks, "std::vector<bool> (by node id)") ||
      !parameter(EXACT, exact, "dimacs::SharedExactCoordinates") ||
      !parameter(ROUNDED, roundedOnImport, "unsigned long long") ||
      !parameter(COMMENTS, comments, "std::vector<std::string>") ||
      !parameter(COORDINATE_COMMENTS, coordinateComments, "std::vector<std::string>"))
    return false;
  hasPlacedMarks = dataSet != nullptr && dataSet->exist(PLACED);
  if (coordinatesName.empty())
    coordinatesName = coordinates;
  if (compressionText.empty()) {
    compression = dimacs::compressionForName(coordinatesName);
    return true;
  }
  if (dimacs::compressionNamed(compressionText, compression))
    return true;
  for (char& c : compressionText)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return fail("Unknown compression \"" + compressionText + "\" in \"" + COMPRESSION + "\": give " +
              dimacs::compressionNames() + ".");
}

bool ExportDIMACS::Run::takeProperties() {
  struct Wanted {
    const char* name;
    const char* typeName;
    bool needed;
  };
  ovn::PropertyInterface* found[3] = {graph.findProperty("weights"),
                                      graph.findProperty("viewLabel"),
                                      graph.findProperty("viewLayout")};
  weights = dynamic_cast<const ovn::DoubleProperty*>(found[0]);
  labels = dynamic_cast<const ovn::StringProperty*>(found[1]);
  layout = dynamic_cast<const ovn::LayoutProperty*>(found[2]);
  const Wanted wanted[3] = {{"weights", "double", true},
                            {"viewLabel", "string", true},
                            {"viewLayout", "layout", !coordinates.empty()}};
  const bool fits[3] = {weights != nullptr, labels != nullptr, layout != nullptr};
  for (int i = 0; i < 3; ++i) {
    if (found[i] != nullptr && !fits[i] && wanted[i].needed)
      return fail(std::string("Property \"") + wanted[i].name + "\" has value type " +
                  found[i]->getTypename() + "; the export writes a " + wanted[i].typeName +
                  " property of that name.");
  }
  if (!coordinates.empty() && layout == nullptr)
    return fail(std::string("No property \"viewLayout\" to write the coordinate file ") +
                coordinatesName + " from.");
  return true;
}

bool ExportDIMACS::Run::check() {
  if (labels != nullptr && !dropLabels) {
    const std::size_t bad = dimacs::firstInParallel(nodeCount, threads, [&](std::size_t k) {
      const std::string* text = label(nodeAt(k));
      return text != nullptr && !labelFits(*text);
    });
    if (bad < nodeCount)
      return fail("The label " + shown(*label(nodeAt(bad))) + " of " + nodeName(bad) +
                  " holds a blank or a line feed, which a DIMACS label cannot; set \"" +
                  DROP_LABELS + "\" to write such nodes without their label.");
  }
  if (!coordinates.empty() && layout != nullptr && !dropZ) {
    const std::size_t bad = dimacs::firstInParallel(nodeCount, threads, [&](std::size_t k) {
      const ovn::node n = nodeAt(k);
      return placed(n) && !isPositiveZero(layout->getNodeValue(n)[2]);
    });
    if (bad < nodeCount)
      return fail(nodeName(bad) + " is at z = " +
                  realText(static_cast<double>(layout->getNodeValue(nodeAt(bad))[2])) +
                  "; a DIMACS coordinate line holds x and y only. Set \"" + DROP_Z +
                  "\" to write x and y alone.");
  }
  // The coordinate file is opened first: when it cannot be, nothing is written.
  if (!coordinates.empty() && !openCoordinates())
    return false;
  total = std::uint64_t(edgeCount) + nodeCount + (coordinates.empty() ? 0 : nodeCount);
  return true;
}

bool ExportDIMACS::Run::writeGraph(std::ostream& os) {
  std::string head = exportcommon::commentText(comments, GRAPH_COMMENT) + GRAPH_COMMENT;
  head += dimacs::shortestPathProblemLine(nodeCount, edgeCount);
  std::uint64_t arcsWritten = 0;
  bool ok = headOut(os, head) &&
            inBlocks(
                edgeCount,
                [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
                  char* p = text.room((end - begin) * MAX_RECORD_LINE);
                  for (std::size_t k = begin; k < end; ++k) {
                    const ovn::edge e = edgeAt(k);
                    p = dimacs::recordStart(p, 'a', dimacsId(graph.source(e)));
                    p = dimacs::idField(p, dimacsId(graph.target(e)));
                    p = dimacs::realField(p, weights ? weights->getEdgeValue(e) : 0.0);
                    p = dimacs::recordEnd(p);
                  }
                  text.setEnd(p);
                },
                [&](const dimacs::Text& text, std::size_t lines) {
                  if (abandon || !lineOut(os, text, lines))
                    return false;
                  arcsWritten += lines;
                  return true;
                });
  // Node lines for the weights and labels a node without one would not read back as.
  ok = ok && inBlocks(
                 nodeCount,
                 [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
                   unsigned long long dropped = 0;
                   for (std::size_t k = begin; k < end; ++k) {
                     const ovn::node n = nodeAt(k);
                     const double w = nodeWeight(n);
                     const std::string* l = label(n);
                     if (l != nullptr && !labelFits(*l)) {
                       ++dropped;
                       l = nullptr;
                     }
                     if (l == nullptr && isPositiveZero(w))
                       continue;
                     char* p = text.room(MAX_RECORD_LINE + (l ? l->size() : 0));
                     p = dimacs::recordStart(p, 'n', static_cast<std::uint32_t>(k + 1));
                     p = dimacs::realField(p, w);
                     if (l != nullptr) {
                       *p++ = ' ';
                       p = std::copy(l->begin(), l->end(), p);
                     }
                     p = dimacs::recordEnd(p);
                     text.setEnd(p);
                   }
                   droppedLabels += dropped;
                 },
                 [&](const dimacs::Text& text, std::size_t lines) {
                   return !abandon && lineOut(os, text, lines);
                 });
  if (ok)
    ok = !os.flush().fail();
  if (!ok && abandon && !os.fail())
    return false; // the coordinate file failed: its reason is the one to give
  if (!ok) {
    graphReported = true;
    return streamFailed("graph file", arcsWritten < edgeCount
                                          ? after(arcsWritten, edgeCount, " arcs")
                                          : std::string("in the node lines"));
  }
  return true;
}

bool ExportDIMACS::Run::openCoordinates() {
  file.fd = ::open(coordinates.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file.fd < 0)
    return fail("Cannot write the coordinate file " + coordinatesName + ": " +
                std::strerror(errno) + ".");
  return true;
}

std::string ExportDIMACS::Run::writeCoordinates() {
  dimacs::ByteSink sink;
  sink.open(file.fd, compression, threads, coordinatesName);
  // The host syncs the file before it renames it: the disk may start on it now.
  sink.writeBackAsWritten();
  std::string head =
      exportcommon::commentText(coordinateComments, COORDINATE_COMMENT) + COORDINATE_COMMENT;
  head += dimacs::coordinateProblemLine(nodeCount);
  bool ok = sink.write(head.data(), head.size());
  ok = ok &&
       inBlocks(
           nodeCount,
           [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
             char* p = text.room((end - begin) * MAX_RECORD_LINE);
             unsigned long long written = 0, dropped = 0;
             for (std::size_t k = begin; k < end; ++k) {
               const ovn::node n = nodeAt(k);
               if (!placed(n))
                 continue;
               const ovn::Coord& c = layout->getNodeValue(n);
               ++written;
               dropped += !isPositiveZero(c[2]);
               p = dimacs::recordStart(p, 'v', static_cast<std::uint32_t>(k + 1));
               // The file's own values, unless the node was moved since.
               if (exact && n.id < exact->size() && static_cast<float>(exact->x(n.id)) == c[0] &&
                   static_cast<float>(exact->y(n.id)) == c[1]) {
                 p = dimacs::realField(p, exact->x(n.id));
                 p = dimacs::realField(p, exact->y(n.id));
               } else {
                 p = dimacs::coordinateField(p, c[0]);
                 p = dimacs::coordinateField(p, c[1]);
               }
               p = dimacs::recordEnd(p);
             }
             text.setEnd(p);
             placedCount += written;
             droppedZ += dropped;
           },
           [&](const dimacs::Text& text, std::size_t lines) {
             if (abandon || !sink.write(text.data(), text.size()))
               return false;
             doneBeside += lines;
             return true;
           });
  ok = sink.finish() && ok;
  if (ok && file.close()) {
    if (!exact && roundedOnImport > 0) {
      warnings.push_back(
          std::to_string(roundedOnImport) +
          (roundedOnImport == 1 ? " coordinate line was" : " coordinate lines were") +
          " rounded to single precision on import; " + coordinatesName +
          " holds the rounded values");
      ovn::warning() << "Warning: " << warnings.back() << std::endl;
    }
    return std::string();
  }
  if (!sink.failed() && abandon)
    return "the graph file failed";
  return "Writing the coordinate file " + coordinatesName +
         " failed: " + (sink.failed() ? sink.error() : std::strerror(errno)) + ".";
}

bool ExportDIMACS::Run::write(std::ostream& os) {
  if (coordinates.empty())
    return writeGraph(os);
  // The coordinate file on a thread of its own, beside the graph file: two
  // writers fill the page cache faster than one.
  std::string coordinateError;
  const auto coordinateFile = [&] {
    try {
      coordinateError = writeCoordinates();
    } catch (const std::bad_alloc&) {
      coordinateError = "Not enough memory to write the coordinate file " + coordinatesName + ".";
    } catch (const std::exception& e) {
      coordinateError = "Writing the coordinate file " + coordinatesName + " failed: " + e.what();
    }
    if (!coordinateError.empty())
      abandon = true;
  };
  std::future<void> beside;
  try {
    beside = std::async(std::launch::async, coordinateFile);
  } catch (const std::system_error&) {
  }
  bool graphOk;
  try {
    graphOk = writeGraph(os);
  } catch (...) {
    abandon = true;
    if (beside.valid())
      beside.wait();
    throw;
  }
  if (!graphOk)
    abandon = true;
  if (beside.valid()) {
    while (beside.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
      reportProgress();
    beside.get();
  } else if (graphOk) {
    coordinateFile();
  }
  if (!graphOk || !coordinateError.empty()) {
    // A cut coordinate file must not pass for a whole one.
    struct stat st;
    if (::stat(coordinates.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(coordinates.c_str());
  }
  if (!coordinateError.empty() && !graphReported)
    return fail(coordinateError);
  return graphOk;
}

ExportDIMACS::ExportDIMACS(const ovn::PluginContext* context) : ovn::ExportModule(context) {
  addInParameter<std::string>(COORDINATES,
                              "The coordinate file (.co) to write beside the graph file; none "
                              "when empty. A name ending in .gz, .zst, .xz or .bz2 compresses it.",
                              "", false);
  addInParameter<std::string>(COMPRESSION,
                              "The coordinate file's compression: none, gzip, zstd, xz or bzip2; "
                              "when empty, the one its name asks for.",
                              "", false);
  addInParameter<std::string>(COORDINATES_NAME,
                              "The coordinate file as messages name it (when it is written "
                              "through a temporary file, the file it replaces); when empty, "
                              "the path. Without a compression, its ending chooses one.",
                              "", false);
  addInParameter<std::vector<bool>>(PLACED,
                                    "By node id, the nodes that have a position (the import "
                                    "leaves one as dimacs::placed_nodes); when absent, a node "
                                    "has one when it differs from the layout's default.",
                                    "", false);
  addInParameter<bool>(DROP_LABELS,
                       "Write the nodes whose label a DIMACS line cannot hold (a blank or a "
                       "line feed in it) without their label, instead of failing.",
                       "false", false);
  addInParameter<bool>(DROP_Z, "Write x and y of the nodes whose z is not 0, instead of failing.",
                       "false", false);
  addInParameter<dimacs::SharedExactCoordinates>(
      EXACT,
      "The coordinates as the import read them (its dimacs::exact_coordinates): written "
      "for every node the layout still holds there, instead of the layout's rounded value.",
      "", false);
  addInParameter<unsigned long long>(
      ROUNDED,
      "Coordinate lines the import rounded (its dimacs::rounded_coordinates): without "
      "the exact coordinates, a warning says the file holds rounded values.",
      "0", false);
  exportcommon::declareComments(*this, "graph file");
  addInParameter<std::vector<std::string>>(
      COORDINATE_COMMENTS, "Comment lines to write before the coordinate file's own header.", "",
      false);
  exportcommon::declareThreads(*this);
}

void ExportDIMACS::Run::stored(bool ok) {
  if (dataSet == nullptr)
    return;
  if (ok) {
    dataSet->set<unsigned long long>("export::dropped_labels", droppedLabels.load());
    dataSet->set<unsigned long long>("export::dropped_z", droppedZ.load());
    dataSet->set<unsigned long long>("export::placed_count", placedCount.load());
  }
  dataSet->set<std::vector<std::string>>(WARNINGS, warnings);
}

bool ExportDIMACS::exportGraph(std::ostream& os) {
  return dimacs::runExport<Run>("ExportDIMACS", graph, pluginProgress, dataSet, os);
}

// Registers the plug-in when the library is loaded; it stays registered until the process ends.
static dimacs::ExportFactory<ExportDIMACS> ExportDIMACSFactoryInitializer;
