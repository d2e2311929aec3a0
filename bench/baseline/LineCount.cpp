// Counts the line feeds of the given files, reading them in large blocks: the
// floor under any reader of the same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  std::vector<char> block(1 << 16); // fits the cache: larger reads cost more in the kernel
  for (int k = 1; k < argc; ++k) {
    int fd = open(argv[k], O_RDONLY);
    if (fd < 0) {
      std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[k]);
      return 1;
    }
    std::uint64_t lines = 0;
    for (ssize_t got; (got = read(fd, block.data(), block.size())) > 0;) {
      lines += std::uint64_t(std::count(block.data(), block.data() + got, '\n'));
    }
    close(fd);
    std::printf("%s lines %llu\n", argv[k], (unsigned long long)lines);
  }
  return 0;
}
