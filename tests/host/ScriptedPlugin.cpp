// An import plug-in whose graph file says what it does, for the host's side of
// an import apart from the DIMACS reader. One directive a line:
//   out TEXT       writes TEXT and a line feed on standard output
//   warning TEXT   adds a warning to the report (\n in TEXT is a line feed)
//   count N        reports N warnings in all (more than it gives texts of)
//   threads N      reports the import as run on N threads
// A file without warning, count or threads lines gives no report at all, as a
// plug-in that knows nothing of it.
#include <fstream>
#include <iostream>
#include <string>

#include <orvane/Graph.h>
#include <orvane/ImportModule.h>
#include <orvane/PluginLister.h>
#include <orvane/PluginProgress.h>

#include <dimacs/ImportReport.h>

namespace {

std::string unescaped(std::string text) {
  for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
    text.replace(at, 2, "\n");
  return text;
}

class ScriptedImport : public ovn::ImportModule {
public:
  explicit ScriptedImport(const ovn::PluginContext* context) : ImportModule(context) {
    addInParameter<std::string>("file::filename", "the script", "", true);
  }
  std::string name() const override { return "Scripted test import"; }
  std::string group() const override { return "Test"; }
  std::string author() const override { return "tests"; }
  std::string date() const override { return "01/01/2026"; }
  std::string info() const override { return "does what its file says"; }
  std::string release() const override { return "1.0"; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }

  bool importGraph() override {
    std::string path;
    dataSet->get<std::string>("file::filename", path);
    std::ifstream script(path);
    if (!script) {
      pluginProgress->reportError("cannot open " + path);
      return false;
    }
    dimacs::ReadRecords report;
    bool reports = false;
    for (std::string line; std::getline(script, line);) {
      const std::size_t blank = line.find(' ');
      const std::string word = line.substr(0, blank);
      const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
      if (word == "out") {
        std::cout << rest << '\n';
      } else if (word == "warning") {
        report.addWarning({dimacs::WARNING_UNKNOWN_FIELD, path, 1, unescaped(rest)});
        reports = true;
      } else if (word == "count") {
        report.warningCount = std::stoull(rest);
        reports = true;
      } else if (word == "threads") {
        report.threads = std::stoull(rest);
        reports = true;
      }
    }
    std::cout.flush();
    graph->createNode();
    if (reports)
      dimacs::storeReport(*dataSet, report);
    return true;
  }
};

class ScriptedFactory : public ovn::FactoryInterface {
public:
  ScriptedFactory() { ovn::PluginLister::registerPlugin(this); }
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new ScriptedImport(context);
  }
};

ScriptedFactory scriptedFactoryInitializer;

} // namespace
