// Reads a file through the reader's byte source and throws the bytes away:
// the cost of decompressing alone, to compare an import of the same file with.
#include <chrono>
#include <cstdio>
#include <memory>

#include <dimacs/ByteSource.h>
#include <dimacs/Reader.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-bench-source FILE\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  dimacs::ByteSource source;
  if (!source.open(argv[1])) {
    std::fprintf(stderr, "%s\n", source.error().c_str());
    return 1;
  }
  std::unique_ptr<char[]> block(new char[dimacs::READ_BLOCK]);
  while (source.read(block.get(), dimacs::READ_BLOCK) != 0) {
  }
  if (source.failed()) {
    std::fprintf(stderr, "%s: %s\n", source.name().c_str(), source.error().c_str());
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("read %s (%s): %llu bytes in %.3f s\n", source.name().c_str(),
              dimacs::compressionName(source.compression()),
              static_cast<unsigned long long>(source.produced()), seconds);
  return 0;
}
