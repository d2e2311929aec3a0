// The DIMACS shortest-path import plug-in: line reader, import driver,
// declaration and registration.

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include "ImportDIMACS.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <orvane/Streams.h>

#include <dimacs/ByteSource.h>
#include <dimacs/ImportDriver.h>
#include <dimacs/ImportSizing.h>
#include <dimacs/Reader.h>
#include <dimacs/Threads.h>
#include <dimacs/ThreadsParameter.h>

#include "CoordinatesBeside.h"
#include "ParallelImport.h"

namespace {

// Whether the coordinate file can be read beside the graph file: a regular
// file (a stream may be the graph file's own, or wait for it), on several threads.
bool besideFits(const std::string& path, unsigned requestedThreads) {
  struct stat st;
  return path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         dimacs::chooseThreads(requestedThreads) > 1;
}

// Decompressing threads for the graph and the coordinate file read at once.
// Two files that decompress on threads share the cores by their sizes: each
// on all of them made both slower, and xz's decoder holds a block a thread.
std::pair<unsigned, unsigned> decodeShares(const std::string& graphFile,
                                           const std::string& coordFile,
                                           unsigned requestedThreads) {
  const unsigned threads = dimacs::chooseThreads(requestedThreads);
  const auto onThreads = [](const std::string& path) {
    return dimacs::compressionFormat(dimacs::compressionOfFile(path)).readsOnThreads;
  };
  struct stat g, c;
  if (threads < 2 || ::stat(graphFile.c_str(), &g) != 0 || ::stat(coordFile.c_str(), &c) != 0 ||
      !onThreads(graphFile) || !onThreads(coordFile))
    return {threads, threads};
  // Each gets its share rounded up: one that ends first then leaves the
  // other no core idle on a small machine.
  const double part = static_cast<double>(g.st_size) /
                      (static_cast<double>(g.st_size) + static_cast<double>(c.st_size) + 1.0);
  const auto share = [threads](double p) {
    return std::clamp(static_cast<unsigned>(std::ceil(threads * p)), 1u, threads);
  };
  return {share(part), share(1.0 - part)};
}

// Read when present, though not declared: the import declares the two files
// alone. True keeps the files' own coordinates beside the layout (8 bytes a
// node, 16 once one is not a 32-bit integer).
const char EXACT_PARAMETER[] = "file::exact_coordinates";

const char PARAM_HELP[] = DIMACS_FILE_PARAMETER_HELP("(.gr/.co)");
static_assert(sizeof(PARAM_HELP) - 1 == 558, "the parameter help text is 558 characters");

// Fills table with the n handles from first on, on a thread of its own when
// one starts; the table has the room already, so nothing can fail there.
std::future<void> fillTable(std::vector<ovn::node>& table, ovn::node first, unsigned int n) {
  const auto fill = [&table, first, n] {
    table.resize(n);
    for (unsigned int k = 0; k < n; ++k)
      table[k] = ovn::node(first.id + k);
  };
  try {
    return std::async(std::launch::async, fill);
  } catch (const std::system_error&) {
    fill();
    return std::future<void>();
  }
}

} // namespace

// Writes the reader's records into the graph and its three properties, and
// node lines, placed marks and warnings through the import's writer.
struct ImportDIMACS::GraphSink {
  ImportDIMACS& import;
  // When set, the node table is filled there, beside the reading, which then
  // must not read the table until the fill has ended.
  std::future<void>* tableFill = nullptr;
  // The coordinate file read meanwhile, which waits for the nodes.
  dimacsimport::CoordinatesBeside* beside = nullptr;

  void problem(std::uint32_t count, std::int64_t arcsDeclared) {
    // Sizing nodes first: when it fails the graph has not been touched.
    if (tableFill == nullptr) {
      import.nodes.resize(count);
      import.graph->createNodes(count, import.nodes);
      import.firstNode = count == 0 ? 0 : import.nodes.front().id;
    } else {
      // An earlier problem line's fill (one of no nodes lets another come) ends first.
      if (tableFill->valid())
        tableFill->get();
      import.nodes.reserve(count);
      ovn::largememory::adviseHugePages(import.nodes.data(), sizeof(ovn::node) * count);
      const ovn::node first = import.graph->addNodes(count);
      import.firstNode = first.id;
      *tableFill = fillTable(import.nodes, first, count);
    }
    import.report.declaredNodes = count;
    import.report.declaredArcs = arcsDeclared;
    // The arc count is a hint: reserve only what the file can hold.
    const std::uint64_t wanted = arcsDeclared < 0 ? 0 : static_cast<std::uint64_t>(arcsDeclared);
    import.graph->reserveEdgeSlots(
        static_cast<unsigned int>(std::min<std::uint64_t>(wanted, import.edgeReserveLimit)));
    if (beside != nullptr && count > 0)
      beside->nodesReady(true, count, import.graph->nodeCount());
  }
  void arc(std::uint32_t source, std::uint32_t target, bool hasWeight, double weight) {
    const ovn::edge e = import.graph->createEdge(import.nodes[source], import.nodes[target]);
    if (hasWeight)
      import.weights->setEdgeValue(e, weight);
  }
  void node(std::uint32_t index, double weight, bool hasLabel, std::string_view label) {
    import.writer.nodeLine(import.nodes[index], weight, hasLabel, label);
  }
  void coordinate(std::uint32_t index, double x, double y) {
    const ovn::node n = import.nodes[index];
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    import.layout->setNodeValue(n, ovn::Coord(fx, fy, 0.0f));
    import.writer.markPlaced(n.id);
    if (dimacs::ExactCoordinates::roundedAsFloats(x, fx, y, fy))
      ++import.rounded;
    if (import.exact)
      import.exact->put(n.id, x, y);
  }
  void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    import.writer.unknownField(token, line, lineNumber);
    import.writer.flushWarnings();
  }
};

ImportDIMACS::ImportDIMACS(const ovn::PluginContext* context)
    : ovn::ImportModule(context), firstNode(0), weights(nullptr), labels(nullptr), layout(nullptr),
      edgeReserveLimit(dimacs::STREAM_EDGE_RESERVE) {
  addInParameter<std::string>("file::filename", PARAM_HELP, "", true);
  addInParameter<std::string>("file::coordinates", PARAM_HELP, "", true);
  addInParameter<unsigned int>(dimacs::keys::IMPORT_THREADS, dimacs::IMPORT_THREADS_HELP, "0",
                               false);
}

ImportDIMACS::~ImportDIMACS() {}

// The line is taken by value: that is the framework's signature of treatLine.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bool ImportDIMACS::treatLine(std::string str, bool coord) {
  takeGraphState(lineState, coord);
  GraphSink sink{*this};
  dimacs::Rejection rejection;
  return dimacs::parseLine(str, lineState, sink, rejection);
}

void ImportDIMACS::takeGraphState(dimacs::State& state, bool coord) const {
  // The graph decides: it may have gained or lost nodes since the last line.
  state.coordinates = coord;
  state.graphHasNodes = graph->nodeCount() != 0;
  state.idLimit = static_cast<std::uint32_t>(nodes.size());
}

bool ImportDIMACS::obtainProperties(std::string& errorText) {
  struct Wanted {
    const char* name;
    const char* typeName;
    bool (*fits)(ovn::PropertyInterface*);
  };
  const Wanted wanted[] = {
      {"viewLabel", "string",
       [](ovn::PropertyInterface* p) { return dynamic_cast<ovn::StringProperty*>(p) != nullptr; }},
      {"weights", "double",
       [](ovn::PropertyInterface* p) { return dynamic_cast<ovn::DoubleProperty*>(p) != nullptr; }},
      {"viewLayout", "layout",
       [](ovn::PropertyInterface* p) { return dynamic_cast<ovn::LayoutProperty*>(p) != nullptr; }},
  };
  // All three are checked before any is created, so a refusal leaves the graph as it was.
  for (const Wanted& w : wanted) {
    if (!graph->hasProperty(w.name))
      continue;
    ovn::PropertyInterface* existing = graph->findProperty(w.name);
    if (existing != nullptr && !w.fits(existing)) {
      errorText = std::string("Property \"") + w.name + "\" exists with value type " +
                  existing->getTypename() + "; the import needs a " + w.typeName +
                  " property of that name.";
      return false;
    }
  }
  labels = graph->getProperty<ovn::StringProperty>("viewLabel");
  weights = graph->getProperty<ovn::DoubleProperty>("weights");
  layout = graph->getProperty<ovn::LayoutProperty>("viewLayout");
  if (labels == nullptr || weights == nullptr || layout == nullptr) {
    errorText =
        "The graph holds an unusable property \"viewLabel\", \"weights\" or \"viewLayout\".";
    return false;
  }
  writer.attach(weights, labels);
  return true;
}

bool ImportDIMACS::readFile(const std::string& path, bool coord, std::uint64_t& bytesDone,
                            std::uint64_t bytesTotal, dimacsimport::ImportPool& pool,
                            dimacsimport::CoordinatesBeside* beside) {
  dimacs::ByteSource source;
  if (!dimacs::openInput(source, path, coord ? requestedThreads : graphDecodeThreads, report,
                         coord ? report.coordinateCompression : report.graphCompression,
                         *pluginProgress))
    return false;
  if (!coord)
    edgeReserveLimit = dimacs::edgeReserveFor(source);
  // A coordinate file places the graph's nodes: its table is sized once.
  if (coord && exact)
    exact->grow(graph->nodeCount());
  dimacs::State state = lineState;
  takeGraphState(state, coord);
  state.line = 0; // numbered within each file
  // Warnings name the file as the messages do; the coordinate file's lines mark their nodes.
  const dimacs::WriterFile<dimacsimport::GraphWriter> file(writer, report, source.name(),
                                                           coord ? &*report.placed : nullptr);
  GraphSink sink{*this};
  dimacs::InputProgress progress(*pluginProgress, source, bytesDone, bytesTotal);
  // On several threads when that gives the same result, else on this one.
  dimacsimport::Target target{graph,   &firstNode, weights, labels,      layout,
                              &writer, {},         {},      exact.get(), &rounded};
  const unsigned threads = dimacs::threadsFor(source, dimacs::chooseThreads(requestedThreads));
  const bool onThreads = threads > 1 && dimacsimport::parallelFits(target);
  const auto chunked = [&](const std::function<void(std::uint64_t)>& chunkProgress) {
    std::future<void> tableFill;
    sink.tableFill = &tableFill;
    if (beside != nullptr && beside->start()) {
      sink.beside = beside;
      target.beforePoints = [beside] { beside->beforeGraphPoints(); };
      // Nodes the graph holds already: no problem line can come.
      if (state.graphHasNodes)
        beside->nodesReady(true, state.idLimit, graph->nodeCount());
    }
    dimacs::ParseResult r =
        dimacsimport::importInParallel(target, source, state, sink, threads, pool, chunkProgress);
    if (tableFill.valid())
      tableFill.get();
    return r;
  };
  // Both roads end the same way: one result.
  const dimacs::ParseResult r = dimacs::readInput(dimacs::ShortestPathGrammar(), source, state,
                                                  sink, progress, onThreads, chunked);
  if (coord)
    report.coordinateArcs = state.counts.arcs - lineState.counts.arcs;
  lineState.counts = state.counts;
  return noteRead(path, source.name(), coord, r, source.sizeChanged());
}

bool ImportDIMACS::takeBeside(const std::string& path, dimacsimport::CoordinatesBeside& beside,
                              std::uint64_t& bytesDone, std::uint64_t bytesTotal,
                              dimacsimport::ImportPool& pool) {
  dimacsimport::CoordinatesBeside::Outcome o = beside.finish();
  if (o.again)
    return readFile(path, true, bytesDone, bytesTotal, pool, nullptr);
  if (!o.opened) {
    report.noteError(path, 0, o.openReason, true);
    pluginProgress->reportError(o.openError);
    return false;
  }
  report.coordinateCompression = dimacs::compressionName(o.compression);
  *report.placed = std::move(o.placed);
  // The file's progress is told once the graph file's is over.
  if (o.progressed) {
    bytesDone += o.progressAt;
    pluginProgress->progress(bytesDone, bytesTotal);
  }
  report.coordinateArcs = o.added.arcs;
  lineState.counts += o.added;
  rounded += o.rounded;
  return noteRead(path, o.name, true, o.result, o.sizeChanged);
}

bool ImportDIMACS::noteRead(const std::string& path, const std::string& name, bool coord,
                            const dimacs::ParseResult& r, bool sizeChanged) {
  std::optional<unsigned long long>& bytes = coord ? report.coordinateBytes : report.graphBytes;
  bytes = bytes.value_or(0) + r.bytesRead;
  report.sizeChanged = report.sizeChanged.value_or(false) || sizeChanged;
  report.threads = std::max<unsigned long long>(report.threads.value_or(0), r.threadsUsed);
  return dimacs::endInput(r, path, name, report, *pluginProgress);
}

bool ImportDIMACS::importGraph() {
  dimacs::ImportSteps steps;
  steps.prepare = [this] {
    requestedThreads = dimacs::importThreads(dataSet);
    graphDecodeThreads = requestedThreads;
    writer.endFile();
    rounded = 0;
    exact.reset();
    bool keepExact = false;
    dataSet->get<bool>(EXACT_PARAMETER, keepExact);
    if (keepExact)
      exact = std::make_shared<dimacs::ExactCoordinates>();
  };
  steps.run = [this] { return run(); };
  steps.store = [this] {
    storeReport();
    if (exact)
      dataSet->set<dimacs::SharedExactCoordinates>(dimacs::keys::EXACT_COORDINATES, exact);
    else
      dataSet->remove(dimacs::keys::EXACT_COORDINATES);
    exact.reset();
  };
  return dimacs::driveImport("ImportDIMACS", pluginProgress, dataSet, report, lineState, true,
                             steps);
}

bool ImportDIMACS::run() {
  std::string files[2];
  dataSet->get<std::string>("file::filename", files[0]);
  dataSet->get<std::string>("file::coordinates", files[1]);
  if (!dimacs::inputsFit(files[0], graph, *pluginProgress))
    return false;
  std::string errorText;
  if (!obtainProperties(errorText)) {
    pluginProgress->reportError(errorText);
    return false;
  }
  // A stream among the files leaves the total unknown.
  std::uint64_t bytesTotal = 0;
  for (const std::string& f : files) {
    struct stat st;
    if (f.empty())
      continue;
    if (f == "-" || ::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      bytesTotal = 0;
      break;
    }
    bytesTotal += static_cast<std::uint64_t>(st.st_size);
  }
  std::uint64_t bytesDone = 0;
  dimacsimport::ImportPool pool(exact != nullptr);
  // A coordinate file that is a regular file is read beside the graph file
  // when that one goes on several threads (readFile starts it then).
  std::unique_ptr<dimacsimport::CoordinatesBeside> beside;
  if (!files[1].empty() && besideFits(files[1], requestedThreads)) {
    const auto shares = decodeShares(files[0], files[1], requestedThreads);
    graphDecodeThreads = shares.first;
    beside.reset(new dimacsimport::CoordinatesBeside(
        dimacsimport::Target{
            graph, &firstNode, weights, labels, layout, &writer, {}, {}, exact.get(), nullptr},
        report, files[1], dimacs::chooseThreads(requestedThreads), shares.second,
        lineState.firstId));
  }
  const bool graphRead = readFile(files[0], false, bytesDone, bytesTotal, pool, beside.get());
  if (graphRead && !files[1].empty())
    report.placed.emplace(graph->nodeCount(), false);
  const bool besideRuns = beside && beside->started();
  if (besideRuns) {
    dimacs::State state = lineState;
    takeGraphState(state, true);
    state.line = 0;
    state.counts = dimacs::Counts();
    beside->graphEnded(graphRead, state, graph->nodeCount());
  }
  if (!graphRead)
    return false;
  if (!files[1].empty()) {
    if (besideRuns ? !takeBeside(files[1], *beside, bytesDone, bytesTotal, pool)
                   : !readFile(files[1], true, bytesDone, bytesTotal, pool, nullptr))
      return false;
  }
  pluginProgress->progress(bytesDone, bytesTotal);
  return true;
}

void ImportDIMACS::storeReport() {
  dimacs::takeCounts(report, lineState.counts);
  report.coordinateLines = lineState.counts.coordinateLines;
  report.roundedCoordinates = rounded;
  if (report.placed && graph != nullptr && report.placed->size() < graph->nodeCount())
    report.placed->resize(graph->nodeCount(), false);
  dimacs::storeReport(*dataSet, report);
}

/// Builds ImportDIMACS objects for the registry.
class ImportDIMACSFactory : public dimacs::ImportFactory<ImportDIMACS> {};

// Registers the plug-in when the library is loaded; it stays registered until the process ends.
static ImportDIMACSFactory ImportDIMACSFactoryInitializer;
