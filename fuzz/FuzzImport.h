#ifndef ORVANE_FUZZ_FUZZIMPORT_H
#define ORVANE_FUZZ_FUZZIMPORT_H

// What the import targets share: an in-memory file the import can open by
// path, a silenced standard output, and the checks run after every import.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include <orvane/DataSet.h>
#include <orvane/Graph.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginProgress.h>

#include "FuzzCheck.h"
#include "ImportDIMACS.h"

namespace fuzz {

// A regular file in memory, reachable by path through /proc; rewritten per input.
class MemoryFile {
public:
  explicit MemoryFile(const char* name) : fd(memfd_create(name, MFD_CLOEXEC)) {
    if (fd < 0)
      fail("memfd_create");
    filePath = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() { ::close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void assign(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd, 0) != 0)
      fail("ftruncate");
    std::size_t done = 0;
    while (done < size) {
      const ssize_t wrote = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (wrote <= 0)
        fail("pwrite");
      done += static_cast<std::size_t>(wrote);
    }
  }
  void assign(const std::string& text) {
    assign(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  const std::string& path() const { return filePath; }

private:
  int fd;
  std::string filePath;
};

// The import warns on standard output; thousands of warnings per second only slow the run.
inline void silenceStandardOutput() {
  struct Null : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
  };
  static Null null;
  std::cout.rdbuf(&null);
}

// Node counts beyond this are a matter of memory, not of reading: an input
// whose problem line asks for more is skipped rather than imported.
constexpr int MAX_FUZZ_NODES = 1 << 22;

// Whether some line of data looks like a problem line asking for more than
// MAX_FUZZ_NODES nodes, the count read as atoi reads it.
inline bool claimsHugeNodeCount(const std::uint8_t* data, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  const char* const end = p + size;
  while (p < end) {
    const char* eol = p;
    while (eol != end && *eol != '\n')
      ++eol;
    std::istringstream line(std::string(p, eol));
    std::string kind, problem, count;
    if (line >> kind >> problem >> count && kind == "p" &&
        std::atoi(count.c_str()) > MAX_FUZZ_NODES)
      return true;
    p = eol + 1;
  }
  return false;
}

// Lines a getline loop sees in data: one more than its line feeds.
inline unsigned long lineCount(const std::uint8_t* data, std::size_t size) {
  unsigned long lines = 1;
  for (std::size_t i = 0; i < size; ++i)
    lines += data[i] == '\n';
  return lines;
}

// One import of graphPath (and coordPath when not empty) into a new graph.
struct ImportRun {
  std::unique_ptr<ovn::Graph> graph{ovn::newGraph()};
  ovn::DataSet dataSet;
  ovn::SimplePluginProgress progress;
  bool result = false;

  ImportRun(const std::string& graphPath, const std::string& coordPath) {
    dataSet.set<std::string>("file::filename", graphPath);
    if (!coordPath.empty())
      dataSet.set<std::string>("file::coordinates", coordPath);
    ovn::AlgorithmContext context(graph.get(), &dataSet, &progress);
    ImportDIMACS importer(&context);
    result = importer.importGraph();
  }

  // What must hold after any import: the result and the error agree, a
  // rejected line names the file and a line that exists, and every edge joins
  // two nodes of the graph.
  void check(const std::string& badPath, unsigned long badLines) const {
    FUZZ_CHECK(result != progress.hasError(), "result and error report disagree");
    if (!result) {
      const std::string& text = progress.getError();
      const std::string head = "An error occurs while parsing file : " + badPath + "\n at line ";
      FUZZ_CHECK(text.compare(0, head.size(), head) == 0, "unexpected error text: " + text);
      const std::string number = text.substr(head.size());
      char* rest = nullptr;
      const unsigned long line = std::strtoul(number.c_str(), &rest, 10);
      FUZZ_CHECK(rest != nullptr && std::string(rest) == "\n", "error text tail: " + text);
      FUZZ_CHECK(line >= 1 && line <= badLines, "error line out of the file: " + text);
    }
    std::unique_ptr<ovn::Iterator<ovn::edge>> edges(graph->allEdges());
    while (edges->hasNext()) {
      const ovn::edge e = edges->next();
      FUZZ_CHECK(graph->containsNode(graph->source(e)) && graph->containsNode(graph->target(e)),
                 "edge with an end outside the graph");
    }
  }
};

} // namespace fuzz

#endif
