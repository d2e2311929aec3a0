#include "NetworkRender.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <orvane/Edge.h>
#include <orvane/Iterator.h>
#include <orvane/Node.h>

#include <dimacs/ParallelFor.h>
#include <dimacs/Threads.h>

namespace orvane {
namespace render {

namespace {

// A node without coordinates (or outside the graph) in the table of node pixels.
constexpr std::uint32_t NO_PIXEL = 0xFFFFFFFFu;
// Per-thread counter buffers are given up above this many bytes in total.
constexpr std::size_t COUNTER_BUDGET = std::size_t(1) << 30;
// Fewer elements than this a thread are not worth a thread.
constexpr std::size_t MIN_CHUNK = 1u << 18;
constexpr unsigned MOST_THREADS = 16;
// The share of inked pixels that reach full ink.
constexpr double SOLID_SHARE = 0.01;
// The ink of a pixel crossed by a single edge, as a fraction of full ink.
constexpr double LIGHTEST_INK = 0.4;

struct Rgb {
  unsigned char r, g, b;
};
constexpr Rgb BACKGROUND{255, 255, 255};
constexpr Rgb INK{20, 40, 90};
constexpr Rgb DOT{200, 40, 30};

// Threads for a pass over work elements: the caller's count (as
// dimacs::chooseThreads gave it), fewer for little work, and at most
// MOST_THREADS: each edge thread past the first fills a counter buffer of the
// picture's size that is then added into the first.
unsigned threadsFor(std::size_t work, unsigned threads) {
  const std::size_t byWork = std::max<std::size_t>(1, work / MIN_CHUNK);
  return static_cast<unsigned>(std::min<std::size_t>({threads, MOST_THREADS, byWork}));
}

bool parseSide(const std::string& text, unsigned& out) {
  if (text.empty() || text.size() > 5)
    return false;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v < 1 || v > MAX_SIDE)
    return false;
  out = v;
  return true;
}

struct Box {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();
  std::size_t nodes = 0;

  void add(double x, double y) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    ++nodes;
  }
  void add(const Box& o) {
    minX = std::min(minX, o.minX);
    maxX = std::max(maxX, o.maxX);
    minY = std::min(minY, o.minY);
    maxY = std::max(maxY, o.maxY);
    nodes += o.nodes;
  }
};

// The nodes and edges to draw, read from the graph without copying when it is a root.
class Elements {
public:
  Elements(const ovn::Graph& g, unsigned threadsAsked)
      : graph(g), threads(dimacs::chooseThreads(threadsAsked)), isRoot(&g == g.getRoot()) {
    if (isRoot)
      return;
    std::unique_ptr<ovn::Iterator<ovn::edge>> it(g.allEdges());
    while (it->hasNext())
      edgeIds.push_back(it->next().id);
  }
  // Node ids run over the root's range; a subgraph filters them.
  std::size_t nodeRange() const { return graph.getRoot()->nodeCount(); }
  bool holds(unsigned id) const { return isRoot || graph.containsNode(ovn::node(id)); }
  std::size_t edgeCount() const { return isRoot ? graph.edgeCount() : edgeIds.size(); }
  ovn::edge edgeAt(std::size_t i) const {
    return ovn::edge(isRoot ? static_cast<unsigned>(i) : edgeIds[i]);
  }
  const ovn::Graph& graph;
  const unsigned threads; // the most a pass runs on

private:
  bool isRoot;
  std::vector<unsigned> edgeIds;
};

// Which nodes are drawn: those marked in a mask of placed nodes, or without
// one, those whose position differs from the default.
struct Placement {
  const ovn::LayoutProperty& layout;
  const std::vector<bool>* placed;
};

bool hasCoordinates(const Placement& where, unsigned id, double& x, double& y) {
  const ovn::LayoutProperty& layout = where.layout;
  const ovn::Coord& c = layout.getNodeValue(ovn::node(id));
  if (where.placed != nullptr ? id >= where.placed->size() || !(*where.placed)[id]
                              : c == layout.getNodeDefaultValue())
    return false;
  x = c.x();
  y = c.y();
  return std::isfinite(x) && std::isfinite(y);
}

Box boundingBox(const Elements& elements, const Placement& layout) {
  const std::size_t n = elements.nodeRange();
  const unsigned parts = threadsFor(n, elements.threads);
  std::vector<Box> boxes(parts);
  dimacs::parallelFor(n, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
    Box b;
    double x, y;
    for (std::size_t id = begin; id < end; ++id)
      if (hasCoordinates(layout, static_cast<unsigned>(id), x, y) &&
          elements.holds(static_cast<unsigned>(id)))
        b.add(x, y);
    boxes[part] = b;
  });
  Box all;
  for (const Box& b : boxes)
    all.add(b);
  return all;
}

// The box of the ends of the edges drawn, those whose two ends have
// coordinates; its nodes count two an edge.
Box arcBox(const Elements& elements, const Placement& layout) {
  const std::size_t m = elements.edgeCount();
  const unsigned parts = threadsFor(m, elements.threads);
  std::vector<Box> boxes(parts);
  const ovn::Graph& g = elements.graph;
  dimacs::parallelFor(m, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
    Box b;
    double x0, y0, x1, y1;
    for (std::size_t i = begin; i < end; ++i) {
      const ovn::edge e = elements.edgeAt(i);
      const unsigned s = g.source(e).id, t = g.target(e).id;
      if (hasCoordinates(layout, s, x0, y0) && hasCoordinates(layout, t, x1, y1) &&
          elements.holds(s) && elements.holds(t)) {
        b.add(x0, y0);
        b.add(x1, y1);
      }
    }
    boxes[part] = b;
  });
  Box all;
  for (const Box& b : boxes)
    all.add(b);
  return all;
}

bool inside(const Box& box, double x, double y) {
  return x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY;
}

unsigned derivedSide(unsigned given, double ratio) {
  const double v = std::round(given * ratio);
  return static_cast<unsigned>(std::min<double>(MAX_SIDE, std::max(1.0, v)));
}

Size pictureSize(Size asked, const Box& box) {
  const double dx = box.maxX - box.minX, dy = box.maxY - box.minY;
  // Height over width; a point or a line along one axis keeps a square or a strip.
  const double hOverW = dx > 0 ? dy / dx : (dy > 0 ? std::numeric_limits<double>::max() : 1.0);
  if (asked.width == 0 && asked.height == 0) {
    if (hOverW <= 1.0)
      asked.width = DEFAULT_LONGER_SIDE;
    else
      asked.height = DEFAULT_LONGER_SIDE;
  }
  if (asked.height == 0)
    asked.height = derivedSide(asked.width, hOverW);
  else if (asked.width == 0)
    asked.width = derivedSide(asked.height, hOverW > 0 ? 1.0 / hOverW : MAX_SIDE);
  return asked;
}

// Maps layout coordinates to pixels: uniform scale, centred, a small margin, y up.
struct Transform {
  double scale = 0, offsetX = 0, offsetY = 0, minX = 0, minY = 0;
  unsigned width = 0, height = 0;

  Transform(const Box& box, Size s)
      : minX(box.minX), minY(box.minY), width(s.width), height(s.height) {
    const unsigned margin = std::min(s.width, s.height) / 40;
    const double spanW = s.width - 1 - 2.0 * margin, spanH = s.height - 1 - 2.0 * margin;
    const double dx = box.maxX - box.minX, dy = box.maxY - box.minY;
    const double sx = dx > 0 ? spanW / dx : std::numeric_limits<double>::infinity();
    const double sy = dy > 0 ? spanH / dy : std::numeric_limits<double>::infinity();
    scale = std::min(sx, sy);
    if (!std::isfinite(scale))
      scale = 0;
    offsetX = margin + (spanW - dx * scale) / 2;
    offsetY = margin + (spanH - dy * scale) / 2;
  }
  std::uint32_t pixel(double x, double y) const {
    const double px = std::round(offsetX + (x - minX) * scale);
    const double py = std::round(offsetY + (y - minY) * scale);
    const unsigned ix = static_cast<unsigned>(std::min<double>(width - 1, std::max(0.0, px)));
    const unsigned iy = static_cast<unsigned>(std::min<double>(height - 1, std::max(0.0, py)));
    return (ix << 16) | (height - 1 - iy);
  }
};

// The pixel of every node id, NO_PIXEL for those without coordinates. Each
// thread writes its whole slice, so the table is never filled twice.
// Nodes outside frame, when given, have none either: they are not in the picture.
std::unique_ptr<std::uint32_t[]> nodePixels(const Elements& elements, const Placement& layout,
                                            const Transform& t, const Box* frame) {
  const std::size_t n = elements.nodeRange();
  std::unique_ptr<std::uint32_t[]> pixels(new std::uint32_t[n]);
  std::uint32_t* out = pixels.get();
  dimacs::parallelFor(n, threadsFor(n, elements.threads),
                      [&](unsigned, std::size_t begin, std::size_t end) {
                        double x, y;
                        for (std::size_t id = begin; id < end; ++id)
                          out[id] = hasCoordinates(layout, static_cast<unsigned>(id), x, y) &&
                                            elements.holds(static_cast<unsigned>(id)) &&
                                            (frame == nullptr || inside(*frame, x, y))
                                        ? t.pixel(x, y)
                                        : NO_PIXEL;
                      });
  return pixels;
}

// Adds one to every pixel of the line from a to b, both ends included.
inline void countLine(std::uint32_t a, std::uint32_t b, std::uint32_t* counts, unsigned width) {
  int x0 = static_cast<int>(a >> 16), y0 = static_cast<int>(a & 0xFFFF);
  const int x1 = static_cast<int>(b >> 16), y1 = static_cast<int>(b & 0xFFFF);
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    ++counts[static_cast<std::size_t>(y0) * width + static_cast<std::size_t>(x0)];
    if (x0 == x1 && y0 == y1)
      return;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

std::vector<std::uint32_t> edgeCounts(const Elements& elements, const std::uint32_t* pixels,
                                      Size s) {
  const std::size_t area = static_cast<std::size_t>(s.width) * s.height;
  const std::size_t m = elements.edgeCount();
  unsigned parts = threadsFor(m, elements.threads);
  while (parts > 1 && parts * area * sizeof(std::uint32_t) > COUNTER_BUDGET)
    --parts;
  std::vector<std::uint32_t> total(area, 0);
  std::vector<std::vector<std::uint32_t>> extra(parts - 1);
  for (auto& buffer : extra)
    buffer.assign(area, 0);
  const ovn::Graph& g = elements.graph;
  dimacs::parallelFor(m, parts, [&](unsigned part, std::size_t begin, std::size_t end) {
    std::uint32_t* counts = part == 0 ? total.data() : extra[part - 1].data();
    for (std::size_t i = begin; i < end; ++i) {
      const ovn::edge e = elements.edgeAt(i);
      const std::uint32_t a = pixels[g.source(e).id], b = pixels[g.target(e).id];
      if (a != NO_PIXEL && b != NO_PIXEL)
        countLine(a, b, counts, s.width);
    }
  });
  if (!extra.empty())
    dimacs::parallelFor(area, threadsFor(area, elements.threads),
                        [&](unsigned, std::size_t begin, std::size_t end) {
                          for (const auto& buffer : extra)
                            for (std::size_t i = begin; i < end; ++i)
                              total[i] += buffer[i];
                        });
  return total;
}

Rgb mix(Rgb from, Rgb to, double t) {
  auto channel = [t](unsigned char a, unsigned char b) {
    return static_cast<unsigned char>(std::lround(a + (b - a) * t));
  };
  return Rgb{channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

// The colours of 0..cap crossings: a log scale from the lightest ink at one
// crossing to full ink at cap, the count that only the densest pixels reach.
std::vector<Rgb> palette(const std::vector<std::uint32_t>& counts) {
  std::vector<std::size_t> histogram(65536, 0);
  std::size_t inked = 0;
  for (std::uint32_t c : counts)
    if (c != 0) {
      ++histogram[std::min<std::uint32_t>(c, 65535)];
      ++inked;
    }
  std::uint32_t cap = 1;
  const std::size_t solid = static_cast<std::size_t>(static_cast<double>(inked) * SOLID_SHARE);
  std::size_t above = 0;
  for (std::uint32_t c = 65535; c > 1; --c) {
    above += histogram[c];
    if (above > solid) {
      cap = c;
      break;
    }
  }
  std::vector<Rgb> colours(cap + 1);
  colours[0] = BACKGROUND;
  for (std::uint32_t c = 1; c <= cap; ++c) {
    const double t = cap == 1 ? 1.0
                              : LIGHTEST_INK + (1.0 - LIGHTEST_INK) * std::log(double(c)) /
                                                   std::log(double(cap));
    colours[c] = mix(BACKGROUND, INK, t);
  }
  return colours;
}

void drawDots(std::vector<Rgb>& image, const std::uint32_t* pixels, std::size_t count, Size s,
              int radius) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    if (p == NO_PIXEL)
      continue;
    const int cx = static_cast<int>(p >> 16), cy = static_cast<int>(p & 0xFFFF);
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const int x = cx + dx, y = cy + dy;
        if (dx * dx + dy * dy <= radius * radius + 1 && x >= 0 && y >= 0 &&
            x < static_cast<int>(s.width) && y < static_cast<int>(s.height))
          image[static_cast<std::size_t>(y) * s.width + static_cast<std::size_t>(x)] = DOT;
      }
  }
}

struct PngFailure {
  std::jmp_buf jump;
  char reason[256];
};

void onPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->reason, sizeof failure->reason, "%s", message);
  std::longjmp(failure->jump, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

// Where the encoder's bytes go: a descriptor, and the first write error.
struct PngSink {
  int fd;
  int error;
};

void onPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  while (length > 0) {
    const ssize_t n = ::write(sink->fd, data, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      sink->error = n < 0 ? errno : EIO;
      png_error(png, std::strerror(sink->error));
    }
    data += n;
    length -= static_cast<png_size_t>(n);
  }
}
void onPngFlush(png_structp) {}

// Encodes rows of RGB pixels; false with reason filled when libpng gives up.
// Nothing with a destructor lives in this frame: libpng leaves it by longjmp.
bool encodePng(PngSink* sink, const Rgb* image, unsigned width, unsigned height,
               PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
  if (png == nullptr) {
    std::snprintf(failure.reason, sizeof failure.reason, "cannot start the PNG encoder");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure.reason, sizeof failure.reason, "cannot start the PNG encoder");
    return false;
  }
  if (setjmp(failure.jump)) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, onPngWrite, onPngFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Level 3 writes a dense picture several times faster than the default for a few per cent more
  // bytes.
  png_set_compression_level(png, 3);
  png_set_compression_buffer_size(png, 1 << 20);
  png_write_info(png, info);
  for (unsigned y = 0; y < height; ++y) {
    // libpng takes a non-const row but only reads it.
    png_bytep row = reinterpret_cast<png_bytep>(const_cast<Rgb*>(image + std::size_t(y) * width));
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

Result failed(const std::string& path, const std::string& reason) {
  Result r;
  r.status = Status::FAILED;
  r.message = "cannot write " + path + ": " + reason;
  return r;
}

Result writePng(int fd, const std::string& name, const std::vector<Rgb>& image, Size s) {
  static_assert(sizeof(Rgb) == 3, "rows are handed to libpng as packed RGB");
  PngFailure failure{};
  PngSink sink{fd, 0};
  if (!encodePng(&sink, image.data(), s.width, s.height, failure))
    return failed(name, failure.reason);
  Result r;
  r.status = Status::WRITTEN;
  r.width = s.width;
  r.height = s.height;
  return r;
}

} // namespace

bool parseSize(const std::string& text, Size& out) {
  const std::size_t x = text.find_first_of("xX");
  Size s;
  if (x == std::string::npos)
    return parseSide(text, s.width) && (out = s, true);
  const std::string w = text.substr(0, x), h = text.substr(x + 1);
  if (!w.empty() && !parseSide(w, s.width))
    return false;
  if (!parseSide(h, s.height))
    return false;
  out = s;
  return true;
}

namespace {

// The result of writing a picture, with what its drawing says of its framing.
Result framedAs(Result written, const Result& drawn) {
  written.framing = drawn.framing;
  written.note = drawn.note;
  return written;
}

// Draws the picture into image (of size s); Written when there is one to write.
Result draw(const ovn::Graph& g, const Placement& where, const std::string& name, Size size,
            unsigned threads, std::vector<Rgb>& image, Size& s) {
  if (size.width > MAX_SIDE || size.height > MAX_SIDE)
    return failed(name, "a picture side is larger than " + std::to_string(MAX_SIDE) + " pixels");
  try {
    const Elements elements(g, threads);
    const Box box = boundingBox(elements, where);
    if (box.nodes == 0) {
      Result r;
      r.status = Status::NO_COORDINATES;
      r.message = "no node has coordinates: nothing to draw";
      return r;
    }
    // Few arcs among many points would sit in a corner of the points' box:
    // frame the arcs then (worth the pass over the edges only when the edges
    // are few), and with no arc at all, show the points.
    Framing framing = Framing::PLACED_NODES;
    Box frame = box;
    std::string note;
    if (box.nodes > NODES_PER_ARC_TO_FRAME_ARCS * elements.edgeCount()) {
      const Box arcs = arcBox(elements, where);
      const std::size_t drawn = arcs.nodes / 2;
      if (drawn == 0) {
        framing = Framing::POINTS;
        note = "no arc joins two placed nodes: the picture shows the " + std::to_string(box.nodes) +
               " placed nodes as dots";
      } else if (box.nodes > NODES_PER_ARC_TO_FRAME_ARCS * drawn) {
        framing = Framing::ARCS;
        frame = arcs;
        note = std::to_string(box.nodes) + " placed nodes for " + std::to_string(drawn) +
               (drawn == 1 ? " arc" : " arcs") +
               ": the picture frames the arcs' part of the plane and leaves out the nodes "
               "outside it";
      }
    }
    s = pictureSize(size, frame);
    const Transform transform(frame, s);
    const std::unique_ptr<std::uint32_t[]> pixels =
        nodePixels(elements, where, transform, framing == Framing::ARCS ? &frame : nullptr);
    std::vector<std::uint32_t> counts = edgeCounts(elements, pixels.get(), s);
    const std::vector<Rgb> colours = palette(counts);
    const std::uint32_t cap = static_cast<std::uint32_t>(colours.size() - 1);
    image.resize(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i)
      image[i] = colours[std::min(counts[i], cap)];
    counts = std::vector<std::uint32_t>();
    // Dots only while they stay apart, smaller as the nodes get closer; always
    // when there is nothing else to see.
    if (framing == Framing::POINTS || box.nodes * 200 <= image.size())
      drawDots(image, pixels.get(), elements.nodeRange(), s,
               box.nodes * 2000 <= image.size() ? 2 : 1);
    Result r;
    r.status = Status::WRITTEN;
    r.framing = framing;
    r.note = note;
    return r;
  } catch (const std::bad_alloc&) {
    return failed(name, "out of memory for the picture");
  } catch (const std::exception& e) {
    return failed(name, e.what());
  }
}

} // namespace

Result renderToPng(const ovn::Graph& g, const ovn::LayoutProperty& layout,
                   const std::vector<bool>* placed, int fd, const std::string& name, Size size,
                   unsigned threads) {
  std::vector<Rgb> image;
  Size s;
  Result drawn = draw(g, Placement{layout, placed}, name, size, threads, image, s);
  return drawn.status == Status::WRITTEN ? framedAs(writePng(fd, name, image, s), drawn) : drawn;
}

Result renderToPng(const ovn::Graph& g, const ovn::LayoutProperty& layout, const std::string& path,
                   Size size) {
  std::vector<Rgb> image;
  Size s;
  Result drawn = draw(g, Placement{layout, nullptr}, path, size, 0, image, s);
  if (drawn.status != Status::WRITTEN)
    return drawn;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return failed(path, std::strerror(errno));
  Result r = framedAs(writePng(fd, path, image, s), drawn);
  if (::close(fd) != 0 && r.status == Status::WRITTEN)
    r = failed(path, std::strerror(errno));
  return r;
}

} // namespace render
} // namespace orvane
