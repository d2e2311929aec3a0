// The built export module as a host sees it: the plug-in folder loaded with
// dlopen through the core's loader, the export found by category and name
// beside the plug-ins of the same folder, and run.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <orvane/PluginHeaders.h>

#include <orvane/DoubleProperty.h>
#include <orvane/PluginLoader.h>

namespace {

const std::string NAME = "DIMACS problems (.max .min .asn .col)";

} // namespace

TEST(LoadedProblemExport, IsFoundByCategoryAndNameAndWrites) {
  std::vector<ovn::PluginLoadError> errors;
  ASSERT_TRUE(ovn::PluginLibraryLoader::loadPlugins(ORVANE_PLUGIN_DIR, errors));
  for (const ovn::PluginLoadError& e : errors)
    ADD_FAILURE() << e.file << ": " << e.message;
  ASSERT_TRUE(ovn::PluginLister::pluginExists(NAME, ovn::EXPORT_CATEGORY));
  const ovn::Plugin* info = ovn::PluginLister::pluginInformation(NAME, ovn::EXPORT_CATEGORY);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->category(), "Export");
  EXPECT_EQ(info->group(), "File");

  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  std::vector<ovn::node> nodes;
  graph->createNodes(3, nodes);
  const ovn::edge e = graph->createEdge(nodes[2], nodes[0]);
  graph->getProperty<ovn::DoubleProperty>("capacity")->setEdgeValue(e, 6);
  ovn::DataSet values;
  values.set<std::string>("dimacs::problem_kind", "max");
  values.set<unsigned long long>("dimacs::source", 2);
  values.set<unsigned long long>("dimacs::sink", 0);
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(graph.get(), &values, &progress);
  std::unique_ptr<ovn::Plugin> plugin(
      ovn::PluginLister::getPluginObject(NAME, &context, ovn::EXPORT_CATEGORY));
  auto* exporter = dynamic_cast<ovn::ExportModule*>(plugin.get());
  ASSERT_NE(exporter, nullptr);
  EXPECT_EQ(exporter->fileExtension(), "max");
  std::ostringstream out;
  ASSERT_TRUE(exporter->exportGraph(out)) << progress.getError();
  const std::string text = out.str();
  EXPECT_EQ(text.substr(text.find("\np ") + 1), "p max 3 1\nn 3 s\nn 1 t\na 3 1 6\n");
}
