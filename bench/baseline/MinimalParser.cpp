// The least a reader of DIMACS road files has to do: read the files in large
// blocks, cut the lines, parse the integers of the arc lines into vectors of
// ends and weights and those of the coordinate lines into vectors of x and y.
// No checks beyond what keeps it in bounds. Prints the counts and sums, so
// that the programs of the comparison can be checked to have read the same.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Network {
  std::vector<std::uint32_t> tail, head, weight;
  std::vector<std::int32_t> x, y;
};

// Parses the next integer at or after p (skipping blanks), never past end.
inline long long integer(const char*& p, const char* end) {
  while (p < end && *p == ' ')
    ++p;
  bool negative = p < end && *p == '-';
  if (negative)
    ++p;
  long long v = 0;
  while (p < end && unsigned(*p - '0') < 10)
    v = v * 10 + (*p++ - '0');
  return negative ? -v : v;
}

void line(const char* p, const char* end, Network& net) {
  if (p == end)
    return;
  char kind = *p++;
  if (kind == 'a') {
    net.tail.push_back(std::uint32_t(integer(p, end)));
    net.head.push_back(std::uint32_t(integer(p, end)));
    net.weight.push_back(std::uint32_t(integer(p, end)));
  } else if (kind == 'v') {
    std::size_t id = std::size_t(integer(p, end));
    if (id >= net.x.size()) {
      net.x.resize(id + 1);
      net.y.resize(id + 1);
    }
    net.x[id] = std::int32_t(integer(p, end));
    net.y[id] = std::int32_t(integer(p, end));
  } else if (kind == 'p') {
    // "p sp N M" or "p aux sp co N": reserve for what is announced.
    while (p < end && *p == ' ')
      ++p;
    if (end - p > 3 && std::memcmp(p, "sp ", 3) == 0) {
      p += 3;
      integer(p, end);
      std::size_t m = std::size_t(integer(p, end));
      net.tail.reserve(m);
      net.head.reserve(m);
      net.weight.reserve(m);
    } else if (end - p > 10 && std::memcmp(p, "aux sp co ", 10) == 0) {
      p += 10;
      std::size_t n = std::size_t(integer(p, end));
      net.x.resize(n + 1);
      net.y.resize(n + 1);
    }
  }
}

bool readFile(const char* path, Network& net) {
  int fd = open(path, O_RDONLY);
  if (fd < 0)
    return false;
  std::vector<char> block(1 << 16); // fits the cache: larger reads cost more in the kernel
  std::size_t kept = 0;             // start of an unfinished line moved to the front
  for (;;) {
    ssize_t got = read(fd, block.data() + kept, block.size() - kept);
    if (got < 0) {
      close(fd);
      return false;
    }
    const char* p = block.data();
    const char* end = p + kept + std::size_t(got);
    for (const char* nl;
         (nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))); p = nl + 1)
      line(p, nl, net);
    if (got == 0) {
      line(p, end, net);
      break;
    }
    kept = std::size_t(end - p);
    std::memmove(block.data(), p, kept);
    if (kept == block.size())
      block.resize(block.size() * 2);
  }
  close(fd);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s GRAPH.gr [COORDS.co]\n", argv[0]);
    return 2;
  }
  Network net;
  for (int k = 1; k < argc; ++k)
    if (!readFile(argv[k], net)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[k]);
      return 1;
    }
  unsigned long long sum = 0;
  for (std::uint32_t w : net.weight)
    sum += w;
  long long xs = 0;
  for (std::int32_t v : net.x)
    xs += v;
  std::printf("arcs %zu weight-sum %llu coordinates %zu x-sum %lld\n", net.tail.size(), sum,
              net.x.empty() ? std::size_t(0) : net.x.size() - 1, xs);
  return 0;
}
