// The DIMACS problem import plug-in: import driver, declaration and registration.

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include "ImportDIMACSProblems.h"

#include <sys/stat.h>

#include <algorithm>
#include <locale>
#include <optional>
#include <sstream>

#include <orvane/Streams.h>

#include <dimacs/ByteSource.h>
#include <dimacs/ImportDriver.h>
#include <dimacs/ImportSizing.h>
#include <dimacs/Reader.h>
#include <dimacs/Threads.h>
#include <dimacs/ThreadsParameter.h>

#include "ProblemChunks.h"

namespace {

const char PARAM_HELP[] = DIMACS_FILE_PARAMETER_HELP("(.max/.min/.asn/.col)");

} // namespace

// Arcs gathered on the one-thread road and written a batch at a time by the
// chunk road's bulk fills (the same ids and values as one by one, without a
// property call per arc), where nobody listens to the properties.
struct ArcBatches {
  static constexpr std::uint32_t ARCS = 1u << 15;
  problemimport::ProblemChunk arcs;
  problemimport::ChunkWriter writer;
  std::uint64_t written = 0; // batches so far
  bool open = false;

  explicit ArcBatches(const problemimport::Target& target) : writer(target, nullptr) {}
  // The fills end however the reading does, as on the chunk road.
  ~ArcBatches() { close(); }
  ArcBatches(const ArcBatches&) = delete;
  ArcBatches& operator=(const ArcBatches&) = delete;
  void flush(dimacs::ProblemKind kind) {
    if (arcs.arcs != 0) {
      dimacs::ChunkInfo info;
      info.index = written++;
      dimacs::ChunkOrder order; // one thread: nothing to wait for
      writer.ordered(arcs, info, order);
      writer.parallel(arcs, info);
      open = true;
    }
    arcs.clear();
    arcs.kind = kind;
  }
  // Writes the last batch and ends the fills; the properties may be read again.
  void finish() {
    flush(arcs.kind);
    close();
  }
  // Ends the fills, the batch gathered left out.
  void close() {
    if (open)
      writer.finish(false, 0);
    open = false;
  }
};

// Writes the reader's records into the graph and the kind's properties, node
// records and warnings through the import's writer.
struct ImportDIMACSProblems::GraphSink {
  ImportDIMACSProblems& import;
  ArcBatches* batches = nullptr; // the one-thread road's, when it may batch

  void problem(dimacs::ProblemKind kind, std::uint32_t count, std::int64_t arcsDeclared) {
    import.takeProblem(kind, count, arcsDeclared);
    if (batches != nullptr)
      batches->arcs.kind = kind;
  }
  void arc(std::uint32_t source, std::uint32_t target, const double* values) {
    if (batches != nullptr) {
      batches->arcs.arc(source, target, values);
      if (batches->arcs.arcs == ArcBatches::ARCS)
        batches->flush(import.properties.kind);
      return;
    }
    const unsigned int base = import.firstNode;
    const ovn::edge e =
        import.graph->createEdge(ovn::node(base + source), ovn::node(base + target));
    const problemimport::KindProperties& p = import.properties;
    for (unsigned k = 0; k < p.arcValueCount; ++k)
      p.arcValues[k]->setEdgeValue(e, values[k]);
  }
  DIMACS_ALWAYS_INLINE void arcIntegers(std::uint32_t source, std::uint32_t target,
                                        const std::int32_t* values, unsigned count) {
    if (batches != nullptr) {
      batches->arcs.arcIntegers(source, target, values, count);
      if (batches->arcs.arcs == ArcBatches::ARCS)
        batches->flush(import.properties.kind);
      return;
    }
    double reals[dimacs::MAX_ARC_VALUES] = {0.0, 0.0, 0.0};
    for (unsigned k = 0; k < count; ++k)
      reals[k] = static_cast<double>(values[k]);
    arc(source, target, reals);
  }
  void terminal(std::uint32_t index, bool isSource) { import.writer.terminal(index, isSource); }
  void supply(std::uint32_t index, double value) { import.writer.supply(index, value); }
  void firstSide(std::uint32_t index) { import.writer.firstSide(index); }
  void nodeWeight(std::uint32_t index, double weight) { import.writer.nodeWeight(index, weight); }
  void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    import.writer.unknownField(token, line, lineNumber);
    import.writer.flushWarnings();
  }
};

ImportDIMACSProblems::ImportDIMACSProblems(const ovn::PluginContext* context)
    : ovn::ImportModule(context), edgeReserveLimit(dimacs::STREAM_EDGE_RESERVE) {
  addInParameter<std::string>("file::filename", PARAM_HELP, "", true);
  addInParameter<unsigned int>(dimacs::keys::IMPORT_THREADS, dimacs::IMPORT_THREADS_HELP, "0",
                               false);
}

ImportDIMACSProblems::~ImportDIMACSProblems() {}

bool ImportDIMACSProblems::checkProperties(std::string& errorText) const {
  // All are checked before the file is read, whatever its kind: a refusal
  // then leaves the graph as it was.
  for (const char* name : dimacs::PROBLEM_PROPERTY_NAMES) {
    if (!graph->hasProperty(name))
      continue;
    ovn::PropertyInterface* existing = graph->findProperty(name);
    if (existing != nullptr && dynamic_cast<ovn::DoubleProperty*>(existing) == nullptr) {
      errorText = std::string("Property \"") + name + "\" exists with value type " +
                  existing->getTypename() + "; the import needs a double property of that name.";
      return false;
    }
  }
  return true;
}

bool ImportDIMACSProblems::parallelFits() const {
  for (const char* name : dimacs::PROBLEM_PROPERTY_NAMES) {
    const ovn::PropertyInterface* p = graph->findProperty(name);
    if (p != nullptr && p->hasListeners())
      return false;
  }
  return true;
}

void ImportDIMACSProblems::takeProblem(dimacs::ProblemKind kind, std::uint32_t count,
                                       std::int64_t arcsDeclared) {
  // Sizing nodes first: when it fails the graph has not been touched.
  firstNode = count == 0 ? 0 : graph->addNodes(count).id;
  properties.obtain(*graph, kind);
  writer.attach(properties, firstNode);
  report.problemKind = dimacs::problemKindName(kind);
  report.declaredNodes = count;
  report.declaredArcs = arcsDeclared;
  if (kind == dimacs::ProblemKind::ASN)
    report.firstSide.emplace();
  // The arc count is a hint: reserve only what the file can hold.
  const std::uint64_t wanted = arcsDeclared < 0 ? 0 : static_cast<std::uint64_t>(arcsDeclared);
  graph->reserveEdgeSlots(
      static_cast<unsigned int>(std::min<std::uint64_t>(wanted, edgeReserveLimit)));
}

void ImportDIMACSProblems::warnAboutFile(std::uint64_t problemLine) {
  if (properties.kind == dimacs::ProblemKind::NONE)
    return;
  if (properties.kind == dimacs::ProblemKind::MAX && (!report.sourceNode || !report.sinkNode)) {
    const char* missing = !report.sourceNode && !report.sinkNode ? "source or sink line"
                          : !report.sourceNode                   ? "source line (n ID s)"
                                                                 : "sink line (n ID t)";
    writer.warn(dimacs::WARNING_MISSING_TERMINAL, problemLine,
                std::string("the max-flow file has no ") + missing);
  }
  const unsigned long long read = lineState.counts.arcs;
  const long long declared = report.declaredArcs.value_or(0);
  if (declared < 0 || static_cast<unsigned long long>(declared) != read) {
    const bool edges =
        properties.kind == dimacs::ProblemKind::EDGE || properties.kind == dimacs::ProblemKind::COL;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "the problem line declares " << declared << (edges ? " edges" : " arcs")
         << ", the file has " << read;
    writer.warn(dimacs::WARNING_COUNT_MISMATCH, problemLine, text.str());
  }
  writer.flushWarnings();
}

bool ImportDIMACSProblems::readFile(const std::string& path) {
  dimacs::ByteSource source;
  if (!dimacs::openInput(source, path, dimacs::importThreads(dataSet), report,
                         report.graphCompression, *pluginProgress))
    return false;
  edgeReserveLimit = dimacs::edgeReserveFor(source);
  dimacs::State state;
  state.firstId = lineState.firstId;
  // Warnings name the file as the messages do.
  const dimacs::WriterFile<problemimport::ProblemWriter> file(writer, report, source.name());
  GraphSink sink{*this};
  const problemimport::ChunkGrammar grammar;
  std::uint64_t done = 0;
  dimacs::InputProgress progress(*pluginProgress, source, done, source.total());
  // On several threads when that gives the same result, else on this one.
  const unsigned threads =
      dimacs::threadsFor(source, dimacs::chooseThreads(dimacs::importThreads(dataSet)));
  const problemimport::Target target{graph, &firstNode, &properties, &writer};
  const bool onThreads = threads > 1 && parallelFits();
  // Batched on one thread where the bulk fills give the one-by-one result: nobody listens.
  std::optional<ArcBatches> batches;
  if (!onThreads && parallelFits()) {
    batches.emplace(target);
    sink.batches = &*batches;
  }
  const dimacs::ParseResult r =
      dimacs::readInput(grammar, source, state, sink, progress, onThreads,
                        [&](const std::function<void(std::uint64_t)>& chunkProgress) {
                          problemimport::ImportPool pool;
                          return problemimport::importInParallel(
                              grammar, target, source, state, sink, threads, pool, chunkProgress);
                        });
  // What was read before a rejected line stays, as it does one by one.
  if (batches)
    batches->finish();
  sink.batches = nullptr;
  lineState = state;
  report.graphBytes = r.bytesRead;
  report.sizeChanged = source.sizeChanged();
  report.threads = r.threadsUsed;
  if (!dimacs::endInput(r, path, source.name(), report, *pluginProgress))
    return false;
  warnAboutFile(grammar.problemLineNumber());
  return true;
}

bool ImportDIMACSProblems::importGraph() {
  dimacs::ImportSteps steps;
  steps.prepare = [this] {
    properties = problemimport::KindProperties();
    firstNode = 0;
    writer.endFile();
  };
  steps.run = [this] { return run(); };
  steps.store = [this] { storeReport(); };
  return dimacs::driveImport("ImportDIMACSProblems", pluginProgress, dataSet, report, lineState,
                             false, steps);
}

bool ImportDIMACSProblems::run() {
  std::string file;
  dataSet->get<std::string>("file::filename", file);
  if (!dimacs::inputsFit(file, graph, *pluginProgress))
    return false;
  std::string errorText;
  if (!checkProperties(errorText)) {
    pluginProgress->reportError(errorText);
    return false;
  }
  return readFile(file);
}

void ImportDIMACSProblems::storeReport() {
  dimacs::takeCounts(report, lineState.counts);
  // By node id, as far as the graph's nodes go.
  if (report.firstSide && graph != nullptr && report.firstSide->size() < graph->nodeCount())
    report.firstSide->resize(graph->nodeCount(), false);
  dimacs::storeReport(*dataSet, report);
}

/// Builds ImportDIMACSProblems objects for the registry.
class ImportDIMACSProblemsFactory : public dimacs::ImportFactory<ImportDIMACSProblems> {};

// Registers the plug-in when the library is loaded; it stays registered until the process ends.
static ImportDIMACSProblemsFactory ImportDIMACSProblemsFactoryInitializer;
