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
#include <vector>

#include <orvane/DataSet.h>
#include <orvane/Graph.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginProgress.h>

#include <dimacs/ByteSource.h>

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

// Counts beyond this are a matter of memory, not of reading: an input whose
// problem line asks for more is not imported.
constexpr int MAX_FUZZ_COUNT = 1 << 17;

// Whether some line of data is a problem line whose node count (field 2) or
// arc count (field 3) exceeds MAX_FUZZ_COUNT: fields split at blanks and read
// with strtoll, as the import reads them.
inline bool claimsHugeCount(const std::uint8_t* data, std::size_t size, unsigned int field) {
  const char* p = reinterpret_cast<const char*>(data);
  const char* const end = p + size;
  while (p < end) {
    const char* eol = p;
    while (eol != end && *eol != '\n')
      ++eol;
    std::vector<std::string> fields;
    for (const char* q = p; q != eol && fields.size() <= field;) {
      while (q != eol && *q == ' ')
        ++q;
      const char* const start = q;
      while (q != eol && *q != ' ')
        ++q;
      if (q != start)
        fields.emplace_back(start, q);
    }
    if (fields.size() > field && fields[0] == "p" &&
        std::strtoll(fields[field].c_str(), nullptr, 10) > MAX_FUZZ_COUNT)
      return true;
    p = eol + 1;
  }
  return false;
}

// The import reads its file in blocks of this size; lines cut by a block end
// take a road of their own.
constexpr std::size_t READ_BLOCK = std::size_t(1) << 16;

// Inputs of odd size are imported behind a blank comment line that puts the
// first block's end at a place within them chosen by their last byte, so that
// short inputs reach the joining of lines across blocks too.
inline std::string fileFor(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (size % 2 == 0 || size >= READ_BLOCK)
    return input;
  const std::size_t cut = (data[size - 1] * 131u + size) % size;
  std::string file(READ_BLOCK - cut, ' ');
  file.front() = 'c';
  file.back() = '\n';
  return file + input;
}

// Whether the import reads data decompressed: then no line loop can be set beside it.
inline bool looksCompressed(const std::uint8_t* data, std::size_t size) {
  dimacs::ByteSource source;
  source.openMemory(data, size);
  return source.compression() != dimacs::Compression::NONE;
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
  // two nodes of the graph. Answers the rejected line, 0 when none.
  unsigned long check(const std::string& badPath, unsigned long badLines) const {
    unsigned long line = 0;
    FUZZ_CHECK(result != progress.hasError(), "result and error report disagree");
    if (!result) {
      const std::string& text = progress.getError();
      // A rejected line, or bytes that start like an archive and fail to decompress.
      const std::string parsing = "An error occurs while parsing file : " + badPath + "\n at line ";
      const std::string reading = "An error occurs while reading file : " + badPath + "\n at line ";
      const bool rejected = text.compare(0, parsing.size(), parsing) == 0;
      FUZZ_CHECK(rejected || text.compare(0, reading.size(), reading) == 0,
                 "unexpected error text: " + text);
      const std::string number = text.substr(parsing.size());
      char* rest = nullptr;
      line = std::strtoul(number.c_str(), &rest, 10);
      FUZZ_CHECK(rest != nullptr &&
                     (rejected ? std::string(rest) == "\n" : rest[0] == ':' && text.back() == '\n'),
                 "error text tail: " + text);
      FUZZ_CHECK(line >= 1 && line <= badLines, "error line out of the file: " + text);
    }
    std::unique_ptr<ovn::Iterator<ovn::edge>> edges(graph->allEdges());
    while (edges->hasNext()) {
      const ovn::edge e = edges->next();
      FUZZ_CHECK(graph->containsNode(graph->source(e)) && graph->containsNode(graph->target(e)),
                 "edge with an end outside the graph");
    }
    return line;
  }
};

// The same bytes handed to treatLine one line at a time, split as a getline
// loop splits them, until the first rejected line.
struct LineRun {
  std::unique_ptr<ovn::Graph> graph{ovn::newGraph()};
  unsigned long rejectedLine = 0;

  LineRun(const std::uint8_t* data, std::size_t size) {
    ovn::DataSet dataSet;
    ovn::SimplePluginProgress progress;
    ovn::AlgorithmContext context(graph.get(), &dataSet, &progress);
    ImportDIMACS importer(&context);
    std::string error;
    FUZZ_CHECK(importer.obtainProperties(error), "properties refused: " + error);
    const char* p = reinterpret_cast<const char*>(data);
    const char* const end = p + size;
    for (unsigned long line = 1;; ++line) {
      const char* eol = p;
      while (eol != end && *eol != '\n')
        ++eol;
      if (!importer.treatLine(std::string(p, eol), false)) {
        rejectedLine = line;
        break;
      }
      if (eol == end)
        break;
      p = eol + 1;
    }
  }
};

inline bool sameDouble(double a, double b) {
  return a == b || (a != a && b != b);
}

// Whether two imports left the same nodes, edges and values.
inline bool sameGraph(ovn::Graph& a, ovn::Graph& b) {
  if (a.nodeCount() != b.nodeCount() || a.edgeCount() != b.edgeCount())
    return false;
  auto* wa = a.getProperty<ovn::DoubleProperty>("weights");
  auto* wb = b.getProperty<ovn::DoubleProperty>("weights");
  auto* la = a.getProperty<ovn::StringProperty>("viewLabel");
  auto* lb = b.getProperty<ovn::StringProperty>("viewLabel");
  auto* va = a.getProperty<ovn::LayoutProperty>("viewLayout");
  auto* vb = b.getProperty<ovn::LayoutProperty>("viewLayout");
  std::unique_ptr<ovn::Iterator<ovn::edge>> edges(a.allEdges());
  while (edges->hasNext()) {
    const ovn::edge e = edges->next();
    if (!b.containsEdge(e) || a.source(e) != b.source(e) || a.target(e) != b.target(e) ||
        !sameDouble(wa->getEdgeValue(e), wb->getEdgeValue(e)))
      return false;
  }
  std::unique_ptr<ovn::Iterator<ovn::node>> nodes(a.allNodes());
  while (nodes->hasNext()) {
    const ovn::node n = nodes->next();
    const ovn::Coord &ca = va->getNodeValue(n), &cb = vb->getNodeValue(n);
    if (!sameDouble(wa->getNodeValue(n), wb->getNodeValue(n)) ||
        la->getNodeValue(n) != lb->getNodeValue(n) || !sameDouble(ca.x(), cb.x()) ||
        !sameDouble(ca.y(), cb.y()) || !sameDouble(ca.z(), cb.z()))
      return false;
  }
  return true;
}

} // namespace fuzz

#endif
