/*
 * Drives an export from its parameters to the last line written. run wraps steps, which reads the
 * parameters, lists the elements, checks them and only then calls write; a stage that returns
 * false ends the run. Errors go through fail, which reports the text and returns false, so a
 * caller can return its result directly. Lines written add to done, from which the progress is
 * reported.
 */
#include <dimacs/ExportDriver.h>

#include <exception>
#include <new>
#include <ostream>

#include <orvane/Streams.h>

#include "BlockOutput.h"
#include "ExportParameters.h"

namespace dimacs {

std::string realText(double v) {
  char text[MAX_NUMBER_CHARS];
  return std::string(text, writeReal(text, v));
}

bool ExportRun::fail(const std::string& text) {
  progress.reportError(text);
  return false;
}

std::string ExportRun::nodeName(std::size_t k) const {
  // k counts from 0 and DIMACS ids from 1, so k = 0 is named with DIMACS id 1.
  return "node " + std::to_string(nodeAt(k).id) + " (DIMACS id " + std::to_string(k + 1) + ")";
}

bool ExportRun::run(std::ostream& os) {
  bool ok;
  try {
    ok = steps(os);
  } catch (const std::bad_alloc&) {
    ok = fail("Not enough memory to export the graph.");
  } catch (const std::exception& e) {
    ok = fail(std::string("The export failed: ") + e.what());
  }
  if (ok)
    progress.progress(total, total);
  // Reached after success, a failed step or a caught exception alike, so stored learns of each of
  // these outcomes.
  stored(ok);
  return ok;
}

bool ExportRun::steps(std::ostream& os) {
  threads = exportcommon::chosenThreads(dataSet);
  if (!readParameters())
    return false;
  // Tested before listElements, so a graph over the limit is refused without listing it.
  if (graph.nodeCount() > MAX_EXPORT_NODES)
    return fail("The graph has " + std::to_string(graph.nodeCount()) +
                " nodes; a DIMACS file holds " + std::to_string(MAX_EXPORT_NODES) + " at most.");
  listElements(graph);
  if (!check())
    return false;
  lastProgress = std::chrono::steady_clock::now();
  return write(os);
}

bool ExportRun::inBlocks(std::size_t count,
                         const std::function<void(std::size_t, std::size_t, Text&)>& format,
                         const std::function<bool(const Text&, std::size_t)>& emit) {
  return exportcommon::inBlocks(count, EXPORT_BLOCK_LINES, threads, format, emit);
}

bool ExportRun::lineOut(std::ostream& os, const Text& text, std::size_t lines) {
  if (!exportcommon::writeText(os, text.data(), text.size()))
    return false;
  // Counted only once the text is written: a failed write leaves done as it was.
  stepDone(lines);
  return true;
}

bool ExportRun::headOut(std::ostream& os, const std::string& head) {
  return exportcommon::writeText(os, head.data(), head.size());
}

bool ExportRun::streamFailed(const char* file, const std::string& where) {
  return fail(std::string("Writing the ") + file + " failed " + where +
              ": the output stream reports an error.");
}

std::string ExportRun::after(std::uint64_t done, std::uint64_t count, const char* lines) {
  // lines brings its own leading space: 5, 10 and " arcs" give "after 5 of 10 arcs".
  return "after " + std::to_string(done) + " of " + std::to_string(count) + lines;
}

void ExportRun::stepDone(std::uint64_t lines) {
  done += lines;
  reportProgress();
}

void ExportRun::reportProgress() {
  const auto now = std::chrono::steady_clock::now();
  // At most one report per 100 ms, however small the blocks are.
  if (now - lastProgress >= std::chrono::milliseconds(100)) {
    lastProgress = now;
    progress.progress(done + doneBeside.load(), total);
  }
}

bool mayExport(const char* plugin, const ovn::Graph* graph, ovn::PluginProgress* progress) {
  // Tested first, because the missing graph below is reported through progress.
  if (progress == nullptr) {
    ovn::error() << plugin << "::exportGraph: no progress object; nothing is exported" << std::endl;
    return false;
  }
  if (graph == nullptr) {
    progress->reportError("No graph to export.");
    return false;
  }
  return true;
}

} // namespace dimacs
