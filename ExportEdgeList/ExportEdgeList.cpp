// The edge-list exports: one arc a line, "u v" and its values, formatted on
// every thread. Three plug-ins in one library: GAP's 0-based .el (no values)
// and .wel (one whole weight), and a 1-based list with every value of the
// kind (.edges), as SNAP-style tools read.

// First, so that the category constants are built in the framework's order.
#include <orvane/PluginHeaders.h>

#include <orvane/Release.h>

#include <cstdint>
#include <new>
#include <ostream>
#include <string>

#include <dimacs/ImportReport.h>
#include <dimacs/NumberText.h>

#include "ArcView.h"
#include "BlockOutput.h"
#include "ExportParameters.h"

namespace {

using exportcommon::ArcValues;
using exportcommon::ArcView;

// Large enough to keep threads busy, yet it bounds the buffer: without values a block reserves
// 65536 * 23 = 1507328 bytes.
constexpr std::size_t BLOCK_LINES = 1 << 16;

// What sets the three lists apart. Plug-ins and factories keep a reference to their Style, so each
// one must outlive them, as the namespace constants below do.
struct Style {
  const char* name;
  const char* extension;
  const char* info;
  ArcValues values;
  unsigned base;     // the first node's id
  bool wholeWeights; // GAP reads its weights as int32
  const char* twin;  // the same list with (or without) values
};

const Style EL{
    "GAP edge list (.el)", "el", "Export GAP edge list", ArcValues::NONE, 0, false, ".wel"};
const Style WEL{"GAP weighted edge list (.wel)",
                "wel",
                "Export GAP weighted edge list",
                ArcValues::ONE,
                0,
                true,
                ".el"};
const Style EDGES{
    "Edge list, 1-based (.edges)", "edges", "Export edge list", ArcValues::ALL, 1, false, nullptr};

class ExportEdgeList : public ovn::ExportModule {
public:
  ExportEdgeList(const ovn::PluginContext* context, const Style& s)
      : ovn::ExportModule(context), style(s) {
    // "export::value" is declared only for a style that writes values. The rules for self-loops
    // and parallel arcs are not offered, as the writing loop gives each arc its own line.
    exportcommon::declareFormatParameters(
        *this, {style.values != ArcValues::NONE ? "The one arc value written" : nullptr, false,
                "the list cannot hold", false, false});
  }
  std::string name() const override { return style.name; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Orvane DIMACS export authors"; }
  std::string date() const override { return "04/01/2027"; }
  std::string info() const override { return style.info; }
  std::string release() const override { return dimacs::PLUGIN_RELEASE; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }
  std::string fileExtension() const override { return style.extension; }

  // Checks come first and the writing last, so a refused graph leaves the stream untouched.
  bool exportGraph(std::ostream& os) override {
    return exportcommon::runExport(graph, pluginProgress, dataSet, [&](ArcView& view) {
      const unsigned threads = exportcommon::chosenThreads(dataSet);
      // Has to run before anything else uses the view: the counts and value columns read below are
      // filled by it. On false the reason has been reported.
      if (!view.open({style.name, style.values, false, style.twin}, threads))
        return false;
      const std::size_t m = view.edgeCount, columns = view.values.size();
      if (style.wholeWeights) {
        // Tested before the scan, which reads column 0 and would index an empty vector.
        if (columns == 0)
          return view.fail(std::string("The arcs have no values to write as GAP's weights: "
                                       "write ") +
                           style.twin + ".");
        // Looks for a weight that is not a whole int32: 2.5 and 3000000000 are refused, and so is
        // NaN, as it fails both range comparisons.
        const std::size_t bad = dimacs::firstInParallel(m, threads, [&](std::size_t k) {
          return !exportcommon::wholeIn(view.value(0, k), INT32_MIN, INT32_MAX);
        });
        if (bad < m)
          return view.fail(view.arcName(bad) + " has the " + view.valueNames[0] + " " +
                           exportcommon::numberText(view.value(0, bad)) + "; " + style.name +
                           " holds whole weights from -2147483648 to 2147483647 (GAP reads "
                           "int32); .mtx and .edges hold any value.");
      }
      // The highest id is nodeCount - 1 + base, added in 64 bits so that it cannot wrap. Without
      // the test for 0, an empty graph in the 1-based style would give 4294967295 + 1 and be
      // refused.
      if (view.nodeCount > 0 && view.nodeCount - 1 + std::uint64_t(style.base) > UINT32_MAX)
        return view.fail("The graph has too many nodes for 32-bit ids.");
      // The longest line: 22 covers two ids of up to 10 digits and the space between them, each
      // value adds a space and its digits, and the last 1 is the line feed.
      const std::size_t maxLine = 22 + columns * (dimacs::MAX_NUMBER_CHARS + 1) + 1;
      exportcommon::StepProgress progress(*pluginProgress, m);
      const std::uint32_t base = style.base;
      const bool ok = exportcommon::writeBlocks(
          os, m, BLOCK_LINES, threads,
          [&](std::size_t begin, std::size_t end, dimacs::Text& text) {
            // Room for the worst case is taken once, so the loop can write through p without
            // checking bounds.
            char* p = text.room((end - begin) * maxLine);
            for (std::size_t k = begin; k < end; ++k) {
              // from and to are 0-based, so the first node is written as 0 in .el and .wel and as
              // 1 in .edges.
              p = dimacs::writeUnsigned(p, view.from(k) + base);
              *p++ = ' ';
              p = dimacs::writeUnsigned(p, view.to(k) + base);
              // Runs zero times when there are no values, and the line then ends after the second
              // id.
              for (std::size_t c = 0; c < columns; ++c) {
                *p++ = ' ';
                p = dimacs::writeReal(p, view.value(c, k));
              }
              *p++ = '\n';
            }
            // Cuts the block back from the reserved size to the bytes written.
            text.setEnd(p);
          },
          progress);
      // Called after a failed write too, since this is where that failure is reported.
      return progress.end(os, ok, "edge list");
    });
  }

private:
  const Style& style;
};

/// Builds the objects of one style for the registry.
class ExportEdgeListFactory : public ovn::FactoryInterface {
public:
  explicit ExportEdgeListFactory(const Style& s) : style(s) {
    // Hands the registry a pointer to this object, so factories are made as statics and not as
    // temporaries.
    ovn::PluginLister::registerPlugin(this);
  }
  ovn::Plugin* createPluginObject(ovn::PluginContext* context) override {
    return new ExportEdgeList(context, style);
  }

private:
  const Style& style;
};

} // namespace

// Registers the three plug-ins when the library is loaded.
static ExportEdgeListFactory ExportELFactoryInitializer(EL);
// Statics of one file are initialised in order of definition, so the styles above are ready before
// these constructors run.
static ExportEdgeListFactory ExportWELFactoryInitializer(WEL);
static ExportEdgeListFactory ExportEdgesFactoryInitializer(EDGES);
