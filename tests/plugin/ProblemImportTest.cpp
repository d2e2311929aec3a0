// The built problem import as a host sees it: loaded with dlopen through the
// core's loader, found in the registry by name, run on fixtures of each kind,
// on the family's real files and on many threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <orvane/PluginHeaders.h>

#include <orvane/DoubleProperty.h>
#include <orvane/PluginLoader.h>
#include <orvane/StringProperty.h>

#include <dimacs/ImportReport.h>
#include <dimacs/ProblemKinds.h>
#include <dimacs/Threads.h>

#include "RealData.h"
#include "ScopedEnvironment.h"
#include "ScratchDir.h"
#include "Slurp.h"
#include "StreamCapture.h"

namespace {

using orvane::test::ScopedEnvironment;

const std::string PLUGIN_NAME = "DIMACS problems (.max .min .asn .col)";
const std::string PLUGIN_PATH = ORVANE_PLUGIN_DIR "/libImportDIMACSProblems.so";
const std::string FIXTURES = ORVANE_TEST_FIXTURES_DIR "/problems/";

// Base of every test here. The outcome of the load lives in static members because it is set per
// suite, before any test object exists.
class ProblemImport : public testing::Test {
protected:
  // Runs once for each suite built on the class. The plain tests, KindFixture and FamilyData are
  // three suites, so one process may load the library up to three times, and the latest outcome
  // replaces the one before.
  static void SetUpTestSuite() {
    ovn::PluginLoadError error;
    loaded = ovn::PluginLibraryLoader::loadPluginLibrary(PLUGIN_PATH, &error);
    loadError = error.message;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to ask the
  // registry for a plugin whose library did not load.
  void SetUp() override { ASSERT_TRUE(loaded) << PLUGIN_PATH << ": " << loadError; }

  static bool loaded;
  static std::string loadError;
};
bool ProblemImport::loaded = false;
std::string ProblemImport::loadError;

// One import through the registry and what it left.
struct Imported {
  bool ok = false;
  std::string error;                                 // the progress object's text
  std::uint64_t progressDone = 0, progressTotal = 0; // its last report
  std::string out;                                   // standard output
  std::string warnings;                              // the framework's warning stream
  // Must stay declared before target, whose initializer reads it: members are initialized in the
  // order of declaration.
  std::unique_ptr<ovn::Graph> graph{ovn::newGraph()};
  // A borrowed pointer into the graph above. It is never to be deleted on its own.
  ovn::Graph* target = graph.get(); // where the import wrote: the root or a subgraph
  ovn::DataSet dataSet;
  // Read back from dataSet after the import, so a failed import has one too.
  dimacs::ReadRecords report;
};

// prepare sets the root up and returns the graph to import into.
std::unique_ptr<Imported> importFile(const std::string& path,
                                     ovn::Graph* (*prepare)(ovn::Graph&) = nullptr) {
  auto run = std::make_unique<Imported>();
  // Runs before the context is built, since the context is given the target and not the root.
  if (prepare != nullptr)
    run->target = prepare(*run->graph);
  // The same parameter name the registration test finds declared as mandatory.
  run->dataSet.set<std::string>("file::filename", path);
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(run->target, &run->dataSet, &progress);
  std::unique_ptr<ovn::Plugin> plugin(ovn::PluginLister::getPluginObject(PLUGIN_NAME, &context));
  // A cast of a null pointer yields null, so the one check below covers both a name the registry
  // can't serve and an object of another plugin kind.
  auto* module = dynamic_cast<ovn::ImportModule*>(plugin.get());
  if (module == nullptr) {
    run->error = "no import object";
    return run;
  }
  {
    // The capture spans the import alone. Both texts must be copied out before the block ends and
    // the capture object goes.
    orvane::test::StreamCapture capture;
    run->ok = module->importGraph();
    run->out = capture.out();
    run->warnings = capture.warnings();
  }
  // The progress object is local, so its error text and last report are copied into the result
  // before it goes out of scope.
  run->error = progress.getError();
  run->progressDone = progress.lastDone();
  run->progressTotal = progress.lastTotal();
  run->report = dimacs::loadReport(run->dataSet);
  return run;
}

// Seventeen significant digits are enough to tell any two different doubles apart, so equal texts
// mean equal values. 2.5 still prints as "2.5" and 4.0 as "4", and negative zero prints as "-0",
// which keeps it apart from 0 in the comparisons.
std::string number(double v) {
  // The longest result is a sign, 17 digits, a point and an exponent such as e-308, 24 characters
  // and the terminator, so nothing is cut off.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Null when the property is of another type. Callers use that null to leave a property out of
// their text, or to prove that it was not made.
ovn::DoubleProperty* doubleProperty(const ovn::Graph& g, const char* name) {
  return dynamic_cast<ovn::DoubleProperty*>(g.findProperty(name));
}

// The root's edges with the values of the properties the target sees: "0>1 capacity=5|...".
std::string edgesOf(const Imported& run) {
  // Edges come from the root but properties from the target, so an import into a subgraph is
  // described with the root's ids and the values the subgraph sees.
  const ovn::Graph& g = *run.graph;
  std::string text;
  // Walks the ids from 0 up to the count, which is right as long as they have no gaps. Nothing in
  // these tests deletes an edge or a node.
  for (unsigned int id = 0; id < g.edgeCount(); ++id) {
    const ovn::edge e(id);
    if (id != 0)
      text += "|";
    text += std::to_string(g.source(e).id) + ">" + std::to_string(g.target(e).id);
    // The order is fixed here and not taken from the file, so the expected texts put capacity
    // before lowerBound although a min file writes them the other way round. A property the graph
    // lacks adds nothing: an asn edge reads "0>2 cost=7".
    for (const char* name : {"capacity", "lowerBound", "cost"})
      if (const ovn::DoubleProperty* p = doubleProperty(*run.target, name))
        text += std::string(" ") + name + "=" + number(p->getEdgeValue(e));
  }
  return text;
}

// The root's node values of the properties the target sees: "supply 4 0 -4".
std::string nodeValuesOf(const Imported& run) {
  const ovn::Graph& g = *run.graph;
  std::string text;
  for (const char* name : {"supply", "weights"}) {
    const ovn::DoubleProperty* p = doubleProperty(*run.target, name);
    // A kind without node values therefore gives an empty text, as the max and asn rows of the
    // table expect.
    if (p == nullptr)
      continue;
    text += name;
    for (unsigned int id = 0; id < g.nodeCount(); ++id)
      text += " " + number(p->getNodeValue(ovn::node(id)));
  }
  return text;
}

// Gives kind, line and a blank for each warning in the order kept. The last one has its blank as
// well, which is why the expected texts end in a space.
std::string warningsOf(const dimacs::ReadRecords& r) {
  std::string text;
  for (const dimacs::ImportWarning& w : r.warnings)
    text += w.kind + "@" + std::to_string(w.line) + " ";
  return text;
}

// Character i stands for node id i: the first two of four nodes on the first side give "1100".
std::string bits(const std::vector<bool>& v) {
  std::string text;
  for (bool b : v)
    text += b ? '1' : '0';
  return text;
}

TEST_F(ProblemImport, RegistersUnderItsNameWithTheFileParameter) {
  EXPECT_EQ(ovn::PluginLister::availablePlugins(), std::list<std::string>{PLUGIN_NAME});
  const auto* info =
      dynamic_cast<const ovn::ImportModule*>(ovn::PluginLister::pluginInformation(PLUGIN_NAME));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->category(), "Import");
  EXPECT_EQ(info->group(), "File");
  EXPECT_EQ(info->release(), "1.1");
  EXPECT_EQ(info->orvaneRelease(), "4.8");
  const auto& params = info->getParameters().getParameters();
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].name, "file::filename");
  EXPECT_EQ(params[0].type, typeid(std::string).name());
  EXPECT_TRUE(params[0].mandatory);
  EXPECT_EQ(params[1].name, "file::threads");
  EXPECT_EQ(params[1].type, typeid(unsigned int).name());
  EXPECT_FALSE(params[1].mandatory);
}

// Each kind from a fixture: edges and their values, node values, the report.
struct KindCase {
  const char* file;
  const char* kind;
  unsigned int nodes;
  const char* edges;
  const char* nodeValues;
  // Ids count from 0 while the files count from 1, so a source line for node 1 is expected as 0.
  long long source, sink; // node ids; -1 for none
  const char* firstSide;  // "" for none
  unsigned long long nodeLines, comments, unknownLines;
  const char* warnings;
};

// Edges are listed by id, which follows the order of the lines: small.min has 0>1, 1>2, 0>2. A
// node without a node line reads 0, as node 1 in "supply 4 0 -4", where two node lines serve three
// nodes. In the last row the sink is -1 because the file has none, and the two warnings must come
// in the order shown.
const KindCase KIND_CASES[] = {
    {"small.max", "max", 4,
     "0>1 capacity=5|0>2 capacity=2.5|1>2 capacity=1|1>3 capacity=4|2>3 capacity=3", "", 0, 3, "",
     2, 2, 1, "unknown field@9 "},
    // A CR LF line end and a tab among the fields.
    {"small.min", "min", 3,
     "0>1 capacity=4 lowerBound=0 cost=2|1>2 capacity=4 lowerBound=1 cost=1.5|"
     "0>2 capacity=2 lowerBound=0 cost=5",
     "supply 4 0 -4", -1, -1, "", 2, 0, 0, ""},
    {"small.asn", "asn", 4, "0>2 cost=7|0>3 cost=2|1>2 cost=-1|1>3 cost=6", "", -1, -1, "1100", 2,
     1, 0, ""},
    // An 'f' line is warned about; END reads as a comment.
    {"small.col", "col", 4, "0>1|1>2|2>3|3>0", "weights 0 3 0 0", -1, -1, "", 1, 2, 1,
     "unknown field@6 "},
    {"no-sink-count-mismatch.max", "max", 3, "0>1 capacity=4|1>2 capacity=4", "", 0, -1, "", 1, 0,
     0, "missing terminal@1 count mismatch@1 "},
};

// gtest finds this by argument lookup and prints the file name for a failing case. Without it, it
// would dump the bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.file;
}

// Inherits the loading of the library and adds the table row as parameter.
class KindFixture : public ProblemImport, public testing::WithParamInterface<KindCase> {};

TEST_P(KindFixture, ImportsItsEdgesValuesAndReport) {
  const KindCase& c = GetParam();
  const std::unique_ptr<Imported> run = importFile(FIXTURES + c.file);
  // Fatal, since the graph and report of a failed import would only add a string of follow-up
  // failures. The reader's own error is printed with it.
  ASSERT_TRUE(run->ok) << run->error;
  EXPECT_EQ(run->error, "");
  const ovn::Graph& g = *run->graph;
  EXPECT_EQ(g.nodeCount(), c.nodes);
  EXPECT_EQ(edgesOf(*run), c.edges);
  EXPECT_EQ(nodeValuesOf(*run), c.nodeValues);
  const dimacs::ReadRecords& r = run->report;
  // The fallbacks here and below are values no fixture can produce, such as "absent" or the
  // largest unsigned number, so a field missing from the report fails and can't pass for a zero
  // count.
  EXPECT_EQ(r.problemKind.value_or("absent"), c.kind);
  EXPECT_EQ(r.declaredNodes.value_or(-1), c.nodes);
  // Holds because the root starts empty: the edges in the graph are exactly those the file added.
  EXPECT_EQ(r.arcs.value_or(~0ull), g.edgeCount());
  EXPECT_EQ(r.nodeLines.value_or(~0ull), c.nodeLines);
  EXPECT_EQ(r.comments.value_or(~0ull), c.comments);
  EXPECT_EQ(r.unknownLines.value_or(~0ull), c.unknownLines);
  EXPECT_EQ(r.graphCompression.value_or(""), "none");
  EXPECT_EQ(r.graphBytes.value_or(0), std::filesystem::file_size(FIXTURES + c.file));
  // No thread count or chunk size is set here, and a file this small is then read on one thread.
  EXPECT_EQ(r.threads.value_or(0), 1u);
  // An empty optional becomes -1, the table's mark for no terminal, and stays apart from node id
  // 0.
  EXPECT_EQ(r.sourceNode ? static_cast<long long>(*r.sourceNode) : -1, c.source);
  EXPECT_EQ(r.sinkNode ? static_cast<long long>(*r.sinkNode) : -1, c.sink);
  EXPECT_EQ(r.firstSide ? bits(*r.firstSide) : "", c.firstSide);
  EXPECT_EQ(warningsOf(r), c.warnings);
  EXPECT_EQ(r.warningCount.value_or(~0ull), r.warnings.size());
  // Each warning names the file and went to standard output as it is kept.
  std::string written;
  for (const dimacs::ImportWarning& w : r.warnings) {
    EXPECT_EQ(w.file, FIXTURES + c.file);
    written += w.text + "\n";
  }
  // Compares the whole of standard output, so an extra line, a lost line or a changed order fails.
  EXPECT_EQ(run->out, written);
  EXPECT_EQ(r.errorFile, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindFixture, testing::ValuesIn(KIND_CASES),
                         [](const testing::TestParamInfo<KindCase>& info) {
                           // gtest accepts letters, digits and underscores in a case name, and the
                           // names must differ within the suite. "small.max" becomes "small_max".
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

TEST_F(ProblemImport, WarningTextsSayWhatIsMissingAndTheCounts) {
  const std::unique_ptr<Imported> run = importFile(FIXTURES + "no-sink-count-mismatch.max");
  ASSERT_TRUE(run->ok) << run->error;
  // Fatal, because the texts are read by index below.
  ASSERT_EQ(run->report.warnings.size(), 2u);
  EXPECT_EQ(run->report.warnings[0].text,
            "[Warning] missing terminal: the max-flow file has no sink line (n ID t)");
  EXPECT_EQ(run->report.warnings[1].text,
            "[Warning] count mismatch: the problem line declares 3 arcs, the file has 2");
}

TEST_F(ProblemImport, RejectedLineGivesFileAndLineAndKeepsWhatWasRead) {
  const std::string path = FIXTURES + "bad-capacity-line-4.max";
  const std::unique_ptr<Imported> run = importFile(path);
  EXPECT_FALSE(run->ok);
  // The host's message names the file and the line but not the reason. The reason goes to the
  // warning stream and to the report, which are compared with each other below.
  EXPECT_EQ(run->error, "An error occurs while parsing file : " + path + "\n at line 4\n");
  const dimacs::ReadRecords& r = run->report;
  EXPECT_EQ(r.errorFile, path);
  EXPECT_EQ(r.errorLine, 4u);
  // Tells a line the reader refused from a file it could not read. The next test expects the
  // opposite.
  EXPECT_FALSE(r.errorIsReadFailure);
  ASSERT_FALSE(r.errorReason.empty());
  EXPECT_EQ(run->warnings, path + ":4: " + r.errorReason + "\n");
  EXPECT_NE(r.errorReason.find('x'), std::string::npos) << r.errorReason;
  // The lines before it stay: the nodes and both terminals, no edge.
  EXPECT_EQ(run->graph->nodeCount(), 3u);
  EXPECT_EQ(run->graph->edgeCount(), 0u);
  // The file has three nodes, so 9 can't be a valid id and a missing terminal fails the check.
  EXPECT_EQ(r.sourceNode.value_or(9), 0u);
  EXPECT_EQ(r.sinkNode.value_or(9), 2u);
  // No warning about the file as a whole once a line is rejected.
  EXPECT_EQ(r.warningCount.value_or(~0ull), 0u);
}

TEST_F(ProblemImport, AFileThatCannotBeOpenedIsAReadFailure) {
  const std::string path = FIXTURES + "no-such-file.max";
  const std::unique_ptr<Imported> run = importFile(path);
  EXPECT_FALSE(run->ok);
  // Looks for the path alone, so the wording of the message may change without breaking the test.
  EXPECT_NE(run->error.find(path), std::string::npos) << run->error;
  EXPECT_TRUE(run->report.errorIsReadFailure);
  EXPECT_EQ(run->report.errorFile, path);
  // The report leaves the thread count unset when the file never opened, unlike a rejected line or
  // a finished import.
  EXPECT_FALSE(run->report.threads.has_value());
}

TEST_F(ProblemImport, APropertyOfAnotherTypeIsRefusedBeforeAnythingIsRead) {
  const std::unique_ptr<Imported> run = importFile(FIXTURES + "small.min", [](ovn::Graph& g) {
    // Makes "cost" a text property before the import, which needs it as a number. A lambda without
    // captures converts to the plain function pointer importFile takes.
    g.getLocalProperty<ovn::StringProperty>("cost");
    return &g;
  });
  EXPECT_FALSE(run->ok);
  EXPECT_NE(run->error.find("\"cost\""), std::string::npos) << run->error;
  // No nodes and no "capacity" show that the clash is found before the graph is touched, so a
  // refused import leaves nothing half made.
  EXPECT_EQ(run->graph->nodeCount(), 0u);
  EXPECT_EQ(doubleProperty(*run->graph, "capacity"), nullptr);
}

// What one import leaves, but the threads it ran on.
std::string describe(const Imported& run) {
  std::ostringstream d;
  const ovn::Graph& g = *run.graph;
  const dimacs::ReadRecords& r = run.report;
  // One edge a line, so that a difference shows as one.
  std::string edges = edgesOf(run);
  std::replace(edges.begin(), edges.end(), '|', '\n');
  d << "ok " << run.ok << "\nerror " << run.error << "\nprogress " << run.progressDone << "/"
    << run.progressTotal << "\nout " << run.out << "\nwarnings " << run.warnings << "\nnodes "
    << g.nodeCount() << " in the target " << run.target->nodeCount() << " "
    << run.target->edgeCount() << "\nedges\n"
    << edges << "\nvalues " << nodeValuesOf(run) << "\nkind " << r.problemKind.value_or("-")
    << "\nsource " << (r.sourceNode ? std::to_string(*r.sourceNode) : "-") << "\nsink "
    << (r.sinkNode ? std::to_string(*r.sinkNode) : "-") << "\nfirst side "
    << (r.firstSide ? bits(*r.firstSide) : "-") << "\ndeclared " << r.declaredNodes.value_or(-1)
    << " " << r.declaredArcs.value_or(-1) << "\ncounts " << r.arcs.value_or(~0ull) << " "
    << r.nodeLines.value_or(~0ull) << " " << r.comments.value_or(~0ull) << " "
    << r.unknownLines.value_or(~0ull) << "\nbytes " << r.graphBytes.value_or(~0ull) << " "
    << r.graphCompression.value_or("-") << "\nwarning count " << r.warningCount.value_or(~0ull)
    << "\nerror " << r.errorFile << ":" << r.errorLine << ": " << r.errorReason << " "
    << r.errorIsReadFailure << "\n";
  for (const dimacs::ImportWarning& w : r.warnings)
    d << "warning " << w.kind << " | " << w.file << ":" << w.line << " | " << w.text << "\n";
  return d.str();
}

void writeGzip(const std::string& path, const std::string& text) {
  gzFile f = gzopen(path.c_str(), "wb");
  // A fatal failure leaves this helper but not the test that called it. The caller goes on and
  // fails at its own checks of the copy.
  ASSERT_NE(f, nullptr) << path;
  gzwrite(f, text.data(), static_cast<unsigned int>(text.size()));
  gzclose(f);
}

// Standard input is the file for the life of the object.
class StandardInputFrom {
public:
  // Keeps a duplicate of the current standard input first, then puts the file in its place. If the
  // file can't be opened, standard input stays as it was and opened() tells the caller.
  explicit StandardInputFrom(const std::string& path)
      : saved(::dup(STDIN_FILENO)), file(::open(path.c_str(), O_RDONLY)) {
    if (file >= 0)
      ::dup2(file, STDIN_FILENO);
  }
  // Puts the saved descriptor back before closing it. After a failed open this merely sets
  // standard input to what it already was.
  ~StandardInputFrom() {
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    if (file >= 0)
      ::close(file);
  }
  // A copy would restore standard input and close the same descriptors a second time.
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;
  bool opened() const { return file >= 0; }

private:
  // The constructor relies on this order: saved is initialized before file, whatever order the
  // initializer list shows.
  int saved, file;
};

// A compressed copy and standard input read as the file itself, but for how
// the report names and sizes them.
TEST_F(ProblemImport, CompressedFilesAndStandardInputReadAsThePlainFile) {
  const orvane::test::ScratchDir dir("problem-sources");
  for (const char* name : {"small.max", "small.min", "small.col"}) {
    const std::string plain = FIXTURES + name;
    const std::string text = orvane::test::slurp(plain);
    const std::unique_ptr<Imported> plainRun = importFile(plain);
    const std::string expected = describe(*plainRun);
    const std::string gz = dir.file(std::string(name) + ".gz");
    writeGzip(gz, text);
    std::unique_ptr<Imported> zipped = importFile(gz);
    EXPECT_EQ(zipped->report.graphCompression.value_or(""), "gzip") << name;
    // The report gives the size of the text after unpacking, while progress below is checked
    // against the size of the compressed file.
    EXPECT_EQ(zipped->report.graphBytes.value_or(0), text.size()) << name;
    // Progress counts the bytes of the file as it is, compressed.
    EXPECT_EQ(zipped->progressDone, std::filesystem::file_size(gz)) << name;
    EXPECT_EQ(zipped->progressTotal, std::filesystem::file_size(gz)) << name;
    // The two runs rightly differ in progress, which was checked just above, so the plain values
    // are put in before the descriptions are compared.
    zipped->progressDone = plainRun->progressDone;
    zipped->progressTotal = plainRun->progressTotal;
    std::string d = describe(*zipped);
    // Ends because the plain path never contains the longer .gz path, so each replacement leaves
    // one occurrence fewer.
    for (std::size_t at; (at = d.find(gz)) != std::string::npos;)
      d.replace(at, gz.size(), plain);
    // Runs after the paths are replaced, so the word found is meant to be the compression in the
    // report. Were it missing, replace would throw std::out_of_range and the test would fail.
    EXPECT_EQ(d.replace(d.find("gzip"), 4, "none"), expected) << name;

    std::unique_ptr<Imported> piped;
    {
      // Lives just for the import. Leaving the block, even through the failed assertion, gives
      // standard input back.
      StandardInputFrom input(plain);
      ASSERT_TRUE(input.opened()) << plain;
      piped = importFile("-");
    }
    ASSERT_TRUE(piped->ok) << name << ": " << piped->error;
    for (const dimacs::ImportWarning& w : piped->report.warnings)
      EXPECT_EQ(w.file, "standard input") << name;
    // The whole descriptions can't be compared here, as the report names another source, so edges,
    // node values and warnings are compared one by one.
    EXPECT_EQ(edgesOf(*piped), edgesOf(*plainRun)) << name;
    EXPECT_EQ(nodeValuesOf(*piped), nodeValuesOf(*plainRun)) << name;
    EXPECT_EQ(warningsOf(piped->report), warningsOf(plainRun->report)) << name;
  }
}

// The family's real files: no error, the counts of their problem line, and
// sums of their values as the test reads them from the text itself.
struct FamilyFile {
  const char* path; // in the family folder
};

const FamilyFile FAMILY_FILES[] = {
    {"max/igraph__igraph__simple.max"},
    {"max/lsund__maximum-flow__3x3.dmx"},
    {"min/fengbingchun__Messy_Test__sample.min"},
    {"min/frangio68__Min-Cost-Flow-Class__sample.dmx"},
    {"asn/google__or-tools__dimacs.asn"},
    {"edge/KostyaGamalii__MARI_LB1__myciel3.col"},
    {"edge/jamestrimble__max-weight-clique-instances__MANN_a9.clq"},
};

// What a file's text says, read with nothing of the reader: the problem
// line's counts, the sum of each field of the arc lines (ids included) and
// of the node lines' values.
struct TextSums {
  std::string kind;
  long long nodes = -1, arcs = -1;
  std::vector<double> arcFields; // by field after the kind letter
  double nodeValues = 0;
  std::vector<bool> namedNodes; // by 0-based id: an n line names it
};

// Splits each line at blanks and goes by its first word. Comments, empty lines and unknown letters
// add nothing. A line "a 1 2 0 4 2" adds 1, 2, 0, 4 and 2 to the sums of fields 0 to 4.
TextSums sumsOfText(const std::string& path) {
  TextSums s;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first))
      continue;
    if (first == "p") {
      fields >> s.kind >> s.nodes >> s.arcs;
      // The maximum keeps a problem line without a usable count from asking for a huge vector.
      s.namedNodes.assign(static_cast<std::size_t>(std::max(0LL, s.nodes)), false);
    } else if (first == "a" || first == "e") {
      std::string field;
      for (std::size_t k = 0; fields >> field; ++k) {
        // The vector grows to the widest arc line, so its final size tells how many fields the
        // kind has. The test relies on that size.
        if (s.arcFields.size() <= k)
          s.arcFields.resize(k + 1, 0.0);
        s.arcFields[k] += std::stod(field);
      }
    } else if (first == "n") {
      long long id = 0;
      std::string value;
      fields >> id >> value;
      // The checked access throws for an id outside the declared nodes, and also for id 0, which
      // wraps to a huge index, or for a node line ahead of the problem line.
      s.namedNodes.at(static_cast<std::size_t>(id - 1)) = true;
      // A max file has a letter for the terminal here and an asn file has nothing. Just supplies
      // and weights are numbers to add.
      if (!value.empty() && value != "s" && value != "t")
        s.nodeValues += std::stod(value);
    }
  }
  return s;
}

void PrintTo(const FamilyFile& f, std::ostream* os) {
  *os << f.path;
}

class FamilyData : public ProblemImport, public testing::WithParamInterface<FamilyFile> {};

TEST_P(FamilyData, ImportsWithTheCountsAndSumsOfItsText) {
  const std::string path = std::string(ORVANE_FAMILY_DATA_DIR) + "/" + GetParam().path;
  ORVANE_NEED_DATA(ORVANE_FAMILY_DATA_DIR, path);
  const TextSums text = sumsOfText(path);
  const std::unique_ptr<Imported> run = importFile(path);
  ASSERT_TRUE(run->ok) << run->error;
  EXPECT_EQ(run->error, "");
  const ovn::Graph& g = *run->graph;
  EXPECT_EQ(static_cast<long long>(g.nodeCount()), text.nodes);
  EXPECT_EQ(static_cast<long long>(g.edgeCount()), text.arcs);
  const std::string kind = text.kind == "edges" ? "edge" : text.kind;
  EXPECT_EQ(run->report.problemKind.value_or(""), kind);
  EXPECT_EQ(run->report.warningCount.value_or(~0ull), 0u) << warningsOf(run->report);

  // The ends, as ids, and each value field against its property.
  ASSERT_GE(text.arcFields.size(), 2u);
  double sources = 0, targets = 0;
  for (unsigned int id = 0; id < g.edgeCount(); ++id) {
    sources += g.source(ovn::edge(id)).id + 1;
    targets += g.target(ovn::edge(id)).id + 1;
  }
  EXPECT_EQ(sources, text.arcFields[0]);
  EXPECT_EQ(targets, text.arcFields[1]);
  std::vector<const char*> valueProperties;
  if (kind == "max")
    valueProperties = {"capacity"};
  else if (kind == "min")
    valueProperties = {"lowerBound", "capacity", "cost"};
  else if (kind == "asn")
    valueProperties = {"cost"};
  ASSERT_EQ(text.arcFields.size(), 2 + valueProperties.size());
  for (std::size_t k = 0; k < valueProperties.size(); ++k) {
    const ovn::DoubleProperty* p = doubleProperty(g, valueProperties[k]);
    ASSERT_NE(p, nullptr) << valueProperties[k];
    double sum = 0;
    for (unsigned int id = 0; id < g.edgeCount(); ++id)
      sum += p->getEdgeValue(ovn::edge(id));
    EXPECT_EQ(sum, text.arcFields[2 + k]) << valueProperties[k];
  }

  // The node lines: supplies, weights, the first side, the terminals.
  const char* nodeProperty = kind == "min" ? "supply" : kind == "edge" ? "weights" : nullptr;
  if (nodeProperty != nullptr) {
    const ovn::DoubleProperty* p = doubleProperty(g, nodeProperty);
    ASSERT_NE(p, nullptr) << nodeProperty;
    double sum = 0;
    for (unsigned int id = 0; id < g.nodeCount(); ++id)
      sum += p->getNodeValue(ovn::node(id));
    EXPECT_EQ(sum, text.nodeValues) << nodeProperty;
  }
  if (kind == "asn") {
    ASSERT_TRUE(run->report.firstSide.has_value());
    EXPECT_EQ(*run->report.firstSide, text.namedNodes);
  }
  if (kind == "max") {
    ASSERT_TRUE(run->report.sourceNode && run->report.sinkNode);
    EXPECT_TRUE(text.namedNodes.at(*run->report.sourceNode));
    EXPECT_TRUE(text.namedNodes.at(*run->report.sinkNode));
    EXPECT_NE(*run->report.sourceNode, *run->report.sinkNode);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FamilyData, testing::ValuesIn(FAMILY_FILES),
                         [](const testing::TestParamInfo<FamilyFile>& info) {
                           std::string name = info.param.path;
                           // The paths hold slashes, dots and dashes, none of which gtest allows
                           // in a name. Two paths must not become equal by the replacement.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

// Which line, if any, a random file has rejected: one of too few fields, or
// in a min file a second supply line for a node (of another chunk, mostly).
enum class Rejected { NONE, FIELDS, SECOND_SUPPLY };

// A random file of kind whose odd lines (warned about, real values, tabs,
// CR LF, comments longer than a chunk, a rejected line) fall on the edges of
// tiny chunks. A max file names its terminals after some arcs, so that its
// head is long; a min file gives each node one supply line at most.
std::string randomProblem(std::mt19937& random, const std::string& kind, Rejected rejected) {
  auto pick = [&](unsigned int n) { return static_cast<unsigned int>(random() % n); };
  const unsigned int nodes = 2 + pick(40);
  const unsigned int lines = 400;
  auto id = [&] { return std::to_string(1 + pick(nodes)); };
  const bool edges = kind == "col" || kind == "edge";
  auto values = [&] {
    std::string v;
    const unsigned int count = kind == "min" ? 3 : edges ? 0 : 1;
    for (unsigned int k = 0; k < count; ++k)
      v += " " + (pick(5) == 0 ? std::to_string(pick(100)) + ".25" : std::to_string(pick(1000)));
    return v;
  };
  std::ostringstream t;
  t << "c a random " << kind << " file\np " << kind << " " << nodes << " "
    << (pick(2) ? lines : lines / 3) << "\n";
  const unsigned int terminalsAt = pick(lines / 4);
  const unsigned int rejectAt = rejected != Rejected::NONE ? pick(lines) : lines;
  std::vector<unsigned int> unsupplied(nodes); // a min file's nodes without a supply line
  for (unsigned int k = 0; k < nodes; ++k)
    unsupplied[k] = nodes - k;
  std::shuffle(unsupplied.begin(), unsupplied.end(), random);
  std::vector<unsigned int> supplied;
  for (unsigned int k = 0; k < lines; ++k) {
    if (kind == "max" && k == terminalsAt)
      t << "n 1 s\nc between\nn " << nodes << " t\n";
    if (k == rejectAt) {
      if (rejected == Rejected::SECOND_SUPPLY && supplied.empty())
        t << "n " << supplied.emplace_back(unsupplied.back()) << " 1\n";
      if (rejected == Rejected::SECOND_SUPPLY)
        t << "n " << supplied[pick(static_cast<unsigned int>(supplied.size()))] << " 0\n";
      else
        t << (edges ? "e 1\n" : "a 1 2\n");
      continue;
    }
    const unsigned int what = pick(100);
    if (what < 75)
      t << (edges ? "e " : "a ") << id() << " " << id() << values() << "\n";
    else if (what < 80)
      t << (edges ? "e\t" : "a\t") << id() << "  " << id() << values() << "\r\n";
    else if (what < 86 && kind == "min" && !unsupplied.empty()) {
      supplied.push_back(unsupplied.back());
      unsupplied.pop_back();
      t << "n " << supplied.back() << " " << pick(20) << "\n";
    } else if (what < 86 && kind != "max" && kind != "min")
      t << "n " << id() << (kind == "asn" ? "" : " " + std::to_string(pick(20))) << "\n";
    else if (what < 90)
      t << "c " << std::string(pick(80), 'x') << "\n";
    else if (what < 93)
      t << "x " << k << "\n"; // warned about
    else if (what < 95)
      t << "\n";
    else
      t << (edges ? "e " : "a ") << id() << " " << id() << values() << "\n";
  }
  return t.str();
}

// Listens to a property, so that the import must notify it value by value.
struct Listener : public ovn::Observable {};
// At namespace scope, so it outlives each graph whose property it is added to.
Listener listener;

// How the graph is set up before the import, and which graph it goes into.
struct Before {
  const char* name;
  ovn::Graph* (*prepare)(ovn::Graph&);
  // When false, the test demands that the report names exactly one thread.
  bool threads; // whether the chunk road may run
};

const Before BEFORES[] = {
    {"an empty graph", nullptr, true},
    {"a graph holding nodes, an edge and values",
     [](ovn::Graph& g) {
       std::vector<ovn::node> n;
       g.createNodes(3, n);
       g.createEdge(n[0], n[2]);
       // The graph has one edge so far, id 0, so this sets a value for an id the import has yet to
       // create. The runs must agree on what that edge holds afterwards.
       g.getLocalProperty<ovn::DoubleProperty>("capacity")->setEdgeValue(ovn::edge(5), 7.5);
       g.getLocalProperty<ovn::DoubleProperty>("supply")->setNodeValue(ovn::node(1), 2);
       return &g;
     },
     true},
    {"a subgraph",
     [](ovn::Graph& g) {
       std::vector<ovn::node> n;
       g.createNodes(2, n);
       g.createEdge(n[1], n[0]);
       // The root already holds two nodes and an edge. The description gives the counts of root
       // and target separately, so elements landing in the wrong graph show up.
       return g.addSubGraph("part");
     },
     true},
    // Its notifications come in one order only: the one-thread road.
    {"a listened-to property",
     [](ovn::Graph& g) {
       g.getLocalProperty<ovn::DoubleProperty>("cost")->addListener(&listener);
       return &g;
     },
     false},
};

// Seeds 3 and 6 reject a line: of too few fields, or in a min file (6) a second supply line.
Rejected rejected(const std::string& kind, unsigned int seed) {
  if (seed % 3 != 0)
    return Rejected::NONE;
  return kind == "min" && seed % 2 == 0 ? Rejected::SECOND_SUPPLY : Rejected::FIELDS;
}

TEST_F(ProblemImport, ManyThreadsInTinyChunksGiveTheOneThreadResult) {
  const orvane::test::ScratchDir dir("problem-threads");
  const unsigned processors = dimacs::availableProcessors();
  const char* const kinds[] = {"max", "min", "asn", "col"};
  for (unsigned int k = 0; k < std::size(kinds); ++k) {
    const char* const kind = kinds[k];
    for (unsigned int seed = 1; seed <= 6; ++seed) {
      std::mt19937 random(seed * 131u + static_cast<unsigned int>(kind[1]));
      const std::string path = dir.write(std::string(kind) + std::to_string(seed) + "." + kind,
                                         randomProblem(random, kind, rejected(kind, seed)));
      const Before& before = BEFORES[(seed + k) % std::size(BEFORES)];
      const std::string name = path + " into " + before.name;
      std::string one;
      {
        ScopedEnvironment threads("ORVANE_THREADS", "1");
        const std::unique_ptr<Imported> run = importFile(path, before.prepare);
        ASSERT_EQ(run->report.threads.value_or(0), 1u) << name;
        if (rejected(kind, seed) == Rejected::SECOND_SUPPLY) {
          EXPECT_EQ(run->report.errorReason.rfind("a second supply line for node ", 0), 0u)
              << name << ": " << run->report.errorReason;
        }
        one = describe(*run);
      }
      for (const char* chunk : {"1", "19", "300"}) {
        ScopedEnvironment threads("ORVANE_THREADS", "4");
        ScopedEnvironment bytes("ORVANE_IMPORT_CHUNK_BYTES", chunk);
        const std::unique_ptr<Imported> run = importFile(path, before.prepare);
        ASSERT_EQ(describe(*run), one) << name << ", chunks of " << chunk << " bytes";
        const unsigned long long used = run->report.threads.value_or(0);
        // A rejected line may end the file's head, which is read on one thread.
        if (!before.threads) {
          EXPECT_EQ(used, 1u) << name;
        } else if (processors > 1 && seed % 3 != 0) {
          EXPECT_GT(used, 1u) << name << ", chunks of " << chunk;
        }
      }
    }
  }
}

// Every fixture, the rejected ones included, as on one thread: a line
// rejected in a max-flow file's head, after its deferred problem line, too.
TEST_F(ProblemImport, EveryFixtureImportsOnTinyChunksAsOnOneThread) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(FIXTURES))
    files.push_back(entry.path().string());
  // The order of a directory listing is unspecified. Sorting makes failures appear in the same
  // order on each run.
  std::sort(files.begin(), files.end());
  // Without this a wrong or empty folder would let the test pass with no file read.
  ASSERT_GE(files.size(), 7u);
  for (const std::string& path : files) {
    std::string one;
    {
      ScopedEnvironment threads("ORVANE_THREADS", "1");
      // The temporary result lives to the end of the full expression, and describe returns a text
      // of its own, so nothing dangles.
      one = describe(*importFile(path));
    }
    for (const char* chunk : {"1", "7"}) {
      ScopedEnvironment threads("ORVANE_THREADS", "3");
      ScopedEnvironment bytes("ORVANE_IMPORT_CHUNK_BYTES", chunk);
      EXPECT_EQ(describe(*importFile(path)), one) << path << ", chunks of " << chunk << " bytes";
    }
  }
}

// Lower bounds nearly all 0, as min-cost files have them: chunks of zeros
// only, then one with a bound, then a stretch of bounds in every line (which
// ends the sparse storing), then zeros again; -0 and fractions among them.
// Into a graph whose lowerBound reads something else by default, a 0 read
// must still read 0.
TEST_F(ProblemImport, LowerBoundsMostlyZeroReadAsOnOneThread) {
  const orvane::test::ScratchDir dir("problem-zeros");
  std::ostringstream t;
  const unsigned int nodes = 30, arcs = 900;
  t << "p min " << nodes << " " << arcs << "\nn 1 5\nn 30 -5\n";
  for (unsigned int k = 0; k < arcs; ++k) {
    std::string low = "0";
    if (k == 300)
      low = "7";
    else if (k == 301)
      low = "-0";
    else if (k == 450)
      low = "2.25";
    else if (k >= 600 && k < 700)
      low = std::to_string(k % 5 + 1);
    t << "a " << 1 + k % nodes << " " << 1 + (k * 7 + 3) % nodes << " " << low << " " << 10 + k % 13
      << " " << k % 9 << "\n";
  }
  const std::string path = dir.write("zeros.min", t.str());
  const Before befores[] = {
      {"an empty graph", nullptr, true},
      {"a lowerBound of default 3",
       [](ovn::Graph& g) {
         // The graph is empty, so this changes what later edges read. A reader that left zeros out
         // without further care would show 3 for them.
         g.getLocalProperty<ovn::DoubleProperty>("lowerBound")->setAllEdgeValue(3);
         return &g;
       },
       true},
      {"a lowerBound holding a value",
       [](ovn::Graph& g) {
         std::vector<ovn::node> n;
         g.createNodes(2, n);
         g.createEdge(n[0], n[1]);
         // Edge 0 exists and keeps its value, so here the imported edges begin at id 1.
         g.getLocalProperty<ovn::DoubleProperty>("lowerBound")->setEdgeValue(ovn::edge(0), 4);
         return &g;
       },
       true},
  };
  for (const Before& before : befores) {
    std::string one;
    {
      ScopedEnvironment threads("ORVANE_THREADS", "1");
      const std::unique_ptr<Imported> run = importFile(path, before.prepare);
      ASSERT_TRUE(run->ok) << before.name;
      const ovn::DoubleProperty* low = doubleProperty(*run->graph, "lowerBound");
      // The id of the first imported edge, whatever the setup made before it: 901 - 900 = 1 for
      // the last setup, 0 for the others.
      const unsigned int base = run->graph->edgeCount() - arcs;
      // Checks a few values against the text itself. Comparing runs alone would not notice an
      // error that all of them share.
      EXPECT_EQ(low->getEdgeValue(ovn::edge(base + 299)), 0) << before.name;
      EXPECT_EQ(low->getEdgeValue(ovn::edge(base + 300)), 7) << before.name;
      EXPECT_EQ(low->getEdgeValue(ovn::edge(base + 450)), 2.25) << before.name;
      one = describe(*run);
    }
    // The file is roughly 13000 bytes, so even chunks of 4096 split it into several, each with
    // hundreds of lines.
    for (const char* chunk : {"1", "19", "300", "4096"}) {
      ScopedEnvironment threads("ORVANE_THREADS", "6");
      ScopedEnvironment bytes("ORVANE_IMPORT_CHUNK_BYTES", chunk);
      const std::unique_ptr<Imported> run = importFile(path, before.prepare);
      // With several processors more than one thread must have run. With one, it is enough that
      // the report has a count at all.
      EXPECT_GT(run->report.threads.value_or(0), dimacs::availableProcessors() > 1 ? 1u : 0u);
      ASSERT_EQ(describe(*run), one) << before.name << ", chunks of " << chunk << " bytes";
    }
  }
}

// Each kind of the kinds' table, from a file built from its entry alone: the
// record letters and fields it gives, the values landing in the properties
// it names (integers, reals, values past 32 bits and -0 in every value), the
// warning texts and the report fields; the same on the chunk road. Then a
// record one field short, rejected in the table's words.
class EveryKind : public ProblemImport,
                  public testing::WithParamInterface<dimacs::ProblemKindInfo> {};

// The kind whose properties a graph set up for an import is listening to.
const dimacs::ProblemKindInfo* listenedKind = nullptr;

} // namespace

namespace dimacs {
void PrintTo(const ProblemKindInfo& kind, std::ostream* os) {
  *os << kind.word;
}
} // namespace dimacs

namespace {

TEST_P(EveryKind, ReadsAsItsTableEntrySaysWithTheWarningTextsAndReport) {
  const dimacs::ProblemKindInfo& kind = GetParam();
  // Its n lines name the terminals, which end the head read on one thread.
  const bool terminals = kind.kind == dimacs::ProblemKind::MAX;
  const orvane::test::ScratchDir dir(std::string("problem-kind-") + kind.word);
  const char* const tokens[] = {"1", "2.5", "3000000000", "-0"};
  const double values[] = {1, 2.5, 3000000000.0, -0.0};
  const unsigned arcs = std::size(tokens);
  std::ostringstream t;
  t << "p " << kind.word << " 4 " << arcs + 1 << "\n";
  unsigned nodeLines = 0;
  if (terminals) {
    t << "n 1 s\nn 4 t\n";
    nodeLines += 2;
  } else if (kind.nodeValue.property != nullptr) {
    t << "n 2 7\n";
    ++nodeLines;
  } else if (kind.nodeFields == 2) {
    t << "n 2\n";
    ++nodeLines;
  }
  for (unsigned a = 0; a < arcs; ++a) {
    t << kind.arcLetter << " " << 1 + a << " " << 1 + (a + 1) % 4;
    for (unsigned k = 0; k < kind.arcValueCount; ++k)
      t << " " << tokens[(a + k) % arcs];
    t << "\n";
    if (a == 1)
      t << "x 9\n";
  }
  const std::string path = dir.write(std::string("file.") + kind.extension, t.str());
  const unsigned unknownLine = nodeLines + 4;

  std::string one;
  {
    ScopedEnvironment threads("ORVANE_THREADS", "1");
    const std::unique_ptr<Imported> run = importFile(path);
    ASSERT_TRUE(run->ok) << run->error;
    const ovn::Graph& g = *run->graph;
    ASSERT_EQ(g.edgeCount(), arcs);
    for (unsigned k = 0; k < kind.arcValueCount; ++k) {
      const ovn::DoubleProperty* p = doubleProperty(g, kind.arcValues[k].property);
      ASSERT_NE(p, nullptr) << kind.arcValues[k].property;
      for (unsigned a = 0; a < arcs; ++a) {
        const double v = p->getEdgeValue(ovn::edge(a));
        EXPECT_EQ(number(v), number(values[(a + k) % arcs]))
            << kind.arcValues[k].property << " of arc " << a;
      }
    }
    for (const char* name : dimacs::PROBLEM_PROPERTY_NAMES) {
      bool named =
          kind.nodeValue.property != nullptr && std::string(kind.nodeValue.property) == name;
      for (unsigned k = 0; k < kind.arcValueCount; ++k)
        named = named || std::string(kind.arcValues[k].property) == name;
      EXPECT_EQ(g.findProperty(name) != nullptr, named) << name;
    }
    if (kind.nodeValue.property != nullptr) {
      EXPECT_EQ(doubleProperty(g, kind.nodeValue.property)->getNodeValue(ovn::node(1)), 7);
    }

    const dimacs::ReadRecords& r = run->report;
    EXPECT_EQ(r.problemKind.value_or(""), kind.word);
    EXPECT_EQ(r.declaredNodes.value_or(0), 4);
    EXPECT_EQ(r.declaredArcs.value_or(0), arcs + 1);
    EXPECT_EQ(r.arcs.value_or(0), arcs);
    EXPECT_EQ(r.nodeLines.value_or(~0ull), nodeLines);
    EXPECT_EQ(r.unknownLines.value_or(0), 1u);
    EXPECT_EQ(r.comments.value_or(~0ull), 0u);
    std::vector<std::string> texts;
    for (const dimacs::ImportWarning& w : r.warnings)
      texts.push_back(w.kind + "@" + std::to_string(w.line) + " " + w.text);
    // The shortest-path import's words, the token run into "in".
    std::vector<std::string> expected = {"unknown field@" + std::to_string(unknownLine) +
                                         " [Warning] unknown field xin line :\nx 9"};
    expected.push_back("count mismatch@1 [Warning] count mismatch: the problem line declares " +
                       std::to_string(arcs + 1) + (kind.undirected() ? " edges" : " arcs") +
                       ", the file has " + std::to_string(arcs));
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(r.warningCount.value_or(0), expected.size());
    one = describe(*run);
  }
  for (const char* chunk : {"1", "9"}) {
    ScopedEnvironment threads("ORVANE_THREADS", "4");
    ScopedEnvironment bytes("ORVANE_IMPORT_CHUNK_BYTES", chunk);
    EXPECT_EQ(describe(*importFile(path)), one) << "chunks of " << chunk << " bytes";
  }
  // A listener to the kind's properties makes the one-thread road write arc
  // by arc instead of in batches.
  listenedKind = &kind;
  EXPECT_EQ(
      describe(*importFile(
          path,
          [](ovn::Graph& g) {
            const dimacs::ProblemKindInfo& k = *listenedKind;
            for (unsigned v = 0; v < k.arcValueCount; ++v)
              g.getLocalProperty<ovn::DoubleProperty>(k.arcValues[v].property)
                  ->addListener(&listener);
            if (k.nodeValue.property != nullptr)
              g.getLocalProperty<ovn::DoubleProperty>(k.nodeValue.property)->addListener(&listener);
            return &g;
          })),
      one);

  // An arc line one field short, after another arc: the table's letter and file name.
  std::ostringstream shortLine;
  shortLine << "p " << kind.word << " 4 2\n" << kind.arcLetter << " 1 2";
  for (unsigned k = 0; k < kind.arcValueCount; ++k)
    shortLine << " 5";
  shortLine << "\n" << kind.arcLetter << " 1";
  for (unsigned k = 0; k < kind.arcValueCount; ++k)
    shortLine << " 5";
  shortLine << "\n";
  const std::unique_ptr<Imported> rejected =
      importFile(dir.write(std::string("short.") + kind.extension, shortLine.str()));
  EXPECT_FALSE(rejected->ok);
  EXPECT_EQ(rejected->report.errorLine, 3u);
  EXPECT_EQ(rejected->report.errorReason,
            std::string("too few fields for an '") + kind.arcLetter + "' line of " + kind.file);
}

INSTANTIATE_TEST_SUITE_P(Table, EveryKind, testing::ValuesIn(dimacs::PROBLEM_KINDS),
                         [](const testing::TestParamInfo<dimacs::ProblemKindInfo>& info) {
                           return std::string(info.param.word);
                         });

} // namespace
