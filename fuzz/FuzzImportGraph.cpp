// Arbitrary bytes as the graph file of the DIMACS import.
#include "FuzzImport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (fuzz::claimsHugeCount(data, size, 2))
    return 0;
  const std::string file = fuzz::fileFor(data, size);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  static fuzz::MemoryFile graphFile("graph.gr");
  graphFile.assign(file);
  const fuzz::ImportRun run(graphFile.path(), "");
  const unsigned long rejected = run.check(graphFile.path(), fuzz::lineCount(bytes, file.size()));
  // The file reader must hand treatLine exactly the lines a line loop would.
  if (fuzz::claimsHugeCount(data, size, 3) || fuzz::looksCompressed(bytes, file.size()))
    return 0;
  const fuzz::LineRun lines(bytes, file.size());
  FUZZ_CHECK(lines.rejectedLine == rejected,
             "the import and the line loop stop at different lines");
  FUZZ_CHECK(fuzz::sameGraph(*run.graph, *lines.graph),
             "the import and the line loop build different graphs");
  return 0;
}
