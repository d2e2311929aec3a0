// The imports' "file::threads" parameter, loaded with dlopen as a host loads
// them: a count given caps every road of the run; absent or 0, ORVANE_THREADS
// still decides.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <orvane/PluginHeaders.h>

#include <orvane/PluginLoader.h>

#include <dimacs/ImportReport.h>
#include <dimacs/Threads.h>
#include <dimacs/ThreadsParameter.h>

#include "LoadPlugins.h"
#include "ScopedEnvironment.h"
#include "ScratchDir.h"
#include "StreamCapture.h"

namespace {

using orvane::test::ScopedEnvironment;

struct Plugin {
  const char* library;
  const char* name;
  const char* header; // the problem line's kind
};

const Plugin SHORTEST_PATHS{"libImportDIMACS.so", "DIMACS (.gr .co)", "p sp"};
const Plugin MAX_FLOW{"libImportDIMACSProblems.so", "DIMACS problems (.max .min .asn .col)",
                      "p max"};

struct ThreadsCase {
  const char* name;
  const Plugin* plugin;
  std::optional<unsigned int> parameter;
  const char* environment;
  unsigned int expected; // at most the processors
};

void PrintTo(const ThreadsCase& c, std::ostream* os) {
  *os << c.name;
}

class ThreadsParameter : public testing::TestWithParam<ThreadsCase> {
protected:
  static void SetUpTestSuite() {
    loadError =
        orvane::test::loadPlugins(ORVANE_PLUGIN_DIR, {SHORTEST_PATHS.library, MAX_FLOW.library});
  }
  void SetUp() override { ASSERT_TRUE(loadError.empty()) << loadError; }
  static std::string loadError;
};
std::string ThreadsParameter::loadError;

// A file of many arcs, so that chunks of a few bytes give every thread work.
std::string writeFile(const orvane::test::ScratchDir& dir, const Plugin& p) {
  const std::string path = dir.file(std::string("many") + (&p == &MAX_FLOW ? ".max" : ".gr"));
  std::ofstream out(path);
  const unsigned nodes = 200, arcs = 4000;
  out << p.header << ' ' << nodes << ' ' << arcs << '\n';
  if (&p == &MAX_FLOW)
    out << "n 1 s\nn 2 t\n";
  for (unsigned k = 0; k < arcs; ++k)
    out << "a " << 1 + k % nodes << ' ' << 1 + (k * 7 + 3) % nodes << ' ' << 1 + k % 9 << '\n';
  return path;
}

TEST_P(ThreadsParameter, CapsTheRunOrLeavesItToTheEnvironment) {
  const ThreadsCase& c = GetParam();
  const orvane::test::ScratchDir dir;
  const std::string path = writeFile(dir, *c.plugin);
  const ScopedEnvironment env("ORVANE_THREADS", c.environment);
  const ScopedEnvironment chunks("ORVANE_IMPORT_CHUNK_BYTES", "64");
  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  ovn::DataSet data;
  data.set<std::string>("file::filename", path);
  if (c.parameter)
    data.set<unsigned int>(dimacs::keys::IMPORT_THREADS, *c.parameter);
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(graph.get(), &data, &progress);
  std::unique_ptr<ovn::Plugin> plugin(ovn::PluginLister::getPluginObject(c.plugin->name, &context));
  auto* module = dynamic_cast<ovn::ImportModule*>(plugin.get());
  ASSERT_NE(module, nullptr);
  {
    const orvane::test::StreamCapture capture;
    ASSERT_TRUE(module->importGraph()) << progress.getError();
  }
  EXPECT_EQ(graph->edgeCount(), 4000u);
  const dimacs::ReadRecords report = dimacs::loadReport(data);
  ASSERT_TRUE(report.threads.has_value());
  EXPECT_EQ(*report.threads, std::min(c.expected, dimacs::availableProcessors()));
}

const ThreadsCase CASES[] = {
    {"GivenOverTheEnvironment", &SHORTEST_PATHS, 1u, "4", 1},
    {"GivenAboveTheEnvironment", &SHORTEST_PATHS, 3u, "1", 3},
    {"ZeroLeavesTheEnvironment", &SHORTEST_PATHS, 0u, "2", 2},
    {"AbsentLeavesTheEnvironment", &SHORTEST_PATHS, std::nullopt, "1", 1},
    {"ProblemsGivenOverTheEnvironment", &MAX_FLOW, 1u, "4", 1},
    {"ProblemsGivenAboveTheEnvironment", &MAX_FLOW, 3u, "1", 3},
    {"ProblemsAbsentLeavesTheEnvironment", &MAX_FLOW, std::nullopt, "2", 2},
};

INSTANTIATE_TEST_SUITE_P(Imports, ThreadsParameter, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<ThreadsCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
