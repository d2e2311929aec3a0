// The export against the import: what the export writes reads back to the
// same graph, bit for bit, and writing that again gives the same bytes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <dimacs/ExactCoordinates.h>
#include <dimacs/ImportReport.h>

#include "ExportDIMACS.h"
#include "FullBuffer.h"
#include "GraphFingerprint.h"
#include "ImportDIMACS.h"
#include "RealData.h"
#include "ScopedEnvironment.h"
#include "ScratchDir.h"
#include "Slurp.h"
#include "StreamCapture.h"

namespace {

using orvane::test::FullBuffer;
using orvane::test::graphFingerprint;
using orvane::test::ScratchDir;
using orvane::test::slurp;

using orvane::test::ScopedEnvironment;

struct Imported {
  std::unique_ptr<ovn::Graph> graph{ovn::newGraph()};
  ovn::DataSet report;
  bool ok = false;
  std::string error;
};

Imported importFiles(const std::string& gr, const std::string& co = "", bool exact = false) {
  Imported result;
  result.report.set<std::string>("file::filename", gr);
  if (exact)
    result.report.set<bool>("file::exact_coordinates", true);
  if (!co.empty())
    result.report.set<std::string>("file::coordinates", co);
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(result.graph.get(), &result.report, &progress);
  ImportDIMACS import(&context);
  // The import's warnings about odd lines of real files are no concern here.
  const orvane::test::StreamCapture quiet;
  result.ok = import.importGraph();
  result.error = progress.getError();
  return result;
}

struct Exported {
  bool ok = false;
  std::string gr, co, error;
  ovn::DataSet parameters;
};

// Exports g with params; the coordinate file, when asked for, in dir.
Exported exportGraph(ovn::Graph& g, ovn::DataSet params, const ScratchDir* dir = nullptr,
                     const std::string& coName = "out.co") {
  Exported result;
  result.parameters = params;
  if (dir != nullptr && !result.parameters.exist("file::coordinates"))
    result.parameters.set<std::string>("file::coordinates", dir->file(coName));
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(&g, &result.parameters, &progress);
  ExportDIMACS exporter(&context);
  std::ostringstream out;
  result.ok = exporter.exportGraph(out);
  result.gr = out.str();
  result.error = progress.getError();
  if (dir != nullptr)
    result.co = slurp(dir->file(coName));
  EXPECT_EQ(result.ok, !progress.hasError()) << result.error;
  return result;
}

ovn::DataSet placedFrom(const ovn::DataSet& report) {
  ovn::DataSet params;
  std::vector<bool> placed;
  if (report.get<std::vector<bool>>(dimacs::keys::PLACED_NODES, placed))
    params.set<std::vector<bool>>("export::placed", placed);
  return params;
}

struct RoundTripCase {
  std::string name, gr, co;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<RoundTripCase> roundTripCases() {
  const std::string fixtures = std::string(ORVANE_TEST_FIXTURES_DIR) + "/plugin/";
  const std::string examples = std::string(ORVANE_SOURCE_DIR) + "/examples/";
  std::vector<RoundTripCase> cases = {
      {"small", fixtures + "small.gr", fixtures + "small.co"},
      {"crlf", fixtures + "crlf-line-ends.gr", fixtures + "crlf-line-ends.co"},
      {"no_final_line_feed", fixtures + "no-final-line-feed.gr",
       fixtures + "no-final-line-feed.co"},
      {"blank_lines_at_end", fixtures + "blank-lines-at-end.gr", ""},
      {"comments_only", fixtures + "comments-only.gr", ""},
      {"empty", fixtures + "empty.gr", ""},
      {"roads_grid", examples + "roads-grid.gr", examples + "roads-grid.co"},
  };
  // Every real file, the coordinate files with the graph they belong to.
  const std::string real = ORVANE_REAL_DATA_DIR;
  if (DIR* dir = ::opendir(real.c_str())) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
      names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      std::string id = n;
      std::replace_if(
          id.begin(), id.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
          '_');
      if (n.size() > 3 && n.compare(n.size() - 3, 3, ".gr") == 0)
        cases.push_back({"real_" + id, real + "/" + n, ""});
      if (n.size() > 3 && n.compare(n.size() - 3, 3, ".co") == 0)
        cases.push_back({"real_" + id, real + "/USA-road-d.NY.small.gr", real + "/" + n});
    }
  }
  return cases;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

} // namespace

TEST_P(RoundTrip, ReadsBackBitForBitAndWritesTheSameBytesAgain) {
  const RoundTripCase& c = GetParam();
  const Imported source = importFiles(c.gr, c.co);
  if (!source.ok)
    GTEST_SKIP() << "the import refuses " << c.gr << ": " << source.error;
  ScratchDir dir("orvane-export-test");
  const bool coords = !c.co.empty();
  const Exported first =
      exportGraph(*source.graph, placedFrom(source.report), coords ? &dir : nullptr, "first.co");
  ASSERT_TRUE(first.ok) << first.error;

  const std::string grPath = dir.write("first.gr", first.gr);
  const Imported back = importFiles(grPath, coords ? dir.file("first.co") : "");
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(graphFingerprint(*back.graph), graphFingerprint(*source.graph));

  const Exported second =
      exportGraph(*back.graph, placedFrom(back.report), coords ? &dir : nullptr, "second.co");
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.gr, first.gr);
  EXPECT_EQ(second.co, first.co);
}

INSTANTIATE_TEST_SUITE_P(Files, RoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& info) { return info.param.name; });

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

float floatOfBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A graph of n nodes and the arcs given, with its three properties.
struct Built {
  std::unique_ptr<ovn::Graph> root{ovn::newGraph()};
  ovn::Graph* graph = nullptr; // what is exported: the root or a subgraph
  std::vector<ovn::node> nodes;
  std::vector<ovn::edge> edges;
  ovn::DoubleProperty* weights = nullptr;
  ovn::StringProperty* labels = nullptr;
  ovn::LayoutProperty* layout = nullptr;
  ovn::DataSet params;

  Built(unsigned n, std::vector<std::pair<unsigned, unsigned>> arcs) {
    graph = root.get();
    root->createNodes(n, nodes);
    for (const auto& a : arcs)
      edges.push_back(root->createEdge(nodes[a.first], nodes[a.second]));
    weights = root->getProperty<ovn::DoubleProperty>("weights");
    labels = root->getProperty<ovn::StringProperty>("viewLabel");
    layout = root->getProperty<ovn::LayoutProperty>("viewLayout");
  }
};

struct TableCase {
  const char* name;
  std::function<void(Built&)> build;
  bool coordinates;
  bool ok;
  // The body after the two head lines of each file, or a part of the error.
  const char* gr;
  const char* co;
};

void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.name;
}

// Everything after the comment and problem lines.
std::string body(const std::string& file) {
  std::size_t at = 0;
  for (int line = 0; line < 2 && at != std::string::npos; ++line) {
    at = file.find('\n', at);
    if (at != std::string::npos)
      ++at;
  }
  return at == std::string::npos ? std::string() : file.substr(at);
}

const TableCase TABLE[] = {
    {"SubgraphIsWrittenDenselyInOrder",
     [](Built& b) {
       for (unsigned k = 0; k < 5; ++k)
         b.weights->setEdgeValue(b.edges[k], k + 1);
       b.graph = b.root->addSubGraph("part");
       // Nodes 0, 2 and 4 are DIMACS ids 1, 2 and 3.
       b.graph->addEdge(b.edges[1]); // 2 -> 4
       b.graph->addEdge(b.edges[4]); // 4 -> 0
       b.weights->setNodeValue(b.nodes[4], 7);
       b.labels->setNodeValue(b.nodes[3], "outside"); // not in the subgraph
     },
     false, true, "a 2 3 2\na 3 1 5\nn 3 7\n", ""},
    {"SpecialRealsAndLabels",
     [](Built& b) {
       const double w[] = {-0.0, NaN, INF, -INF, 0.1};
       for (unsigned k = 0; k < 5; ++k)
         b.weights->setEdgeValue(b.edges[k], w[k]);
       b.weights->setNodeValue(b.nodes[0], -0.0);
       b.weights->setNodeValue(b.nodes[1], 2.5);
       b.labels->setNodeValue(b.nodes[1], "north");
       b.labels->setNodeValue(b.nodes[2], "x\v\x01");
       b.weights->setNodeValue(b.nodes[3], -NaN);
       b.weights->setNodeValue(b.nodes[4], 1e300);
     },
     false, true,
     "a 1 2 -0\na 3 5 nan\na 4 1 inf\na 2 2 -inf\na 5 1 0.1\n"
     "n 1 -0\nn 2 2.5 north\nn 3 0 x\v\x01\nn 4 -nan\nn 5 1e+300\n",
     ""},
    {"IntegersAsDigitsAndLargeOnesExactly",
     [](Built& b) {
       const double w[] = {1e6, -2147483649.0, 9007199254740992.0, 1e17, 123456.5};
       for (unsigned k = 0; k < 5; ++k)
         b.weights->setEdgeValue(b.edges[k], w[k]);
     },
     false, true,
     "a 1 2 1000000\na 3 5 -2147483649\na 4 1 9007199254740992\na 2 2 1e+17\na 5 1 123456.5\n", ""},
    {"FloatCoordinatesReadBackAsStored",
     [](Built& b) {
       // 0x15ae43fd is the one float whose shortest text rounds to a neighbour
       // through a double (eight digits do come back); 0x4120000b needs nine.
       b.layout->setNodeValue(b.nodes[0], ovn::Coord(floatOfBits(0x15ae43fd), -0.0f, 0));
       b.layout->setNodeValue(b.nodes[1], ovn::Coord(floatOfBits(0x4120000b), 0.1f, 0));
       b.layout->setNodeValue(b.nodes[2], ovn::Coord(-74099448.0f, 1e30f, 0));
       b.layout->setNodeValue(b.nodes[4], ovn::Coord(std::numeric_limits<float>::quiet_NaN(),
                                                     -std::numeric_limits<float>::infinity(), 0));
     },
     true, true, "a 1 2 0\na 3 5 0\na 4 1 0\na 2 2 0\na 5 1 0\n",
     "v 1 7.0385307e-26 -0\nv 2 10.0000105 0.1\nv 3 -74099448 1e+30\nv 5 nan -inf\n"},
    {"PlacedMarksWriteANodeAtTheDefaultAndLeaveOthersOut",
     [](Built& b) {
       b.layout->setNodeValue(b.nodes[0], ovn::Coord(3, 4, 0));
       b.layout->setNodeValue(b.nodes[2], ovn::Coord(5, 6, 0));
       b.params.set<std::vector<bool>>("export::placed", {false, true, true});
     },
     true, true, "a 1 2 0\na 3 5 0\na 4 1 0\na 2 2 0\na 5 1 0\n", "v 2 0 0\nv 3 5 6\n"},
    {"LabelWithABlankIsRefused", [](Built& b) { b.labels->setNodeValue(b.nodes[3], "two words"); },
     false, false, "The label \"two words\" of node 3 (DIMACS id 4) holds a blank", ""},
    // The reader splits at blanks alone; a carriage return stays in the token.
    {"LabelsWithTabsAndCarriageReturnsAreWritten",
     [](Built& b) {
       b.labels->setNodeValue(b.nodes[1], "a\tb");
       b.labels->setNodeValue(b.nodes[3], "\tc\rd\r");
     },
     false, true, "a 1 2 0\na 3 5 0\na 4 1 0\na 2 2 0\na 5 1 0\nn 2 0 a\tb\nn 4 0 \tc\rd\r\n", ""},
    {"ExactCoordinatesWhereTheLayoutStillHoldsThem",
     [](Built& b) {
       auto exact = std::make_shared<dimacs::ExactCoordinates>();
       exact->put(0, -73530767, 40780000);
       exact->put(2, 1, 1); // node 2 moved since: its layout value is written
       b.layout->setNodeValue(b.nodes[0], ovn::Coord(-73530767.0f, 40780000.0f, 0));
       b.layout->setNodeValue(b.nodes[2], ovn::Coord(5, 6, 0));
       b.params.set<dimacs::SharedExactCoordinates>("export::exact_coordinates", exact);
     },
     true, true, "a 1 2 0\na 3 5 0\na 4 1 0\na 2 2 0\na 5 1 0\n",
     "v 1 -73530767 40780000\nv 3 5 6\n"},
    {"ExactFractionsAsTheFileWroteThem",
     [](Built& b) {
       auto exact = std::make_shared<dimacs::ExactCoordinates>();
       exact->put(1, 7, 0.123456789);
       b.layout->setNodeValue(b.nodes[1], ovn::Coord(7.0f, 0.123456789f, 0));
       b.params.set<dimacs::SharedExactCoordinates>("export::exact_coordinates", exact);
     },
     true, true, "a 1 2 0\na 3 5 0\na 4 1 0\na 2 2 0\na 5 1 0\n", "v 2 7 0.123456789\n"},
    {"LabelWithALineEndIsRefusedTheFirstNamed",
     [](Built& b) {
       b.labels->setNodeValue(b.nodes[4], "b\rc");
       b.labels->setNodeValue(b.nodes[2], "a\n");
     },
     false, false, "\"a\\n\" of node 2 (DIMACS id 3)", ""},
    {"DroppedLabelsLeaveTheWeight",
     [](Built& b) {
       b.labels->setNodeValue(b.nodes[1], "a b");
       b.labels->setNodeValue(b.nodes[2], "c\nd");
       b.weights->setNodeValue(b.nodes[2], 4);
       b.labels->setNodeValue(b.nodes[3], "kept");
       b.params.set<bool>("export::drop_labels", true);
     },
     false, true, "a 1 2 0\na 3 5 0\na 4 1 0\na 2 2 0\na 5 1 0\nn 3 4\nn 4 0 kept\n", ""},
    {"ZIsRefused", [](Built& b) { b.layout->setNodeValue(b.nodes[2], ovn::Coord(1, 2, 0.5f)); },
     true, false, "node 2 (DIMACS id 3) is at z = 0.5", ""},
    {"MinusZeroZIsRefused",
     [](Built& b) { b.layout->setNodeValue(b.nodes[0], ovn::Coord(1, 2, -0.0f)); }, true, false,
     "node 0 (DIMACS id 1) is at z = -0", ""},
    {"DroppedZLeavesXAndY",
     [](Built& b) {
       b.layout->setNodeValue(b.nodes[2], ovn::Coord(1, 2, 0.5f));
       b.params.set<bool>("export::drop_z", true);
     },
     true, true, "a 1 2 0\na 3 5 0\na 4 1 0\na 2 2 0\na 5 1 0\n", "v 3 1 2\n"},
    {"WeightsOfAnotherTypeAreRefused",
     [](Built& b) {
       b.root->attachLocalProperty("weights", new ovn::StringProperty(b.root.get(), "weights"));
     },
     false, false, "Property \"weights\" has value type string", ""},
    {"UnknownCompressionIsRefused",
     [](Built& b) { b.params.set<std::string>("file::coordinates_compression", "lz4"); }, true,
     false, "Unknown compression \"lz4\"", ""},
    {"ParameterOfAnotherTypeIsRefused", [](Built& b) { b.params.set<int>("export::drop_z", 1); },
     false, false, "Parameter \"export::drop_z\" must be a bool", ""},
};

class Table : public ::testing::TestWithParam<TableCase> {};

} // namespace

TEST_P(Table, WritesOrRefusesAsExpected) {
  const TableCase& c = GetParam();
  Built b(5, {{0, 1}, {2, 4}, {3, 0}, {1, 1}, {4, 0}});
  c.build(b);
  ScratchDir dir("orvane-export-test");
  const Exported out = exportGraph(*b.graph, b.params, c.coordinates ? &dir : nullptr);
  if (!c.ok) {
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find(c.gr), std::string::npos) << out.error;
    // Nothing was written: the checks come before the first byte.
    EXPECT_EQ(out.gr, "");
    return;
  }
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.gr.rfind("c ", 0), 0u);
  EXPECT_EQ(body(out.gr), c.gr);
  if (c.coordinates) {
    EXPECT_EQ(out.co.rfind("c ", 0), 0u);
    EXPECT_NE(out.co.find("\np aux sp co 5\n"), std::string::npos) << out.co;
    EXPECT_EQ(body(out.co), c.co);
  }
  // What was written reads back to the same values (a subgraph's ids aside).
  if (b.graph != b.root.get() || b.params.exist("export::drop_labels") ||
      b.params.exist("export::drop_z") || b.params.exist("export::placed"))
    return;
  const std::string gr = dir.write("back.gr", out.gr);
  const Imported back = importFiles(gr, c.coordinates ? dir.file("out.co") : "");
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(graphFingerprint(*back.graph), graphFingerprint(*b.root));
}

INSTANTIATE_TEST_SUITE_P(Export, Table, ::testing::ValuesIn(TABLE),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A graph big enough for many blocks on every thread: 400 000 arcs with
// integer and real weights, labels, and positions of all kinds.
Built bigGraph(unsigned n = 150000, unsigned m = 400000) {
  std::mt19937 rng(7);
  std::vector<std::pair<unsigned, unsigned>> arcs;
  for (unsigned k = 0; k < m; ++k)
    arcs.emplace_back(rng() % n, rng() % n);
  Built b(n, arcs);
  for (unsigned k = 0; k < arcs.size(); ++k)
    b.weights->setEdgeValue(b.edges[k], k % 3 == 0 ? double(rng() % 100000)
                                                   : std::ldexp(double(rng()), -int(rng() % 40)));
  for (unsigned k = 0; k < n; k += 7) {
    b.labels->setNodeValue(b.nodes[k], "n" + std::to_string(k));
    b.weights->setNodeValue(b.nodes[k], k * 0.25);
  }
  for (unsigned k = 0; k < n; ++k)
    if (k % 11 != 0)
      b.layout->setNodeValue(b.nodes[k],
                             ovn::Coord(float(rng()) / 3.0f, -float(rng() % 90000000), 0));
  return b;
}

} // namespace

TEST(ExportThreads, OneThreadAndSeveralWriteTheSameBytes) {
  Built b = bigGraph();
  ScratchDir dir("orvane-export-test");
  Exported one, several;
  {
    const ScopedEnvironment threads("ORVANE_THREADS", "1");
    one = exportGraph(*b.graph, b.params, &dir, "one.co");
  }
  {
    const ScopedEnvironment threads("ORVANE_THREADS", "7");
    several = exportGraph(*b.graph, b.params, &dir, "several.co");
  }
  ASSERT_TRUE(one.ok) << one.error;
  ASSERT_TRUE(several.ok) << several.error;
  EXPECT_GT(one.gr.size(), 400000u * 8);
  EXPECT_TRUE(one.gr == several.gr);
  EXPECT_TRUE(one.co == several.co);
  unsigned long long placed = 0;
  ASSERT_TRUE(several.parameters.get<unsigned long long>("export::placed_count", placed));
  EXPECT_EQ(placed, 150000u - (150000u + 10) / 11);

  const std::string gr = dir.write("back.gr", several.gr);
  const Imported back = importFiles(gr, dir.file("several.co"));
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(graphFingerprint(*back.graph), graphFingerprint(*b.root));
}

// Either file failing fails the export with its own reason, and leaves no
// coordinate file that could pass for a whole one.
TEST(ExportFailures, AFailingFileIsReportedOnEveryThreadCount) {
  Built b = bigGraph();
  ScratchDir dir("orvane-export-test");
  for (const char* threads : {"1", "5"}) {
    const ScopedEnvironment env("ORVANE_THREADS", threads);
    {
      FullBuffer full(1 << 20);
      std::ostream os(&full);
      ovn::SimplePluginProgress progress;
      ovn::DataSet params;
      params.set<std::string>("file::coordinates", dir.file("cut.co"));
      ovn::AlgorithmContext context(b.graph, &params, &progress);
      ExportDIMACS exporter(&context);
      EXPECT_FALSE(exporter.exportGraph(os)) << threads;
      EXPECT_NE(progress.getError().find("Writing the graph file failed after "), std::string::npos)
          << progress.getError();
      EXPECT_NE(::access(dir.file("cut.co").c_str(), F_OK), 0) << "a cut coordinate file stays";
    }
    {
      ovn::DataSet params;
      params.set<std::string>("file::coordinates", "/dev/full");
      const Exported out = exportGraph(*b.graph, params);
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.error,
                "Writing the coordinate file /dev/full failed: No space left on device.");
    }
  }
}

// The coordinate file is compressed as its name (the one messages give, when
// one is given) or the parameter says, and the import reads it back to the
// same positions.
TEST(ExportCompression, CoordinateFileReadsBackInEveryFormat) {
  Built b = bigGraph(20000, 1000);
  ScratchDir dir("orvane-export-test");
  const std::string gr = dir.file("graph.gr");
  const struct {
    const char* name;
    const char* compression;
    const char* magic;
    const char* shownAs = ""; // export::coordinates_name
  } rows[] = {{"by-name.co.gz", "", "\x1f\x8b"},
              {"by-name.co.zst", "", "\x28\xb5\x2f\xfd"},
              {"by-name.co.xz", "",
               "\xfd"
               "7zXZ"},
              {"by-name.co.bz2", "", "BZh"},
              {"plain-despite.gz", "none", "c "},
              {"chosen.co", "zstd", "\x28\xb5\x2f\xfd"},
              {"temporary-1", "", "\x1f\x8b", "target.co.gz"},
              {"temporary-2", "", "c ", "target.co"},
              {"temporary-3", "xz",
               "\xfd"
               "7zXZ",
               "target.co.gz"}};
  for (const auto& row : rows) {
    ovn::DataSet params;
    if (*row.compression != '\0')
      params.set<std::string>("file::coordinates_compression", row.compression);
    if (*row.shownAs != '\0')
      params.set<std::string>("export::coordinates_name", row.shownAs);
    const Exported out = exportGraph(*b.graph, params, &dir, row.name);
    ASSERT_TRUE(out.ok) << row.name << ": " << out.error;
    EXPECT_EQ(out.co.rfind(row.magic, 0), 0u) << row.name;
    dir.write("graph.gr", out.gr);
    const Imported back = importFiles(gr, dir.file(row.name));
    ASSERT_TRUE(back.ok) << row.name << ": " << back.error;
    EXPECT_EQ(graphFingerprint(*back.graph), graphFingerprint(*b.root)) << row.name;
  }
}

TEST(ExportFailures, ACoordinateFileThatCannotBeMadeStopsBeforeTheGraphFile) {
  Built b(2, {{0, 1}});
  ScratchDir dir("orvane-export-test");
  ovn::DataSet params;
  params.set<std::string>("file::coordinates", dir.file("no/such/folder.co"));
  const Exported out = exportGraph(*b.graph, params);
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.error.find(dir.file("no/such/folder.co") + ": No such file or directory"),
            std::string::npos)
      << out.error;
  EXPECT_EQ(out.gr, "");
}

// Written through a temporary file, the coordinate file is named as the
// caller names it, not by the path opened.
TEST(ExportFailures, ACoordinateFileIsNamedAsTheCallerNamesIt) {
  Built b(2, {{0, 1}});
  ScratchDir dir("orvane-export-test");
  ovn::DataSet params;
  params.set<std::string>("file::coordinates", dir.file("no/such/.target.co.tmp"));
  params.set<std::string>("export::coordinates_name", "target.co");
  const Exported out = exportGraph(*b.graph, params);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error, "Cannot write the coordinate file target.co: No such file or directory.");
}

TEST(ExportFailures, MissingContextPartsFailWithoutACrash) {
  std::ostringstream out;
  ExportDIMACS noContext(nullptr);
  std::ostringstream errors;
  ovn::setErrorOutput(&errors);
  EXPECT_FALSE(noContext.exportGraph(out));
  ovn::setErrorOutput(nullptr);
  EXPECT_NE(errors.str().find("no progress object"), std::string::npos);
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext noGraph(nullptr, nullptr, &progress);
  ExportDIMACS withoutGraph(&noGraph);
  EXPECT_FALSE(withoutGraph.exportGraph(out));
  EXPECT_EQ(progress.getError(), "No graph to export.");
  EXPECT_EQ(out.str(), "");
}

namespace {

namespace export_keys {
const char EXACT[] = "export::exact_coordinates";
const char ROUNDED[] = "export::rounded_coordinates";
} // namespace export_keys

std::vector<std::string> coordinateLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("v ", 0) == 0)
      lines.push_back(line);
  return lines;
}

// The two files through import and export, the exact coordinates asked for
// or not; the warnings of the export in warnings.
Exported throughExact(const std::string& gr, const std::string& co, bool exact,
                      const ScratchDir& dir, unsigned long long& rounded, std::string& warnings) {
  Imported in = importFiles(gr, co, exact);
  EXPECT_TRUE(in.ok) << in.error;
  unsigned long long threads = 0;
  in.report.get<unsigned long long>(dimacs::keys::THREADS, threads);
  const char* asked = std::getenv("ORVANE_THREADS");
  EXPECT_EQ(threads > 1, asked != nullptr && std::string(asked) != "1") << threads;
  rounded = 0;
  EXPECT_TRUE(in.report.get<unsigned long long>(dimacs::keys::ROUNDED_COORDINATES, rounded));
  ovn::DataSet params = placedFrom(in.report);
  dimacs::SharedExactCoordinates table;
  EXPECT_EQ(in.report.get(dimacs::keys::EXACT_COORDINATES, table), exact);
  if (table)
    params.set(export_keys::EXACT, table);
  params.set<unsigned long long>(export_keys::ROUNDED, rounded);
  const orvane::test::StreamCapture capture;
  Exported out = exportGraph(*in.graph, params, &dir);
  warnings = capture.warnings();
  return out;
}

// A road: the thread count, and a chunk size that sends even small files
// through the chunks (the coordinate file then read beside the graph file).
struct Road {
  const char* name;
  const char* threads;
  const char* chunkBytes;
};

void PrintTo(const Road& r, std::ostream* os) {
  *os << r.name;
}

class ExactCoordinates : public ::testing::TestWithParam<Road> {
protected:
  const orvane::test::ScopedEnvironment threads{"ORVANE_THREADS", GetParam().threads};
  const orvane::test::ScopedEnvironment chunks{"ORVANE_IMPORT_CHUNK_BYTES", GetParam().chunkBytes};
};

} // namespace

// The New York coordinates' 8 digits, through the one-thread road and the
// threads (the coordinate file read beside the graph file).
TEST_P(ExactCoordinates, NewYorkComesBackDigitForDigit) {
  const std::string real = ORVANE_REAL_DATA_DIR;
  const std::string gr = real + "/USA-road-d.NY.small.gr", co = real + "/USA-road-d.NY.mid.co";
  if (!orvane::test::exists(gr) || !orvane::test::exists(co)) {
    if (orvane::test::dataExpected(real))
      FAIL() << "no " << co;
    GTEST_SKIP() << "no real data in " << real;
  }
  ScratchDir dir("orvane-exact-test");
  const std::vector<std::string> source = coordinateLines(slurp(co));
  ASSERT_EQ(source.size(), 100000u);
  unsigned long long rounded = 0;
  std::string warnings;

  const Exported exact = throughExact(gr, co, true, dir, rounded, warnings);
  ASSERT_TRUE(exact.ok) << exact.error;
  EXPECT_EQ(rounded, 96470u); // the lines a float does not hold
  EXPECT_EQ(coordinateLines(exact.co), source);
  EXPECT_EQ(warnings, "");
  std::vector<std::string> reported{"not stored"};
  EXPECT_TRUE(exact.parameters.get("export::warnings", reported));
  EXPECT_TRUE(reported.empty());

  // Without them: the layout's values, and a warning with the count.
  const Exported plain = throughExact(gr, co, false, dir, rounded, warnings);
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(rounded, 96470u);
  const std::vector<std::string> written = coordinateLines(plain.co);
  ASSERT_EQ(written.size(), source.size());
  std::size_t differ = 0;
  for (std::size_t k = 0; k < source.size(); ++k)
    differ += written[k] != source[k];
  EXPECT_EQ(differ, 96470u);
  EXPECT_NE(warnings.find("96470 coordinate lines were rounded to single precision"),
            std::string::npos)
      << warnings;
  // The same text as a value, for a caller that does not read the stream.
  ASSERT_TRUE(plain.parameters.get("export::warnings", reported));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(warnings, "Warning: " + reported[0] + "\n");
}

// A fraction after many integers widens the table on the way, on every road.
TEST_P(ExactCoordinates, AFractionAmongIntegersWidensTheTable) {
  ScratchDir dir("orvane-exact-test");
  constexpr unsigned N = 300000;
  std::string gr = "p sp " + std::to_string(N) + " 1\na 1 2 1\n";
  std::string co = "p aux sp co " + std::to_string(N) + "\n";
  for (unsigned k = 1; k <= N; ++k)
    co += "v " + std::to_string(k) + " " +
          (k == 250000 ? std::string("-73.123456789") : std::to_string(-73000000 - int(k))) + " " +
          std::to_string(40000000 + 7 * k) + "\n";
  const std::string grPath = dir.write("in.gr", gr), coPath = dir.write("in.co", co);
  unsigned long long rounded = 0;
  std::string warnings;
  const Exported out = throughExact(grPath, coPath, true, dir, rounded, warnings);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_GT(rounded, 0u);
  EXPECT_EQ(coordinateLines(out.co), coordinateLines(co));
}

INSTANTIATE_TEST_SUITE_P(Roads, ExactCoordinates,
                         ::testing::Values(Road{"OneThread", "1", ""},
                                           Road{"Chunks", "4", "65536"}),
                         [](const auto& info) { return std::string(info.param.name); });
