// orvane-gen-roads: writes a road-network-like DIMACS shortest-path instance,
// a graph file (.gr) and its coordinate file (.co), reproducibly from a seed.
//
// The network is a perturbed grid: each node sits near its grid point, the
// streets to the right and below are present with a probability calibrated to
// the requested arc count, a few diagonals cross the blocks and a few streets
// are one-way. Arcs come grouped by source node, as in the published road
// files. A few more arcs than asked are drawn and an evenly spread handful
// left out, so the file holds exactly the requested count. Every random choice
// is a hash of (seed, element), so the counting pass and the writing pass agree
// without keeping the graph in memory.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Box {
  long long x0, x1, y0, y1; // microdegrees, x = longitude, y = latitude
};

struct Preset {
  const char* name;
  std::uint64_t nodes;
  std::uint64_t arcs;
  Box box;
};

// The continental box; instances without a preset get a part of it whose area
// grows with the node count, around its centre.
constexpr Box USA_BOX{-124000000, -66000000, 24000000, 50000000};
constexpr std::uint64_t USA_NODES = 23947347;

constexpr Preset PRESETS[] = {
    {"example", 3000, 7800, {-74100000, -73800000, 40600000, 40850000}},
    {"ny", 264346, 733846, {-74800000, -72950000, 40300000, 41330000}},
    {"west", 6262104, 15248146, {-124400000, -103000000, 31300000, 49000000}},
    {"usa", USA_NODES, 58333344, USA_BOX},
};

constexpr double ONE_WAY = 0.05;  // share of streets with one direction only
constexpr double DIAGONAL = 0.08; // chance of a diagonal below a node
constexpr int MAX_WEIGHT = 20000;

enum EdgeKind : std::uint64_t {
  EAST = 0,
  SOUTH = 1,
  DIAG = 2,
  JITTER_X = 3,
  JITTER_Y = 4,
  DIAG_SIDE = 5,
  WEIGHT = 6,
  DIRECTION = 7
};

inline std::uint64_t mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

class Instance {
public:
  Instance(std::uint64_t nodes, std::uint64_t arcs, Box box, std::uint64_t seed)
      : n(nodes), box(box), seed(mix(seed ^ 0x6a09e667f3bcc909ULL)) {
    double w = double(box.x1 - box.x0), h = double(box.y1 - box.y0);
    width = std::max<std::uint64_t>(1, std::uint64_t(std::ceil(std::sqrt(double(n) * w / h))));
    height = (n + width - 1) / width;
    if (height == 0)
      height = 1;
    sx = w / double(width);
    sy = h / double(height);
    calibrate(arcs);
  }

  std::uint64_t nodeCount() const { return n; }
  std::uint64_t gridWidth() const { return width; }
  std::uint64_t gridHeight() const { return height; }
  double streetChance() const { return q; }
  // Raises the street chance by the given share, and at least a little, up to 1.
  void widen(double share) { q = std::min(1.0, std::max(q * (1.0 + share), q + 1e-3)); }

  // Bit 0: an arc from node i to the other end; bit 1: from the other end to i.
  // The other end of EAST is i+1, of SOUTH i+width, of DIAG i+width±1.
  unsigned edge(std::uint64_t i, EdgeKind kind) const {
    std::uint64_t other;
    std::uint64_t c = i % width;
    if (kind == EAST) {
      if (c + 1 >= width)
        return 0;
      other = i + 1;
    } else if (kind == SOUTH) {
      other = i + width;
    } else {
      if (diagonalGoesEast(i)) {
        if (c + 1 >= width)
          return 0;
        other = i + width + 1;
      } else {
        if (c == 0)
          return 0;
        other = i + width - 1;
      }
    }
    if (other >= n)
      return 0;
    if (unit(i, kind) >= (kind == DIAG ? DIAGONAL : q))
      return 0;
    std::uint64_t d = hash(i * 4 + std::uint64_t(kind), DIRECTION);
    if (double(d >> 11) * 0x1p-53 >= ONE_WAY)
      return 3;
    return (d & 1) ? 1 : 2;
  }

  bool diagonalGoesEast(std::uint64_t i) const { return hash(i, DIAG_SIDE) & 1; }

  // Position of node i (0-based) in integer microdegrees.
  void position(std::uint64_t i, long long& x, long long& y) const {
    std::uint64_t r = i / width, c = i % width;
    double jx = unit(i, JITTER_X) * 0.8 - 0.4, jy = unit(i, JITTER_Y) * 0.8 - 0.4;
    x = box.x0 + std::llround((double(c) + 0.5 + jx) * sx);
    y = box.y0 + std::llround((double(r) + 0.5 + jy) * sy);
  }

  // Same weight in both directions: the street's length in grid steps, times a
  // heavy-tailed factor standing for road class and detours.
  int weight(std::uint64_t i, std::uint64_t j, EdgeKind kind) const {
    long long xi, yi, xj, yj;
    position(i, xi, yi);
    position(j, xj, yj);
    double dx = double(xj - xi) / sx, dy = double(yj - yi) / sy;
    double len = std::sqrt(dx * dx + dy * dy);
    double u = unit(i * 4 + std::uint64_t(kind), WEIGHT);
    double f = 0.02 + 9.0 * u * u * u * u;
    long long v = std::llround(len * 2000.0 * f);
    return int(std::clamp<long long>(v, 1, MAX_WEIGHT));
  }

  // Exact number of arcs whose source is one of the nodes first..last-1.
  std::uint64_t countArcs(std::uint64_t first, std::uint64_t last) const {
    std::uint64_t m = 0;
    for (std::uint64_t i = first; i < last; ++i)
      forArcsOf(i, [&m](std::uint64_t, std::uint64_t, EdgeKind) { ++m; });
    return m;
  }

  // Calls emit(target) for every arc leaving node i, in a fixed order.
  template <typename F> void forArcsOf(std::uint64_t i, F&& emit) const {
    std::uint64_t c = i % width;
    if (i >= width) {
      std::uint64_t up = i - width;
      if (c > 0 && diagonalGoesEast(up - 1) && (edge(up - 1, DIAG) & 2))
        emit(up - 1, up - 1, DIAG);
      if (edge(up, SOUTH) & 2)
        emit(up, up, SOUTH);
      if (c + 1 < width && !diagonalGoesEast(up + 1) && (edge(up + 1, DIAG) & 2))
        emit(up + 1, up + 1, DIAG);
    }
    if (c > 0 && (edge(i - 1, EAST) & 2))
      emit(i - 1, i - 1, EAST);
    if (edge(i, EAST) & 1)
      emit(i + 1, i, EAST);
    unsigned d = edge(i, DIAG);
    if (d & 1)
      emit(diagonalGoesEast(i) ? i + width + 1 : i + width - 1, i, DIAG);
    if (edge(i, SOUTH) & 1)
      emit(i + width, i, SOUTH);
  }

private:
  std::uint64_t hash(std::uint64_t key, std::uint64_t salt) const {
    return mix(seed ^ mix(key * 8 + salt));
  }
  double unit(std::uint64_t key, std::uint64_t salt) const {
    return double(hash(key, salt) >> 11) * 0x1p-53;
  }

  // Chooses the street chance so that the expected arc count meets the target.
  void calibrate(std::uint64_t arcs) {
    std::uint64_t full = n / width, rest = n % width;
    std::uint64_t east = full * (width - 1) + (rest ? rest - 1 : 0);
    std::uint64_t south = n > width ? n - width : 0;
    double perStreet = 2.0 - ONE_WAY;
    double diag = double(south) * (1.0 - 1.0 / double(width)) * DIAGONAL * perStreet;
    double streets = double(east + south);
    q = streets > 0 ? (double(arcs) - diag) / (streets * perStreet) : 0.0;
    q = std::clamp(q, 0.0, 1.0);
  }

  std::uint64_t n;
  Box box;
  std::uint64_t seed;
  std::uint64_t width = 1, height = 1;
  double sx = 1, sy = 1;
  double q = 0;
};

// Text of one block of lines, with hand-rolled integer formatting.
class Text {
public:
  void text(const char* s) { text(s, std::strlen(s)); }
  void text(const char* s, std::size_t len) { buf.append(s, len); }
  void ch(char c) { buf.push_back(c); }
  void number(long long v) {
    char tmp[24];
    char* end = tmp + sizeof tmp;
    char* p = end;
    unsigned long long u =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    while (u >= 100) {
      unsigned d = unsigned(u % 100);
      u /= 100;
      *--p = DIGITS[2 * d + 1];
      *--p = DIGITS[2 * d];
    }
    if (u >= 10) {
      *--p = DIGITS[2 * u + 1];
      *--p = DIGITS[2 * u];
    } else {
      *--p = char('0' + u);
    }
    if (v < 0)
      *--p = '-';
    buf.append(p, std::size_t(end - p));
  }
  const std::string& str() const { return buf; }
  void reserve(std::size_t n) { buf.reserve(n); }

private:
  static constexpr char DIGITS[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::string buf;
};

class File {
public:
  explicit File(const std::string& path) : path(path), file(std::fopen(path.c_str(), "wb")) {
    if (!file)
      fail();
  }
  ~File() {
    if (file)
      std::fclose(file);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  void write(const Text& t) {
    const std::string& s = t.str();
    if (!s.empty() && std::fwrite(s.data(), 1, s.size(), file) != s.size())
      fail();
    bytes += s.size();
  }
  std::uint64_t size() const { return bytes; }
  void close() {
    std::FILE* f = file;
    file = nullptr;
    if (std::fclose(f) != 0)
      fail();
  }

private:
  [[noreturn]] void fail() {
    std::fprintf(stderr, "orvane-gen-roads: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    std::exit(1);
  }
  std::string path;
  std::FILE* file;
  std::uint64_t bytes = 0;
};

constexpr std::uint64_t CHUNK = 1 << 16; // nodes per block of text

// Runs task(k) for every k in 0..count-1 on `threads` threads (this one
// included), each taking the next k as it becomes free.
template <typename F> void forEachTask(unsigned threads, std::uint64_t count, F task) {
  std::atomic<std::uint64_t> next{0};
  auto work = [&] {
    for (std::uint64_t k; (k = next.fetch_add(1)) < count;)
      task(k);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t)
    pool.emplace_back(work);
  work();
  for (std::thread& t : pool)
    t.join();
}

// Formats the node range of every chunk with fill(text, first, last) on all
// cores, and writes the blocks to the file in chunk order.
template <typename F>
void writeChunks(File& out, std::uint64_t n, unsigned threads, std::size_t guess, F fill) {
  std::uint64_t chunks = (n + CHUNK - 1) / CHUNK;
  std::uint64_t batch = std::uint64_t(threads) * 2;
  for (std::uint64_t first = 0; first < chunks; first += batch) {
    std::uint64_t count = std::min(batch, chunks - first);
    std::vector<Text> texts(count);
    forEachTask(threads, count, [&](std::uint64_t k) {
      std::uint64_t lo = (first + k) * CHUNK, hi = std::min(n, lo + CHUNK);
      texts[k].reserve(guess * (hi - lo));
      fill(texts[k], lo, hi);
    });
    for (const Text& t : texts)
      out.write(t);
  }
}

unsigned threadCount() {
  return std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
}

// Arcs leaving the nodes of each chunk, counted on all cores.
std::vector<std::uint64_t> countArcs(const Instance& g, unsigned threads) {
  std::uint64_t chunks = (g.nodeCount() + CHUNK - 1) / CHUNK;
  std::vector<std::uint64_t> counts(chunks);
  forEachTask(threads, chunks, [&](std::uint64_t k) {
    counts[k] = g.countArcs(k * CHUNK, std::min(g.nodeCount(), (k + 1) * CHUNK));
  });
  return counts;
}

// Which arcs of the drawn network the file leaves out so that it holds exactly
// the requested count: `excess` arcs evenly spread over the `drawn` ones (each
// turns its street into a one-way street).
struct Thinning {
  std::uint64_t drawn = 0, excess = 0;
  bool drops(std::uint64_t k) const {
    __extension__ typedef unsigned __int128 Wide;
    return excess && Wide(k + 1) * excess / drawn != Wide(k) * excess / drawn;
  }
};

void header(Text& out, const Instance& g, const std::string& what, const std::string& preset,
            std::uint64_t seed) {
  out.text("c Road-network-like instance made by orvane-gen-roads: ");
  out.text(what.c_str());
  out.ch('\n');
  out.text("c preset ");
  out.text(preset.c_str());
  out.text(", seed ");
  out.number(static_cast<long long>(seed));
  out.text(", perturbed grid ");
  out.number(static_cast<long long>(g.gridWidth()));
  out.ch('x');
  out.number(static_cast<long long>(g.gridHeight()));
  out.ch('\n');
  out.text("c\n");
}

std::uint64_t writeGraph(const Instance& g, const std::vector<std::uint64_t>& chunkArcs,
                         const Thinning& thin, const std::string& path, const std::string& preset,
                         std::uint64_t seed, unsigned threads) {
  std::vector<std::uint64_t> firstArc(chunkArcs.size() + 1, 0);
  for (std::size_t k = 0; k < chunkArcs.size(); ++k)
    firstArc[k + 1] = firstArc[k] + chunkArcs[k];
  std::uint64_t arcs = thin.drawn - thin.excess;
  File out(path);
  Text head;
  header(head, g, "graph", preset, seed);
  head.text("p sp ");
  head.number(static_cast<long long>(g.nodeCount()));
  head.ch(' ');
  head.number(static_cast<long long>(arcs));
  head.text("\nc graph contains ");
  head.number(static_cast<long long>(g.nodeCount()));
  head.text(" nodes and ");
  head.number(static_cast<long long>(arcs));
  head.text(" arcs\nc\n");
  out.write(head);
  writeChunks(out, g.nodeCount(), threads, 64, [&](Text& t, std::uint64_t lo, std::uint64_t hi) {
    std::uint64_t k = firstArc[lo / CHUNK];
    for (std::uint64_t i = lo; i < hi; ++i) {
      g.forArcsOf(i, [&](std::uint64_t target, std::uint64_t owner, EdgeKind kind) {
        if (thin.drops(k++))
          return;
        t.text("a ", 2);
        t.number(static_cast<long long>(i + 1));
        t.ch(' ');
        t.number(static_cast<long long>(target + 1));
        t.ch(' ');
        t.number(g.weight(owner, owner == i ? target : i, kind));
        t.ch('\n');
      });
    }
  });
  out.close();
  return out.size();
}

std::uint64_t writeCoordinates(const Instance& g, const std::string& path,
                               const std::string& preset, std::uint64_t seed, unsigned threads) {
  File out(path);
  Text head;
  header(head, g, "coordinates", preset, seed);
  head.text("p aux sp co ");
  head.number(static_cast<long long>(g.nodeCount()));
  head.text("\nc graph contains ");
  head.number(static_cast<long long>(g.nodeCount()));
  head.text(" nodes\nc\n");
  out.write(head);
  writeChunks(out, g.nodeCount(), threads, 32, [&](Text& t, std::uint64_t lo, std::uint64_t hi) {
    for (std::uint64_t i = lo; i < hi; ++i) {
      long long x, y;
      g.position(i, x, y);
      t.text("v ", 2);
      t.number(static_cast<long long>(i + 1));
      t.ch(' ');
      t.number(x);
      t.ch(' ');
      t.number(y);
      t.ch('\n');
    }
  });
  out.close();
  return out.size();
}

void usage(std::FILE* to) {
  std::fprintf(
      to, "usage: orvane-gen-roads (--preset NAME | --nodes N [--arcs M]) [--seed S] -o PREFIX\n"
          "  writes PREFIX.gr and PREFIX.co\n"
          "  --preset NAME   example (3000 nodes), ny (264346), west (6262104), usa (23947347)\n"
          "  --nodes N       node count; arcs default to 2.44 per node\n"
          "  --arcs M        target arc count (exact unless the grid holds fewer)\n"
          "  --seed S        random seed (default 1)\n"
          "  -o, --output P  output prefix\n");
}

bool parseCount(const char* s, std::uint64_t& v) {
  if (!*s || *s == '-')
    return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long r = std::strtoull(s, &end, 10);
  if (errno || *end)
    return false;
  v = r;
  return true;
}

[[noreturn]] void usageError(const std::string& why) {
  std::fprintf(stderr, "orvane-gen-roads: %s\n", why.c_str());
  usage(stderr);
  std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
  std::string preset, prefix;
  std::uint64_t nodes = 0, arcs = 0, seed = 1;
  bool haveNodes = false, haveArcs = false;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    auto value = [&]() -> const char* {
      if (k + 1 >= argc)
        usageError("missing value after " + a);
      return argv[++k];
    };
    if (a == "-h" || a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "--preset") {
      preset = value();
    } else if (a == "--nodes") {
      if (!parseCount(value(), nodes))
        usageError("bad node count");
      haveNodes = true;
    } else if (a == "--arcs") {
      if (!parseCount(value(), arcs))
        usageError("bad arc count");
      haveArcs = true;
    } else if (a == "--seed") {
      if (!parseCount(value(), seed))
        usageError("bad seed");
    } else if (a == "-o" || a == "--output") {
      prefix = value();
    } else {
      usageError("unknown option " + a);
    }
  }
  if (prefix.empty())
    usageError("no output prefix (-o)");
  if (preset.empty() == !haveNodes)
    usageError("give exactly one of --preset and --nodes");

  Box box = USA_BOX;
  if (!preset.empty()) {
    const Preset* p = nullptr;
    for (const Preset& candidate : PRESETS)
      if (preset == candidate.name)
        p = &candidate;
    if (!p)
      usageError("unknown preset " + preset);
    nodes = p->nodes;
    if (!haveArcs)
      arcs = p->arcs;
    box = p->box;
  } else {
    if (nodes == 0 || nodes > 0xfffffffeULL)
      usageError("node count must be in 1..4294967294");
    if (!haveArcs)
      arcs = std::uint64_t(std::llround(2.44 * double(nodes)));
    double scale = std::sqrt(double(nodes) / double(USA_NODES));
    long long hw = std::max(1000LL, std::llround(double(USA_BOX.x1 - USA_BOX.x0) * scale / 2));
    long long hh = std::max(1000LL, std::llround(double(USA_BOX.y1 - USA_BOX.y0) * scale / 2));
    long long cx = (USA_BOX.x0 + USA_BOX.x1) / 2, cy = (USA_BOX.y0 + USA_BOX.y1) / 2;
    box = Box{cx - hw, cx + hw, cy - hh, cy + hh};
    preset = "none";
  }

  auto start = std::chrono::steady_clock::now();
  Instance g(nodes, arcs, box, seed);
  unsigned threads = threadCount();
  // Draw a little more than asked (a few standard deviations of the count),
  // then leave the surplus out; widen again in the rare case it falls short.
  double share = 4.0 / std::sqrt(double(std::max<std::uint64_t>(arcs, 1))) + 0.002;
  g.widen(share);
  std::vector<std::uint64_t> chunkArcs;
  Thinning thin;
  for (;;) {
    chunkArcs = countArcs(g, threads);
    thin.drawn = 0;
    for (std::uint64_t c : chunkArcs)
      thin.drawn += c;
    if (thin.drawn >= arcs || g.streetChance() >= 1.0)
      break;
    g.widen(share);
  }
  thin.excess = thin.drawn > arcs ? thin.drawn - arcs : 0;
  std::uint64_t m = thin.drawn - thin.excess;
  if (m != arcs)
    std::fprintf(stderr,
                 "orvane-gen-roads: a grid of %" PRIu64 " nodes holds at most %" PRIu64
                 " arcs, not %" PRIu64 "\n",
                 nodes, m, arcs);
  std::uint64_t grBytes = 0, coBytes = 0;
  std::string gr = prefix + ".gr", co = prefix + ".co";
  try {
    grBytes = writeGraph(g, chunkArcs, thin, gr, preset, seed, threads);
    coBytes = writeCoordinates(g, co, preset, seed, threads);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane-gen-roads: %s\n", e.what());
    return 1;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr,
               "orvane-gen-roads: %s (%" PRIu64 " nodes, %" PRIu64 " arcs, %" PRIu64
               " bytes), %s (%" PRIu64 " bytes) in %.2f s\n",
               gr.c_str(), nodes, m, grBytes, co.c_str(), coBytes, secs);
  return 0;
}
