// Imports a DIMACS graph with its coordinates through the plug-in and draws it:
//   orvane-render-dimacs FILE.gr FILE.co OUT.png [WxH]
// Times of the import and of the drawing go to standard error.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include <orvane/DataSet.h>
#include <orvane/Graph.h>
#include <orvane/ImportModule.h>
#include <orvane/LayoutProperty.h>
#include <orvane/Plugin.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginLister.h>
#include <orvane/PluginLoader.h>
#include <orvane/PluginProgress.h>

#include "NetworkRender.h"

namespace {

// The steady clock is not moved by changes to the system time, so the difference cannot come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plug-in sits at ../lib/orvane/plugins from this program's folder, in the
// build tree as in an installed prefix.
std::string pluginPath(const char* argv0) {
  // argv0 is only the fallback for when the link cannot be read.
  std::string exe = argv0;
  char path[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0)
    exe.assign(path, static_cast<std::size_t>(n));
  // The last slash ends the folder: /opt/bin/x gives
  // /opt/bin/../lib/orvane/plugins/libImportDIMACS.so. A bare name without a slash is taken to be
  // in the current folder.
  const std::string::size_type slash = exe.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
  return dir + "/../lib/orvane/plugins/libImportDIMACS.so";
}

} // namespace

int main(int argc, char** argv) {
  orvane::render::Size size;
  // The size is parsed only when a fifth argument exists; without one it stays 0x0 and the
  // renderer chooses. Wrong usage exits with 2, later failures with 1.
  if (argc < 4 || argc > 5 || (argc == 5 && !orvane::render::parseSize(argv[4], size))) {
    std::fprintf(stderr, "usage: orvane-render-dimacs FILE.gr FILE.co OUT.png [WxH|W|xH]\n");
    return 2;
  }
  ovn::PluginLoadError loadError;
  if (!ovn::PluginLibraryLoader::loadPluginLibrary(pluginPath(argv[0]), &loadError)) {
    std::fprintf(stderr, "%s: %s\n", loadError.file.c_str(), loadError.message.c_str());
    return 1;
  }
  // Declared before the context and the plug-in, which are given pointers to it, so it is
  // destroyed after them.
  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  ovn::DataSet parameters;
  parameters.set<std::string>("file::filename", argv[1]);
  parameters.set<std::string>("file::coordinates", argv[2]);
  ovn::SimplePluginProgress progress;
  ovn::AlgorithmContext context(graph.get(), &parameters, &progress);
  std::unique_ptr<ovn::Plugin> plugin(
      ovn::PluginLister::getPluginObject("DIMACS (.gr .co)", &context));
  // The cast gives null both for a missing plug-in and for one that is not an import, so one check
  // covers both. plugin keeps the ownership.
  auto* import = dynamic_cast<ovn::ImportModule*>(plugin.get());
  if (import == nullptr) {
    std::fprintf(stderr, "the DIMACS import is not registered\n");
    return 1;
  }
  const auto importStart = std::chrono::steady_clock::now();
  if (!import->importGraph()) {
    std::fprintf(stderr, "%s\n", progress.getError().c_str());
    return 1;
  }
  const double importSeconds = secondsSince(importStart);

  const auto renderStart = std::chrono::steady_clock::now();
  const orvane::render::Result r = orvane::render::renderToPng(
      *graph, *graph->getProperty<ovn::LayoutProperty>("viewLayout"), argv[3], size);
  const double renderSeconds = secondsSince(renderStart);
  if (r.status != orvane::render::Status::Written) {
    std::fprintf(stderr, "%s\n", r.message.c_str());
    return 1;
  }
  // The size comes from the result, as the requested one may hold zeros.
  std::fprintf(stderr, "%u nodes, %u edges: import %.2f s, render %ux%u %.2f s\n",
               graph->nodeCount(), graph->edgeCount(), importSeconds, r.width, r.height,
               renderSeconds);
  return 0;
}
