// The built plug-in as a host sees it: loaded with dlopen through the core's
// loader, found in the registry, run on fixture and real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

#include <orvane/PluginHeaders.h>

#include "RealData.h"
#include <orvane/DoubleProperty.h>
#include <orvane/LayoutProperty.h>
#include <orvane/PluginLoader.h>
#include <orvane/Streams.h>

namespace {

const std::string PLUGIN_NAME = "DIMACS (.gr .co)";
const std::string PLUGIN_PATH = ORVANE_PLUGIN_DIR "/libImportDIMACS.so";
const std::string FIXTURES = ORVANE_TEST_FIXTURES_DIR "/plugin/";

class LoadedPlugin : public testing::Test {
protected:
  static void SetUpTestSuite() {
    ovn::PluginLoadError error;
    loaded = ovn::PluginLibraryLoader::loadPluginLibrary(PLUGIN_PATH, &error);
    loadError = error.message;
  }
  void SetUp() override { ASSERT_TRUE(loaded) << PLUGIN_PATH << ": " << loadError; }

  static std::unique_ptr<ovn::ImportModule> create(ovn::PluginContext* context) {
    ovn::Plugin* plugin = ovn::PluginLister::getPluginObject(PLUGIN_NAME, context);
    auto* module = dynamic_cast<ovn::ImportModule*>(plugin);
    if (module == nullptr)
      delete plugin;
    return std::unique_ptr<ovn::ImportModule>(module);
  }

  static bool loaded;
  static std::string loadError;
};
bool LoadedPlugin::loaded = false;
std::string LoadedPlugin::loadError;

TEST_F(LoadedPlugin, RegistersExactlyOneFactoryOnceEvenWhenLoadedAgain) {
  EXPECT_EQ(ovn::PluginLister::registeredCount(), 1u);
  EXPECT_EQ(ovn::PluginLister::availablePlugins(), std::list<std::string>{PLUGIN_NAME});
  ASSERT_TRUE(ovn::PluginLibraryLoader::loadPluginLibrary(PLUGIN_PATH));
  EXPECT_EQ(ovn::PluginLister::registeredCount(), 1u);
}

TEST_F(LoadedPlugin, Metadata) {
  const auto* info =
      dynamic_cast<const ovn::ImportModule*>(ovn::PluginLister::pluginInformation(PLUGIN_NAME));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name(), PLUGIN_NAME);
  EXPECT_EQ(info->group(), "File");
  EXPECT_EQ(info->category(), "Import");
  EXPECT_EQ(info->getGroup(), "Import");
  EXPECT_EQ(info->icon(), ":/orvane/gui/icons/32/plugin_import_export.png");
  EXPECT_EQ(info->date(), "07/12/2010");
  EXPECT_EQ(info->info(), "Import DIMACS");
  EXPECT_EQ(info->release(), "1.1");
  EXPECT_EQ(info->orvaneRelease(), "4.8");
  EXPECT_EQ(info->major() + "." + info->minor(), "1.1");
  EXPECT_EQ(info->orvaneMajor() + "." + info->orvaneMinor(), "4.8");
  EXPECT_TRUE(info->fileExtensions().empty());
  EXPECT_FALSE(info->author().empty());
  EXPECT_TRUE(info->dependencies().empty());
}

TEST_F(LoadedPlugin, DeclaresItsTwoFilesAndItsThreads) {
  std::unique_ptr<ovn::ImportModule> plugin = create(nullptr);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->graph, nullptr);
  EXPECT_EQ(plugin->dataSet, nullptr);
  EXPECT_EQ(plugin->pluginProgress, nullptr);
  const auto& params = plugin->getParameters().getParameters();
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].name, "file::filename");
  EXPECT_EQ(params[1].name, "file::coordinates");
  // The thread count, which a caller may leave to ORVANE_THREADS.
  EXPECT_EQ(params[2].name, "file::threads");
  EXPECT_EQ(params[2].type, typeid(unsigned int).name());
  EXPECT_EQ(params[2].defaultValue, "0");
  EXPECT_FALSE(params[2].mandatory);
  for (const ovn::ParameterDescription& p : {params[0], params[1]}) {
    EXPECT_EQ(p.type, typeid(std::string).name()) << p.name;
    EXPECT_EQ(p.help.size(), 558u) << p.name;
    EXPECT_EQ(p.help.rfind("<!DOCTYPE html>", 0), 0u) << p.name;
    EXPECT_EQ(p.defaultValue, "") << p.name;
    EXPECT_TRUE(p.mandatory) << p.name;
    EXPECT_EQ(p.direction, ovn::IN_PARAM) << p.name;
  }
  EXPECT_EQ(params[0].help, params[1].help);

  // A second declaration of a taken name changes nothing.
  const ovn::ParameterDescription first = params[0];
  plugin->addInParameter<int>("file::filename", "another", "7", false);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].type, first.type);
  EXPECT_EQ(params[0].help, first.help);
  EXPECT_EQ(params[0].defaultValue, first.defaultValue);
  EXPECT_TRUE(params[0].mandatory);
}

TEST_F(LoadedPlugin, TakesGraphParametersAndProgressFromTheContext) {
  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  ovn::DataSet dataSet;
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(graph.get(), &dataSet, &progress);
  std::unique_ptr<ovn::ImportModule> plugin = create(&context);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->graph, graph.get());
  EXPECT_EQ(plugin->dataSet, &dataSet);
  EXPECT_EQ(plugin->pluginProgress, &progress);
}

TEST(CategoryConstants, ElevenNamesOfTheFramework) {
  const std::pair<const std::string&, const char*> rows[] = {
      {ovn::ALGORITHM_CATEGORY, "Algorithm"},
      {ovn::PROPERTY_ALGORITHM_CATEGORY, "Property"},
      {ovn::BOOLEAN_ALGORITHM_CATEGORY, "Selection"},
      {ovn::COLOR_ALGORITHM_CATEGORY, "Coloring"},
      {ovn::DOUBLE_ALGORITHM_CATEGORY, "Measure"},
      {ovn::INTEGER_ALGORITHM_CATEGORY, "Measure"},
      {ovn::LAYOUT_ALGORITHM_CATEGORY, "Layout"},
      {ovn::SIZE_ALGORITHM_CATEGORY, "Resizing"},
      {ovn::STRING_ALGORITHM_CATEGORY, "Labeling"},
      {ovn::IMPORT_CATEGORY, "Import"},
      {ovn::EXPORT_CATEGORY, "Export"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.first, row.second);
}

// A whole import as a host runs it: object from the registry, parameters set, importGraph.
struct Imported {
  bool ok = false;
  std::string error;
  std::unique_ptr<ovn::Graph> graph{ovn::newGraph()};
};

Imported importThroughRegistry(const std::string& gr, const std::string& co) {
  Imported result;
  ovn::DataSet dataSet;
  dataSet.set<std::string>("file::filename", gr);
  if (!co.empty())
    dataSet.set<std::string>("file::coordinates", co);
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(result.graph.get(), &dataSet, &progress);
  std::unique_ptr<ovn::Plugin> plugin(ovn::PluginLister::getPluginObject(PLUGIN_NAME, &context));
  auto* module = dynamic_cast<ovn::ImportModule*>(plugin.get());
  if (module == nullptr) {
    result.error = "no import object";
    return result;
  }
  result.ok = module->importGraph();
  result.error = progress.getError();
  return result;
}

TEST_F(LoadedPlugin, ImportsFixtureEndToEnd) {
  Imported run = importThroughRegistry(FIXTURES + "small.gr", FIXTURES + "small.co");
  ASSERT_TRUE(run.ok) << run.error;
  ovn::Graph* g = run.graph.get();
  EXPECT_EQ(g->nodeCount(), 4u);
  EXPECT_EQ(g->edgeCount(), 5u);
  auto* weights = dynamic_cast<ovn::DoubleProperty*>(g->findProperty("weights"));
  auto* layout = dynamic_cast<ovn::LayoutProperty*>(g->findProperty("viewLayout"));
  ASSERT_NE(weights, nullptr);
  ASSERT_NE(layout, nullptr);
  ASSERT_NE(g->findProperty("viewLabel"), nullptr);
  EXPECT_EQ(g->findProperty("viewLabel")->getTypename(), "string");
  EXPECT_EQ(g->findProperty("viewLabel")->getNodeStringValue(ovn::node(1)), "hub");
  EXPECT_EQ(weights->getEdgeValue(ovn::edge(1)), 4.5);
  EXPECT_EQ(layout->getNodeValue(ovn::node(0)), ovn::Coord(-73.5f, 40.25f, 0.0f));
}

struct RealFile {
  const char* graphFile;
  const char* coordFile;
  bool ok;
  unsigned int nodes;
  unsigned int edges;
  unsigned int rejectedLine; // 0 when the import succeeds
};

// CTest lists a case by its name, not by its bytes.
void PrintTo(const RealFile& c, std::ostream* os) {
  *os << c.graphFile;
}

// Counts from the files' README; the 0-based file is rejected at its first id 0.
const RealFile REAL_FILES[] = {
    {"rome99.gr", "", true, 3353, 8870, 0},
    {"DE.gr", "", true, 49109, 121024, 0},
    {"USA-road-d.NY.small.gr", "USA-road-d.NY.small.co", true, 264346, 2050, 0},
    {"GTgraph-sample.gr", "", true, 64, 300, 0},
    {"iantowns-sample.gr", "", true, 10, 26, 0},
    {"gapbs-4-0based.gr", "", false, 14, 0, 3},
};

class RealData : public LoadedPlugin, public testing::WithParamInterface<RealFile> {};

TEST_P(RealData, ImportsWithTheCountsOfItsReadme) {
  const RealFile& f = GetParam();
  const std::string dir = ORVANE_REAL_DATA_DIR;
  ORVANE_NEED_DATA(dir, dir + "/" + f.graphFile);
  const std::string gr = dir + "/" + f.graphFile;
  const std::string co = *f.coordFile ? dir + "/" + f.coordFile : "";
  Imported run = importThroughRegistry(gr, co);
  EXPECT_EQ(run.ok, f.ok) << run.error;
  EXPECT_EQ(run.graph->nodeCount(), f.nodes);
  EXPECT_EQ(run.graph->edgeCount(), f.edges);
  if (f.ok) {
    EXPECT_EQ(run.error, "");
  } else {
    std::ostringstream expected;
    expected << "An error occurs while parsing file : " << gr << "\n at line " << f.rejectedLine
             << "\n";
    EXPECT_EQ(run.error, expected.str());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RealData, testing::ValuesIn(REAL_FILES),
                         [](const testing::TestParamInfo<RealFile>& info) {
                           std::string name = info.param.graphFile;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

} // namespace
