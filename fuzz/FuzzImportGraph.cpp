// Arbitrary bytes as the graph file of the DIMACS import.
#include "FuzzImport.h"

namespace {

// The import reads its file in blocks of this size; lines cut by a block end
// take a road of their own.
constexpr std::size_t READ_BLOCK = std::size_t(1) << 16;

// Inputs of odd size are imported behind a blank comment line that puts the
// first block's end at a place within them chosen by their last byte, so that
// short inputs reach the joining of lines across blocks too.
std::string fileFor(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (size % 2 == 0)
    return input;
  const std::size_t cut = (data[size - 1] * 131u + size) % size;
  std::string file(READ_BLOCK - cut, ' ');
  file.front() = 'c';
  file.back() = '\n';
  return file + input;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (fuzz::claimsHugeCount(data, size, 2))
    return 0;
  const std::string file = fileFor(data, size);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  static fuzz::MemoryFile graphFile("graph.gr");
  graphFile.assign(file);
  const fuzz::ImportRun run(graphFile.path(), "");
  const unsigned long rejected = run.check(graphFile.path(), fuzz::lineCount(bytes, file.size()));
  // The file reader must hand treatLine exactly the lines a line loop would.
  // Without a file, treatLine reserves all the arcs a header claims.
  if (fuzz::claimsHugeCount(data, size, 3))
    return 0;
  const fuzz::LineRun lines(bytes, file.size());
  FUZZ_CHECK(lines.rejectedLine == rejected,
             "the import and the line loop stop at different lines");
  FUZZ_CHECK(fuzz::sameGraph(*run.graph, *lines.graph),
             "the import and the line loop build different graphs");
  return 0;
}
