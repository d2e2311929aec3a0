// The warning texts of both imports, loaded with dlopen as a host loads them:
// what each writes on standard output and records in its report, word for
// word, on one thread and on the chunk road. Both imports word an unknown line
// alike (the token runs into "in line :"), so a change to one is caught here.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <orvane/PluginHeaders.h>

#include <orvane/PluginLoader.h>

#include <dimacs/ImportReport.h>

#include "LoadPlugins.h"
#include "ScopedEnvironment.h"
#include "ScratchDir.h"
#include "StreamCapture.h"

namespace {

using orvane::test::ScopedEnvironment;

struct Plugin {
  const char* library;
  const char* name;
};

const Plugin SHORTEST_PATHS{"libImportDIMACS.so", "DIMACS (.gr .co)"};
const Plugin PROBLEMS{"libImportDIMACSProblems.so", "DIMACS problems (.max .min .asn .col)"};

struct WarningCase {
  const char* name;
  const Plugin* plugin;
  const char* file; // its name in the scratch folder
  std::string text;
  std::string out;                   // standard output, whole
  std::vector<std::string> warnings; // the report's, as "kind@line text"
};

void PrintTo(const WarningCase& c, std::ostream* os) {
  *os << c.name;
}

class WarningText : public testing::TestWithParam<WarningCase> {
protected:
  static void SetUpTestSuite() {
    loadError =
        orvane::test::loadPlugins(ORVANE_PLUGIN_DIR, {SHORTEST_PATHS.library, PROBLEMS.library});
  }
  void SetUp() override { ASSERT_TRUE(loadError.empty()) << loadError; }
  static std::string loadError;
};
std::string WarningText::loadError;

TEST_P(WarningText, IsWordedAsTheFrameworkWordsIt) {
  const WarningCase& c = GetParam();
  const orvane::test::ScratchDir dir;
  const std::string path = dir.file(c.file);
  std::ofstream(path) << c.text;
  // One thread, then the chunk road with blocks of a few bytes.
  for (const char* threads : {"1", "4"}) {
    const ScopedEnvironment env("ORVANE_THREADS", threads);
    const ScopedEnvironment chunks("ORVANE_IMPORT_CHUNK_BYTES", "8");
    std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
    ovn::DataSet data;
    data.set<std::string>("file::filename", path);
    ovn::SimplePluginProgress progress;
    ovn::AlgorithmContext context(graph.get(), &data, &progress);
    std::unique_ptr<ovn::Plugin> plugin(
        ovn::PluginLister::getPluginObject(c.plugin->name, &context));
    auto* module = dynamic_cast<ovn::ImportModule*>(plugin.get());
    ASSERT_NE(module, nullptr);
    std::string out;
    {
      const orvane::test::StreamCapture capture;
      ASSERT_TRUE(module->importGraph()) << progress.getError();
      out = capture.out();
    }
    EXPECT_EQ(out, c.out) << threads << " threads";
    std::vector<std::string> warnings;
    for (const dimacs::ImportWarning& w : dimacs::loadReport(data).warnings)
      warnings.push_back(w.kind + "@" + std::to_string(w.line) + " " + w.text);
    EXPECT_EQ(warnings, c.warnings) << threads << " threads";
  }
}

const WarningCase CASES[] = {
    {"GraphUnknownLine",
     &SHORTEST_PATHS,
     "g.gr",
     "p sp 2 1\nx 1 2\na 1 2 1\ncomment\n",
     "[Warning] unknown field xin line :\nx 1 2\n"
     "[Warning] unknown field commentin line :\ncomment\n",
     {"unknown field@2 [Warning] unknown field xin line :\nx 1 2",
      "unknown field@4 [Warning] unknown field commentin line :\ncomment"}},
    {"MaxFlowUnknownLine",
     &PROBLEMS,
     "f.max",
     "p max 2 1\nn 1 s\nn 2 t\nq 7\na 1 2 5\n",
     "[Warning] unknown field qin line :\nq 7\n",
     {"unknown field@4 [Warning] unknown field qin line :\nq 7"}},
    {"MaxFlowMissingSinkAndCount",
     &PROBLEMS,
     "f.max",
     "p max 2 2\nn 1 s\na 1 2 5\n",
     "[Warning] missing terminal: the max-flow file has no sink line (n ID t)\n"
     "[Warning] count mismatch: the problem line declares 2 arcs, the file has 1\n",
     {"missing terminal@1 [Warning] missing terminal: the max-flow file has no sink line (n ID t)",
      "count mismatch@1 [Warning] count mismatch: the problem line declares 2 arcs, the file "
      "has 1"}},
};

INSTANTIATE_TEST_SUITE_P(Imports, WarningText, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<WarningCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
