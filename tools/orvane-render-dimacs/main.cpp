// Imports a DIMACS graph with its coordinates through the plug-in and draws it:
//   orvane-render-dimacs FILE.gr FILE.co OUT.png [WxH]
// Times of the import and of the drawing go to standard error.
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvane/DataSet.h>
#include <orvane/Graph.h>
#include <orvane/ImportModule.h>
#include <orvane/LayoutProperty.h>
#include <orvane/Plugin.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginLister.h>
#include <orvane/PluginLoader.h>
#include <orvane/PluginProgress.h>

#include <dimacs/ImportReport.h>

#include "NetworkRender.h"
#include "OutputFile.h"
#include "PluginDir.h"
#include "VersionNotice.h"

namespace {

const char USAGE[] = "usage: orvane-render-dimacs FILE.gr FILE.co OUT.png [WxH|W|xH]\n";
const char HELP[] =
    "usage: orvane-render-dimacs FILE.gr FILE.co OUT.png [WxH|W|xH]\n"
    "\n"
    "Imports FILE.gr with the coordinates of FILE.co through the DIMACS plug-in and\n"
    "draws the network to OUT.png (default 1600 pixels on the longer side); the time\n"
    "of each step goes to standard error. OUT.png is written beside its target and\n"
    "renamed over it once complete; it must end in .png and be neither input (\"-\"\n"
    "writes to standard output).\n"
    "\n"
    "options:\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n";

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int fail(const std::string& text, int status = 1) {
  std::fprintf(stderr, "orvane-render-dimacs: %s\n", text.c_str());
  return status;
}

int printed(const char* text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

orvane::host::FileIdentity identify(const std::string& path, int standardStream) {
  return path == "-" ? orvane::host::identifyDescriptor(standardStream)
                     : orvane::host::identifyPath(path);
}

// The picture is renamed over its target once drawn: were it one of the
// inputs, the run would replace its own graph or coordinates.
std::optional<std::string> pictureProblem(const std::string& graph, const std::string& coordinates,
                                          const std::string& picture) {
  if (picture == "-") {
    if (::isatty(1) == 1)
      return std::string("- would send a PNG picture to the terminal");
  } else if (!orvane::host::hasPngExtension(picture)) {
    return "the picture " + picture + " does not end in .png";
  }
  const orvane::host::FileIdentity out = identify(picture, 1);
  for (const std::string& input : {graph, coordinates})
    if (out.sameFileAs(identify(input, 0)))
      return std::string("the picture ")
          .append(picture)
          .append(" and the input ")
          .append(input)
          .append(" are the same file");
  return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "-h") == 0 || std::strcmp(argv[k], "--help") == 0)
      return printed(HELP);
    if (std::strcmp(argv[k], "--version") == 0)
      return printed((std::string("orvane-render-dimacs " ORVANE_RENDER_VERSION "\n") +
                      orvane::host::VERSION_NOTICE)
                         .c_str());
  }
  orvane::render::Size size;
  if (argc < 4 || argc > 5) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  if (argc == 5 && !orvane::render::parseSize(argv[4], size))
    return fail(std::string("the size is WxH, W or xH, not \"") + argv[4] + "\"\n" + USAGE, 2);
  if (const std::optional<std::string> problem = pictureProblem(argv[1], argv[2], argv[3]))
    return fail(*problem + "\n" + USAGE, 2);
  orvane::host::installSignalCleanup();
  orvane::host::OutputFile out;
  std::string error;
  if (!out.open(argv[3], error))
    return fail(error);
  ovn::PluginLoadError loadError;
  if (!ovn::PluginLibraryLoader::loadPluginLibrary(
          orvane::host::defaultPluginDir(argv[0]) + "/libImportDIMACS.so", &loadError))
    return fail(loadError.file + ": " + loadError.message);
  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  ovn::DataSet parameters;
  parameters.set<std::string>("file::filename", argv[1]);
  parameters.set<std::string>("file::coordinates", argv[2]);
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(graph.get(), &parameters, &progress);
  std::unique_ptr<ovn::Plugin> plugin(
      ovn::PluginLister::getPluginObject("DIMACS (.gr .co)", &context));
  auto* import = dynamic_cast<ovn::ImportModule*>(plugin.get());
  if (import == nullptr)
    return fail("the DIMACS import is not registered");
  const auto importStart = std::chrono::steady_clock::now();
  if (!import->importGraph())
    return fail(progress.getError());
  const double importSeconds = secondsSince(importStart);

  // The plug-in marks the nodes that got a coordinate line, so that one placed
  // at the origin is drawn too; without the mark the renderer compares with the default.
  const dimacs::ReadRecords report = dimacs::loadReport(parameters);
  const std::vector<bool>* placed = report.placed ? &*report.placed : nullptr;
  const auto renderStart = std::chrono::steady_clock::now();
  const orvane::render::Result r =
      orvane::render::renderToPng(*graph, *graph->getProperty<ovn::LayoutProperty>("viewLayout"),
                                  placed, out.fd(), out.name(), size);
  const double renderSeconds = secondsSince(renderStart);
  if (r.status != orvane::render::Status::WRITTEN)
    return fail(r.message);
  if (!out.commit(error))
    return fail(error);
  std::fprintf(stderr, "%u nodes, %u edges: import %.2f s, render %ux%u %.2f s\n",
               graph->nodeCount(), graph->edgeCount(), importSeconds, r.width, r.height,
               renderSeconds);
  return 0;
}
