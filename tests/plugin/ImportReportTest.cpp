// The report both imports leave in their parameter set, loaded with dlopen as
// a host loads them: the figures of the shared driver (counts, bytes, the
// failure, the framework's text) are written once here and asked of both, on
// one thread and on the chunk road, for a file read whole, a rejected line, a
// file that cannot be opened and a run with no file named.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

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
  const char* header; // the problem line up to its counts
  const char* suffix;
};

// An assignment file's arcs read as a shortest-path file's: "a U V VALUE".
const Plugin SHORTEST_PATHS{"libImportDIMACS.so", "DIMACS (.gr .co)", "p sp", ".gr"};
const Plugin ASSIGNMENT{"libImportDIMACSProblems.so", "DIMACS problems (.max .min .asn .col)",
                        "p asn", ".asn"};

struct ReportCase {
  const char* name;
  const char* body; // after the problem line's kind; null: no file is named
  bool exists;      // else the file named is never written
  bool ok;
  // The figures as describe() renders them; "@" stands for the path named.
  const char* figures;
};

// The driver's figures, the same words for every import.
std::string describe(const dimacs::ReadRecords& r, const std::string& path,
                     const std::string& text) {
  std::ostringstream out;
  const auto number = [&out](const char* what, const auto& v) {
    out << what << ' ';
    if (v)
      out << *v;
    else
      out << '-';
    out << '\n';
  };
  number("problemLine", r.problemLine);
  number("declaredNodes", r.declaredNodes);
  number("declaredArcs", r.declaredArcs);
  number("arcs", r.arcs);
  number("nodeLines", r.nodeLines);
  number("comments", r.comments);
  number("unknownLines", r.unknownLines);
  out << "graphBytes ";
  if (!r.graphBytes)
    out << "-";
  else if (!text.empty() && *r.graphBytes == text.size())
    out << "whole";
  else if (!text.empty() && *r.graphBytes < text.size()) // by the lines it ends after
    out << std::count(text.begin(), text.begin() + static_cast<long>(*r.graphBytes), '\n')
        << " lines";
  else
    out << *r.graphBytes;
  out << '\n';
  number("graphCompression", r.graphCompression);
  number("sizeChanged", r.sizeChanged);
  out << "threads " << (r.threads ? (*r.threads >= 1 ? "given" : "0") : "-") << '\n';
  number("warningCount", r.warningCount);
  std::string file = r.errorFile;
  if (!path.empty() && file == path)
    file = "@";
  out << "error " << file << ':' << r.errorLine << (r.errorIsReadFailure ? " read" : "") << '\n';
  return out.str();
}

class ImportReport : public testing::TestWithParam<std::tuple<const Plugin*, const ReportCase*>> {
protected:
  static void SetUpTestSuite() {
    loadError =
        orvane::test::loadPlugins(ORVANE_PLUGIN_DIR, {SHORTEST_PATHS.library, ASSIGNMENT.library});
  }
  void SetUp() override { ASSERT_TRUE(loadError.empty()) << loadError; }
  static std::string loadError;
};
std::string ImportReport::loadError;

TEST_P(ImportReport, HoldsTheSameFiguresForEveryImport) {
  const Plugin& p = *std::get<0>(GetParam());
  const ReportCase& c = *std::get<1>(GetParam());
  const orvane::test::ScratchDir dir;
  std::string path, text;
  if (c.body != nullptr) {
    path = dir.file(std::string("f") + p.suffix);
    text = std::string(p.header) + c.body;
    if (c.exists)
      std::ofstream(path) << text;
  }
  const std::string expected = c.figures;
  for (const char* threads : {"1", "4"}) {
    const ScopedEnvironment env("ORVANE_THREADS", threads);
    const ScopedEnvironment chunks("ORVANE_IMPORT_CHUNK_BYTES", "8");
    std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
    ovn::DataSet data;
    data.set<std::string>("file::filename", path);
    ovn::SimplePluginProgress progress;
    ovn::AlgorithmContext context(graph.get(), &data, &progress);
    std::unique_ptr<ovn::Plugin> plugin(ovn::PluginLister::getPluginObject(p.name, &context));
    auto* module = dynamic_cast<ovn::ImportModule*>(plugin.get());
    ASSERT_NE(module, nullptr);
    bool ok;
    std::string err;
    {
      const orvane::test::StreamCapture capture;
      ok = module->importGraph();
      err = capture.warnings();
    }
    EXPECT_EQ(ok, c.ok) << threads << " threads: " << progress.getError();
    const dimacs::ReadRecords r = dimacs::loadReport(data);
    EXPECT_EQ(describe(r, path, c.exists ? text : std::string()), expected)
        << threads << " threads";
    // The failure's words: the framework's text to the progress object, and
    // for a rejected line "FILE:LINE: reason" on the warning stream.
    if (c.body == nullptr) {
      EXPECT_EQ(progress.getError(), "Filename is empty.");
    } else if (!c.ok && r.errorLine != 0) {
      EXPECT_EQ(progress.getError(),
                dimacs::importErrorText(path, r.errorLine, r.errorReason, r.errorIsReadFailure));
      EXPECT_NE(err.find(path + ':' + std::to_string(r.errorLine) + ": " + r.errorReason),
                std::string::npos)
          << err;
    } else if (!c.ok) {
      EXPECT_NE(progress.getError().find(path), std::string::npos) << progress.getError();
      EXPECT_FALSE(r.errorReason.empty());
    }
  }
}

const ReportCase READ_WHOLE{"ReadWhole", " 3 2\nc note\nx odd\na 1 2 5\na 2 3 6\n", true, true,
                            "problemLine 1\ndeclaredNodes 3\ndeclaredArcs 2\narcs 2\nnodeLines 0\n"
                            "comments 1\nunknownLines 1\ngraphBytes whole\n"
                            "graphCompression none\nsizeChanged 0\nthreads given\n"
                            "warningCount 1\nerror :0\n"};
const ReportCase REJECTED{"RejectedLine", " 3 2\nc note\na 1 2 5\na 1 9 5\na 2 3 6\n", true, false,
                          "problemLine 1\ndeclaredNodes 3\ndeclaredArcs 2\narcs 1\nnodeLines 0\n"
                          "comments 1\nunknownLines 0\ngraphBytes 4 lines\n"
                          "graphCompression none\nsizeChanged 0\nthreads given\n"
                          "warningCount 0\nerror @:4\n"};
const ReportCase MISSING{"FileMissing", " 1 0\n", false, false,
                         "problemLine 0\ndeclaredNodes 0\ndeclaredArcs 0\narcs 0\nnodeLines 0\n"
                         "comments 0\nunknownLines 0\ngraphBytes 0\n"
                         "graphCompression -\nsizeChanged 0\nthreads -\n"
                         "warningCount 0\nerror @:0 read\n"};
const ReportCase NO_FILE{"NoFileNamed", nullptr, false, false,
                         "problemLine 0\ndeclaredNodes 0\ndeclaredArcs 0\narcs 0\nnodeLines 0\n"
                         "comments 0\nunknownLines 0\ngraphBytes 0\n"
                         "graphCompression -\nsizeChanged 0\nthreads -\n"
                         "warningCount 0\nerror :0\n"};

INSTANTIATE_TEST_SUITE_P(Imports, ImportReport,
                         testing::Combine(testing::Values(&SHORTEST_PATHS, &ASSIGNMENT),
                                          testing::Values(&READ_WHOLE, &REJECTED, &MISSING,
                                                          &NO_FILE)),
                         [](const testing::TestParamInfo<ImportReport::ParamType>& info) {
                           return std::string(std::get<0>(info.param) == &SHORTEST_PATHS
                                                  ? "ShortestPaths_"
                                                  : "Problems_") +
                                  std::get<1>(info.param)->name;
                         });

} // namespace
