// Arbitrary bytes as a file of the problem import: read on one thread and
// on several in chunks of a size the input picks, both must leave the same
// graph, values and report, with an error text that names the file and a
// line of it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include <orvane/DataSet.h>
#include <orvane/DoubleProperty.h>
#include <orvane/Graph.h>
#include <orvane/PluginContext.h>
#include <orvane/PluginProgress.h>

#include <dimacs/ByteSource.h>
#include <dimacs/ImportReport.h>
#include <dimacs/ProblemKinds.h>

#include "FuzzCheck.h"
#include "ImportDIMACSProblems.h"

namespace {

// Counts beyond this are a matter of memory, not of reading.
constexpr long long MAX_FUZZ_COUNT = 1 << 17;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Whether some line is a problem line whose node or arc count passes MAX_FUZZ_COUNT.
bool claimsHugeCount(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string fields[4];
    std::size_t n = 0;
    for (std::size_t p = 0; p < line.size() && n < 4;) {
      while (p < line.size() && isBlank(line[p]))
        ++p;
      const std::size_t start = p;
      while (p < line.size() && !isBlank(line[p]))
        ++p;
      if (p != start)
        fields[n++] = line.substr(start, p - start);
    }
    if (n == 4 && fields[0] == "p" &&
        (std::strtoll(fields[2].c_str(), nullptr, 10) > MAX_FUZZ_COUNT ||
         std::strtoll(fields[3].c_str(), nullptr, 10) > MAX_FUZZ_COUNT))
      return true;
  }
  return false;
}

// A regular file in memory, reachable by path through /proc; rewritten per input.
class MemoryFile {
public:
  MemoryFile() : fd(memfd_create("problem", MFD_CLOEXEC)) {
    if (fd < 0)
      fuzz::fail("memfd_create");
    filePath = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() { ::close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void assign(const std::string& text) {
    if (::ftruncate(fd, 0) != 0)
      fuzz::fail("ftruncate");
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t wrote =
          ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (wrote <= 0)
        fuzz::fail("pwrite");
      done += static_cast<std::size_t>(wrote);
    }
  }
  const std::string& path() const { return filePath; }

private:
  int fd;
  std::string filePath;
};

std::string exact(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// One import under the thread settings given, and what it left; lines is
// how many the file has, 0 when unknown (compressed).
std::string importAndDescribe(const std::string& path, const char* threads, const char* chunk,
                              unsigned long lines) {
  ::setenv("ORVANE_THREADS", threads, 1);
  if (chunk != nullptr)
    ::setenv("ORVANE_IMPORT_CHUNK_BYTES", chunk, 1);
  else
    ::unsetenv("ORVANE_IMPORT_CHUNK_BYTES");
  std::unique_ptr<ovn::Graph> graph(ovn::newGraph());
  ovn::DataSet dataSet;
  ovn::SimplePluginProgress progress;
  dataSet.set<std::string>("file::filename", path);
  bool ok;
  {
    ovn::AlgorithmContext context(graph.get(), &dataSet, &progress);
    ImportDIMACSProblems importer(&context);
    ok = importer.importGraph();
  }
  FUZZ_CHECK(ok != progress.hasError(), "result and error report disagree");
  const dimacs::ReadRecords r = dimacs::loadReport(dataSet);
  if (!ok) {
    const std::string& text = progress.getError();
    const std::string parsing = "An error occurs while parsing file : " + path + "\n at line ";
    const std::string reading = "An error occurs while reading file : " + path + "\n at line ";
    FUZZ_CHECK(text.compare(0, parsing.size(), parsing) == 0 ||
                   text.compare(0, reading.size(), reading) == 0,
               "unexpected error text: " + text);
    FUZZ_CHECK(r.errorLine >= 1 && (lines == 0 || r.errorLine <= lines),
               "error line out of the file: " + text);
  }
  std::ostringstream d;
  d << ok << " " << progress.getError() << "\nnodes " << graph->nodeCount() << "\n";
  for (unsigned int id = 0; id < graph->edgeCount(); ++id) {
    const ovn::edge e(id);
    const ovn::node s = graph->source(e), t = graph->target(e);
    FUZZ_CHECK(graph->containsNode(s) && graph->containsNode(t),
               "edge with an end outside the graph");
    d << s.id << ">" << t.id;
    for (const char* name : dimacs::PROBLEM_PROPERTY_NAMES)
      if (auto* p = dynamic_cast<ovn::DoubleProperty*>(graph->findProperty(name)))
        d << " " << exact(p->getEdgeValue(e));
    d << "\n";
  }
  for (const char* name : dimacs::PROBLEM_PROPERTY_NAMES)
    if (auto* p = dynamic_cast<ovn::DoubleProperty*>(graph->findProperty(name))) {
      d << name;
      for (unsigned int id = 0; id < graph->nodeCount(); ++id)
        d << " " << exact(p->getNodeValue(ovn::node(id)));
      d << "\n";
    }
  d << r.problemKind.value_or("-") << " " << r.sourceNode.value_or(~0ull) << " "
    << r.sinkNode.value_or(~0ull) << " " << r.declaredNodes.value_or(-1) << " "
    << r.declaredArcs.value_or(-1) << " " << r.arcs.value_or(~0ull) << " "
    << r.nodeLines.value_or(~0ull) << " " << r.comments.value_or(~0ull) << " "
    << r.unknownLines.value_or(~0ull) << " " << r.graphBytes.value_or(~0ull) << " " << r.errorLine
    << " " << r.errorReason << "\n";
  if (r.firstSide)
    for (bool b : *r.firstSide)
      d << b;
  for (const dimacs::ImportWarning& w : r.warnings)
    d << "\n" << w.kind << " " << w.line << " " << w.text;
  return d.str();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Thousands of warnings a second on standard output only slow the run.
  struct Null : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
  };
  static Null null;
  std::cout.rdbuf(&null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (claimsHugeCount(text))
    return 0;
  static MemoryFile file;
  file.assign(text);
  dimacs::ByteSource source;
  source.openMemory(data, size);
  unsigned long lines = 0;
  if (source.compression() == dimacs::Compression::NONE) {
    lines = 1;
    for (char c : text)
      lines += c == '\n';
  }
  const std::string one = importAndDescribe(file.path(), "1", nullptr, lines);
  // A chunk size from 1 to 64 bytes, picked by the input's last byte.
  const std::string chunk = std::to_string(1 + (size == 0 ? 0 : data[size - 1] % 64));
  FUZZ_CHECK(importAndDescribe(file.path(), "3", chunk.c_str(), lines) == one,
             "one thread and chunks of " + chunk + " bytes disagree");
  return 0;
}
