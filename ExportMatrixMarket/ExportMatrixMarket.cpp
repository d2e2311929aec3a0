// The Matrix Market export: the graph as a sparse n x n matrix in coordinate
// form, an entry an arc (row the source, column the target), formatted on
// every thread.

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include <orvane/Release.h>

#include <algorithm>
#include <limits>
#include <new>
#include <ostream>
#include <string>

#include <dimacs/ImportReport.h>
#include <dimacs/NumberText.h>

#include "ArcView.h"
#include "BlockOutput.h"
#include "ExportParameters.h"

namespace {

using exportcommon::ArcView;

constexpr std::size_t BLOCK_LINES = 1 << 16;
constexpr std::size_t MAX_LINE = 22 + dimacs::MAX_NUMBER_CHARS + 2; // two ids of 10 digits, blanks
// Whole values up to 2^53 are exact in a double and in the reader's integers.
constexpr double MAX_INTEGER = 9007199254740992.0;

// A file name in a comment line: the line must not end inside it.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '?');
  std::replace(text.begin(), text.end(), '\r', '?');
  return text;
}

} // namespace

/// Writes the context's graph as a Matrix Market coordinate matrix: "general"
/// for a directed graph (an entry an arc), "symmetric" for an edge or
/// coloring file (an entry an edge, in the lower triangle); "integer" entries
/// when every value is whole, "real" otherwise, "pattern" without values. The
/// entry is the kind's arc value (weights, capacity, cost; "export::value"
/// chooses among a min-cost file's three).
class ExportMatrixMarket : public ovn::ExportModule {
public:
  explicit ExportMatrixMarket(const ovn::PluginContext* context) : ovn::ExportModule(context) {
    exportcommon::declareFormatParameters(*this, {"The arc value written as the entry", false,
                                                  "a matrix cannot hold (node values, terminals)",
                                                  false, true});
  }
  std::string name() const override { return "Matrix Market (.mtx)"; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Orvane DIMACS export authors"; }
  std::string date() const override { return "04/01/2027"; }
  std::string info() const override { return "Export Matrix Market"; }
  std::string release() const override { return dimacs::PLUGIN_RELEASE; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }
  std::string fileExtension() const override { return "mtx"; }

  bool exportGraph(std::ostream& os) override {
    return exportcommon::runExport(graph, pluginProgress, dataSet, [&](ArcView& view) {
      const unsigned threads = exportcommon::chosenThreads(dataSet);
      if (!view.open({"Matrix Market (.mtx)", exportcommon::ArcValues::ONE, false}, threads))
        return false;
      const bool hasValue = !view.values.empty();
      const std::size_t m = view.edgeCount;
      const bool whole =
          hasValue && dimacs::firstInParallel(m, threads, [&](std::size_t k) {
                        return !exportcommon::wholeIn(view.value(0, k), -MAX_INTEGER, MAX_INTEGER);
                      }) == m;
      std::string head = std::string("%%MatrixMarket matrix coordinate ") +
                         (!hasValue ? "pattern"
                          : whole   ? "integer"
                                    : "real") +
                         (view.undirected ? " symmetric\n" : " general\n");
      head += "% written by the Orvane Matrix Market export";
      if (!view.sourceFile.empty())
        head += " from " + oneLine(view.sourceFile);
      head += std::string("\n% DIMACS problem kind ") + view.kindWord +
              (hasValue ? ", entries: " + view.valueNames[0] : std::string(", no values")) + "\n";
      head += std::to_string(view.nodeCount) + ' ' + std::to_string(view.nodeCount) + ' ' +
              std::to_string(m) + '\n';
      exportcommon::StepProgress progress(*pluginProgress, m);
      const bool lower = view.undirected;
      const bool ok = exportcommon::writeText(os, head.data(), head.size()) &&
                      exportcommon::writeBlocks(
                          os, m, BLOCK_LINES, threads,
                          [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
                            char* p = text.room((end - begin) * MAX_LINE);
                            for (std::size_t k = begin; k < end; ++k) {
                              std::uint32_t row = view.from(k) + 1, column = view.to(k) + 1;
                              if (lower && row < column)
                                std::swap(row, column);
                              p = dimacs::writeUnsigned(p, row);
                              *p++ = ' ';
                              p = dimacs::writeUnsigned(p, column);
                              if (hasValue) {
                                *p++ = ' ';
                                p = dimacs::writeReal(p, view.value(0, k));
                              }
                              *p++ = '\n';
                            }
                            text.setEnd(p);
                          },
                          progress);
      return progress.end(os, ok, "matrix");
    });
  }
};

/// Builds ExportMatrixMarket objects for the registry.
class ExportMatrixMarketFactory : public ovn::FactoryInterface {
public:
  ExportMatrixMarketFactory() { ovn::PluginLister::registerPlugin(this); }
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new ExportMatrixMarket(context);
  }
};

// Registers the plug-in when the library is loaded.
static ExportMatrixMarketFactory ExportMatrixMarketFactoryInitializer;
