// orvane-import: loads the import plug-ins of a folder, runs one of them on a
// graph file and reports what it read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <orvane/DataSet.h>
#include <orvane/Graph.h>
#include <orvane/ImportModule.h>
#include <orvane/LayoutProperty.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginLister.h>
#include <orvane/PluginLoader.h>
#include <orvane/Release.h>
#include <orvane/Streams.h>

#include "Dump.h"
#include "NetworkRender.h"
#include "OutputCapture.h"
#include "PluginInfo.h"
#include "ProgressBar.h"
#include "Summary.h"

namespace host = orvane::host;

namespace {

const char PROGRAM[] = "orvane-import";
const char USAGE[] = "Usage: orvane-import [options] GRAPH.gr\n"
                     "Run 'orvane-import --help' for the options.\n";

enum ExitStatus { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

struct Options {
  std::string graphPath;
  std::string coordinatesPath;
  std::string plugin = "DIMACS (.gr .co)";
  std::string pluginDir;
  bool listPlugins = false;
  std::string jsonPath;
  std::string dumpPath;
  std::string renderPath;
  orvane::render::Size renderSize;
  bool quiet = false;
};

int usageError(const std::string& reason) {
  std::cerr << PROGRAM << ": " << reason << '\n' << USAGE;
  return EXIT_USAGE;
}

int failure(const std::string& reason) {
  std::cerr << PROGRAM << ": " << reason << '\n';
  return EXIT_FAILED;
}

// The default plug-in folder: ../lib/orvane/plugins from the executable's own folder.
std::string defaultPluginDir(const char* argv0) {
  std::string exe;
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0)
    exe.assign(path, static_cast<std::size_t>(n));
  else
    exe = argv0;
  const std::string::size_type slash = exe.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : exe.substr(0, slash);
  return dir + "/../lib/orvane/plugins";
}

host::InputFile examine(const std::string& path) {
  host::InputFile file;
  file.path = path;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    file.bytes = static_cast<std::uint64_t>(st.st_size);
  return file;
}

// Whether both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// An output named on the command line: "-" is standard output.
struct Output {
  std::string path;
  int fd = -1;
  bool owned = false;

  bool isStdout() const { return path == "-"; }
  bool open(std::string& error) {
    if (isStdout()) {
      fd = 1;
      return true;
    }
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    owned = true;
    return true;
  }
  ~Output() {
    if (owned)
      ::close(fd);
  }
};

// Loads the plug-ins, writing the loader's complaints on standard error.
// False when the folder itself cannot be read (the reason is in error).
bool loadPlugins(const std::string& folder, std::string& error) {
  std::ostringstream complaints;
  ovn::setWarningOutput(&complaints);
  std::vector<ovn::PluginLoadError> errors;
  const bool ok = ovn::PluginLibraryLoader::loadPlugins(folder, errors);
  ovn::setWarningOutput(nullptr);
  if (!ok) {
    error = "cannot load plug-ins from " + folder + ": " +
            (errors.empty() ? std::string("unreadable folder") : errors.front().message);
    return false;
  }
  std::cerr << complaints.str();
  return true;
}

bool writeText(const Output& out, const std::string& text, std::string& error) {
  host::FdWriter writer(out.fd);
  writer.put(text);
  if (!writer.flush()) {
    error = "cannot write " + (out.isStdout() ? std::string("standard output") : out.path) + ": " +
            std::strerror(writer.error());
    return false;
  }
  return true;
}

int run(const Options& options) {
  std::string error;
  if (!loadPlugins(options.pluginDir, error))
    return usageError(error);
  if (options.listPlugins) {
    host::writePluginList(std::cout);
    return std::cout.flush() ? EXIT_OK : EXIT_FAILED;
  }
  if (options.graphPath.empty())
    return usageError("a graph file is required");
  if (!ovn::PluginLister::pluginExists(options.plugin))
    return usageError("no plug-in named \"" + options.plugin + "\" in " + options.pluginDir);

  Output json{options.jsonPath};
  Output dump{options.dumpPath};
  if (json.isStdout() && dump.isStdout())
    return usageError("--json - and --dump - cannot both write to standard output");
  const bool machineOnStdout = json.isStdout() || dump.isStdout();
  for (const Output* out : {&json, &dump})
    for (const std::string* input : {&options.graphPath, &options.coordinatesPath})
      if (!out->path.empty() && !out->isStdout() && !input->empty() && sameFile(out->path, *input))
        return usageError("the output " + out->path + " is the input file " + *input);
  if ((!json.path.empty() && !json.open(error)) || (!dump.path.empty() && !dump.open(error)))
    return failure(error);

  host::RunReport report;
  report.plugin = options.plugin;
  report.graphFile = examine(options.graphPath);
  if (!options.coordinatesPath.empty())
    report.coordinatesFile = examine(options.coordinatesPath);

  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  ovn::DataSet parameters;
  parameters.set<std::string>("file::filename", options.graphPath);
  if (!options.coordinatesPath.empty())
    parameters.set<std::string>("file::coordinates", options.coordinatesPath);
  host::HostProgress progress(!options.quiet && ::isatty(2));
  ovn::AlgorithmContext context(graph.get(), &parameters, &progress);
  std::unique_ptr<ovn::Plugin> plugin(ovn::PluginLister::getPluginObject(options.plugin, &context));
  ovn::ImportModule* import = dynamic_cast<ovn::ImportModule*>(plugin.get());
  if (import == nullptr)
    return usageError("plug-in \"" + options.plugin + "\" is not an import (its category is " +
                      (plugin ? plugin->category() : std::string("unknown")) + ")");

  // The plug-in writes its warnings on standard output; while machine output
  // owns standard output they go to standard error instead.
  host::StdoutCapture capture(machineOnStdout ? host::StdoutCapture::Destination::StandardError
                                              : host::StdoutCapture::Destination::StandardOutput,
                              [&progress] { progress.clearLine(); });
  if (!capture.start(error))
    return failure(error);
  const auto started = std::chrono::steady_clock::now();
  try {
    report.ok = import->importGraph();
    report.error = progress.error();
  } catch (const std::bad_alloc&) {
    report.ok = false;
    report.error = "out of memory while importing " + options.graphPath + " (after " +
                   std::to_string(graph->nodeCount()) + " nodes and " +
                   std::to_string(graph->edgeCount()) + " edges)";
  } catch (const std::length_error&) {
    report.ok = false;
    report.error = "the graph of " + options.graphPath + " is too large to hold in memory";
  } catch (const std::exception& e) {
    report.ok = false;
    report.error = std::string("the import stopped on an exception: ") + e.what();
  }
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  capture.stop();
  progress.clearLine();
  plugin.reset();
  report.warnings = capture.warnings();
  report.peakMemoryBytes = host::peakMemoryBytes();

  if (!report.ok) {
    if (report.error.empty())
      report.error = "the import failed without giving a reason";
    // The plug-in's text as it is; a line feed only where it lacks one.
    std::cerr << report.error;
    if (report.error.back() != '\n')
      std::cerr << '\n';
    std::cerr.flush();
  }

  report.figures = host::computeFigures(*graph);
  int status = report.ok ? EXIT_OK : EXIT_FAILED;
  // A picture of a failed import would show an arbitrary part of the graph.
  std::string renderError;
  if (report.ok && !options.renderPath.empty()) {
    const ovn::LayoutProperty* layout =
        dynamic_cast<const ovn::LayoutProperty*>(graph->findProperty("viewLayout"));
    orvane::render::Result picture;
    if (layout != nullptr) {
      picture =
          orvane::render::renderToPng(*graph, *layout, options.renderPath, options.renderSize);
    } else {
      picture.status = orvane::render::Status::NoCoordinates;
      picture.message = "the graph has no \"viewLayout\" property to draw";
    }
    if (picture.status == orvane::render::Status::Written)
      report.picture = host::Picture{options.renderPath, picture.width, picture.height};
    else
      renderError =
          picture.message.empty() ? "no picture written to " + options.renderPath : picture.message;
  }
  if (!json.path.empty() && !writeText(json, host::reportJson(report).dump(2) + "\n", error))
    status = failure(error);
  if (!dump.path.empty()) {
    host::FdWriter writer(dump.fd);
    host::writeDump(*graph, writer);
    if (!writer.flush())
      status =
          failure("cannot write " + (dump.isStdout() ? std::string("standard output") : dump.path) +
                  ": " + std::strerror(writer.error()));
  }
  if (report.ok && !options.quiet) {
    std::ostream& out = machineOnStdout ? std::cerr : std::cout;
    host::writeSummary(report, out);
    out.flush();
  }
  // After the summary, so that it is the last thing a reader sees.
  if (!renderError.empty())
    status = failure(renderError);
  return status;
}

int start(int argc, char** argv) {
  // A closed standard descriptor would be taken by the next file opened, and
  // the output capture would then write into it.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
      return EXIT_FAILED;
  Options options;
  CLI::App app{"Imports a graph file through an Orvane import plug-in and reports what was read.",
               PROGRAM};
  app.add_option("GRAPH.gr", options.graphPath, "graph file to import (\"file::filename\")")
      ->type_name("");
  app.add_option("-c,--coordinates", options.coordinatesPath,
                 "coordinate file (\"file::coordinates\")")
      ->type_name("FILE.co");
  app.add_option("--plugin", options.plugin, "import plug-in to run")
      ->capture_default_str()
      ->type_name("NAME");
  app.add_option("--plugin-dir", options.pluginDir,
                 "folder to load plug-ins from (default: ../lib/orvane/plugins from the "
                 "program's folder)")
      ->type_name("DIR");
  app.add_flag("--list-plugins", options.listPlugins,
               "list the loaded plug-ins with their parameters and exit");
  app.add_option("--json", options.jsonPath, "write a summary as one JSON object (- for stdout)")
      ->type_name("FILE");
  app.add_option("--dump", options.dumpPath,
                 "write every node and edge with its values (- for stdout)")
      ->type_name("FILE");
  CLI::Option* render =
      app.add_option("--render", options.renderPath,
                     "after a successful import, draw the graph from its coordinates to this PNG")
          ->type_name("FILE.png");
  app.add_option_function<std::string>(
         "--size",
         [&options](const std::string& text) {
           if (!orvane::render::parseSize(text, options.renderSize))
             throw CLI::ValidationError("--size", "expected WxH, W or xH with sides 1.." +
                                                      std::to_string(orvane::render::MaxSide) +
                                                      ", not \"" + text + "\"");
         },
         "picture size in pixels (default 1600 on the longer side, keeping the aspect ratio)")
      ->type_name("WxH")
      ->needs(render);
  app.add_flag("-q,--quiet", options.quiet, "no progress bar and no summary");
  app.set_version_flag("--version", std::string(PROGRAM) + " " + ORVANE_IMPORT_VERSION +
                                        " (Orvane framework " + ORVANE_RELEASE + ")");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usageError(e.what());
  }
  if (options.pluginDir.empty())
    options.pluginDir = defaultPluginDir(argv[0]);
  return run(options);
}

} // namespace

int main(int argc, char** argv) {
  try {
    return start(argc, argv);
  } catch (const std::bad_alloc&) {
    return failure("out of memory");
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}
