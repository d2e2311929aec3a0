// orvane-bench-export: imports a graph file and its coordinate file once, then
// exports them again into a folder, as a host runs the export (a std::ofstream
// for the graph file, "file::coordinates" for the other), and prints the wall
// time of each export and its MB/s of output. ORVANE_THREADS decides the
// threads as it does for the import; --threads LIST runs once per count.
// OUTDIR "-" throws the text away (the graph file into a null stream, the
// coordinates into /dev/null): the formatting without the file system.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dimacs/ImportReport.h>

#include "ExportDIMACS.h"
#include "ImportDIMACS.h"

namespace {

// Takes every byte and keeps none.
class NullBuffer : public std::streambuf {
protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void usage(std::FILE* to) {
  std::fprintf(to, "usage: orvane-bench-export [-r N] [--threads LIST] GRAPH.gr COORDS.co OUTDIR\n"
                   "  -r N            exports per thread count (default 3)\n"
                   "  --threads LIST  comma-separated thread counts (default: ORVANE_THREADS\n"
                   "                  as set, or every processor)\n");
}

std::uint64_t fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

} // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<std::string> threadCounts, files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    }
    if (a == "-r" && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      std::stringstream list(argv[++i]);
      for (std::string t; std::getline(list, t, ',');)
        threadCounts.push_back(t);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 3 || repeat < 1) {
    usage(stderr);
    return 2;
  }
  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  ovn::DataSet report;
  report.set<std::string>("file::filename", files[0]);
  report.set<std::string>("file::coordinates", files[1]);
  ovn::SimplePluginProgress progress;
  {
    ovn::AlgorithmContext context(graph.get(), &report, &progress);
    ImportDIMACS import(&context);
    const auto start = std::chrono::steady_clock::now();
    if (!import.importGraph()) {
      std::fprintf(stderr, "import failed: %s\n", progress.getError().c_str());
      return 1;
    }
    std::printf("import      %.3f s (%u nodes, %u arcs)\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                graph->nodeCount(), graph->edgeCount());
  }
  std::vector<bool> placed;
  report.get<std::vector<bool>>(dimacs::keys::PLACED_NODES, placed);
  if (threadCounts.empty())
    threadCounts.push_back("");
  const bool discard = files[2] == "-";
  const std::string gr = discard ? "/dev/null" : files[2] + "/export-bench.gr";
  const std::string co = discard ? "/dev/null" : files[2] + "/export-bench.co";
  for (const std::string& threads : threadCounts) {
    if (!threads.empty())
      ::setenv("ORVANE_THREADS", threads.c_str(), 1);
    for (int r = 0; r < repeat; ++r) {
      // Fresh files every time, as cp makes them; the unlinking is not timed,
      // and the dirty pages of the last run are written out first, so that no
      // run pays for another's.
      if (!discard) {
        ::unlink(gr.c_str());
        ::unlink(co.c_str());
        ::sync();
      }
      ovn::DataSet params;
      params.set<std::string>("file::coordinates", co);
      params.set<std::vector<bool>>("export::placed", placed);
      ovn::AlgorithmContext context(graph.get(), &params, &progress);
      ExportDIMACS exporter(&context);
      const auto start = std::chrono::steady_clock::now();
      bool ok;
      std::uint64_t bytes = 0;
      if (discard) {
        NullBuffer nothing;
        std::ostream out(&nothing);
        ok = exporter.exportGraph(out);
      } else {
        std::ofstream out(gr, std::ios::binary | std::ios::trunc);
        ok = exporter.exportGraph(out);
        out.close();
        ok = ok && !out.fail();
        bytes = fileSize(gr) + fileSize(co);
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!ok) {
        std::fprintf(stderr, "export failed: %s\n", progress.getError().c_str());
        return 1;
      }
      const double megabytes = double(bytes) / 1e6;
      std::printf("export      threads %-4s %.3f s, %.0f MB/s (%.0f MB)\n",
                  threads.empty() ? "env" : threads.c_str(), seconds, megabytes / seconds,
                  megabytes);
      std::fflush(stdout);
    }
  }
  if (!discard) {
    ::unlink(gr.c_str());
    ::unlink(co.c_str());
  }
  return 0;
}
