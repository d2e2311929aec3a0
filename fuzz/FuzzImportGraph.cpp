// Arbitrary bytes as the graph file of the DIMACS import.
#include "FuzzImport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (fuzz::claimsHugeNodeCount(data, size))
    return 0;
  static fuzz::MemoryFile graphFile("graph.gr");
  graphFile.assign(data, size);
  const fuzz::ImportRun run(graphFile.path(), "");
  run.check(graphFile.path(), fuzz::lineCount(data, size));
  return 0;
}
