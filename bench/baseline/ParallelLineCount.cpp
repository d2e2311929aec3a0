// Counts the line feeds of the given files on every core: each thread reads
// its own slices with pread and counts them. The floor under any parallel
// reader of the same bytes from the page cache.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...   (threads: $ORVANE_THREADS, else all cores)\n",
                 argv[0]);
    return 2;
  }
  unsigned threads = std::thread::hardware_concurrency();
  if (const char* t = std::getenv("ORVANE_THREADS"))
    threads = static_cast<unsigned>(std::max(1, std::atoi(t)));
  const std::size_t slice = std::size_t(1) << 19; // the import's chunk size
  for (int k = 1; k < argc; ++k) {
    const int fd = open(argv[k], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[k]);
      return 1;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t slices = (size + slice - 1) / slice;
    std::atomic<std::uint64_t> next{0}, lines{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        std::vector<char> block(slice);
        std::uint64_t mine = 0;
        for (std::uint64_t s; (s = next++) < slices;) {
          const ssize_t got = pread(fd, block.data(), slice, static_cast<off_t>(s * slice));
          if (got > 0)
            mine += static_cast<std::uint64_t>(std::count(block.data(), block.data() + got, '\n'));
        }
        lines += mine;
      });
    for (std::thread& t : pool)
      t.join();
    close(fd);
    std::printf("%s lines %llu\n", argv[k], static_cast<unsigned long long>(lines.load()));
  }
  return 0;
}
