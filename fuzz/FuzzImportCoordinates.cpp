// Arbitrary bytes as the coordinate file of the DIMACS import, after a graph
// file that is read without error.
#include "FuzzImport.h"

namespace {

// Labels and weights already set, so that the coordinate file's lines
// overwrite values as well as add them.
const char GRAPH[] = "c small graph read before every coordinate file\n"
                     "p sp 8 10\n"
                     "n 1 2.5 first\n"
                     "n 8 -1 last\n"
                     "a 1 2 3\n"
                     "a 2 3 4\n"
                     "a 3 1 5\n"
                     "a 4 5 1\n"
                     "a 5 6 9\n"
                     "a 6 7 2\n"
                     "a 7 8 6\n"
                     "a 8 1 7\n"
                     "e 2 2 0\n"
                     "a 4 4\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile graphFile("graph.gr");
  static fuzz::MemoryFile coordFile("coords.co");
  static const bool graphWritten = (graphFile.assign(GRAPH), true);
  (void)graphWritten;
  const std::string file = fuzz::fileFor(data, size);
  coordFile.assign(file);
  const fuzz::ImportRun run(graphFile.path(), coordFile.path());
  // The graph file is good, so a rejection can only name the coordinate file.
  run.check(coordFile.path(),
            fuzz::lineCount(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
  FUZZ_CHECK(run.graph->nodeCount() == 8, "the graph file's nodes changed");
  return 0;
}
