#ifndef ORVANE_RENDER_NETWORKRENDER_H
#define ORVANE_RENDER_NETWORKRENDER_H

#include <cstddef>
#include <string>
#include <vector>

#include <orvane/Graph.h>
#include <orvane/LayoutProperty.h>

namespace orvane {
namespace render {

/// Picture size in pixels; 0 on a side means "derive it from the layout's aspect ratio".
struct Size {
  unsigned width = 0, height = 0;
};

/// Largest side accepted, in pixels.
constexpr unsigned MAX_SIDE = 16384;
/// Longer side of the picture when no size is given.
constexpr unsigned DEFAULT_LONGER_SIDE = 1600;

/// Parses "WxH" (exact size), "W" (width W, height from the aspect ratio) or
/// "xH" (height H, width from the aspect ratio); every given side is 1..MAX_SIDE.
/// On failure out is left unchanged and false is returned.
bool parseSize(const std::string& text, Size& out);

enum class Status {
  WRITTEN,
  NO_COORDINATES,
  FAILED,
};

/// The part of the plane a picture shows.
enum class Framing {
  PLACED_NODES, ///< the box of every node with coordinates
  ARCS,         ///< the box of the arcs' ends: the nodes far outnumber the arcs
  POINTS,       ///< the placed nodes as dots: no arc joins two of them
};

struct Result {
  Status status = Status::FAILED;
  /// Why nothing was written (empty when WRITTEN); names the path on a write failure.
  std::string message;
  /// Size of the picture written.
  unsigned width = 0, height = 0;
  Framing framing = Framing::PLACED_NODES;
  /// What the picture left out or drew instead, when framing is not PLACED_NODES: one
  /// sentence for the user, lower case.
  std::string note;
};

/// The arcs are framed, not the nodes, when there are more than this many
/// placed nodes an arc drawn: the arcs would otherwise sit in a corner.
constexpr std::size_t NODES_PER_ARC_TO_FRAME_ARCS = 8;

/// Draws every edge of g whose two ends have coordinates in layout as a line,
/// fitted to the bounding box of those nodes with a small margin, y growing
/// upwards, and writes it to path as an RGB PNG. A node has coordinates when it
/// holds a value of its own in layout (one different from the default). When
/// the placed nodes far outnumber the edges drawn (NODES_PER_ARC_TO_FRAME_ARCS),
/// the box is that of the edges' ends, and the nodes outside it are left out;
/// when no edge is drawn, the nodes are drawn as dots. Result's framing and
/// note say which.
///
/// The shade of a pixel grows with the logarithm of the number of edges crossing
/// it, so dense areas read solid and a single line stays visible; when there are
/// few nodes for the picture's area they are drawn as dots too.
///
/// Size: 0x0 gives DEFAULT_LONGER_SIDE on the longer side with the layout's aspect
/// ratio; one side 0 is derived from the other with that ratio (at most MAX_SIDE);
/// both given are used as they are, the drawing centred in them.
///
/// NoCoordinates when no node of g has coordinates (nothing is written). Failed,
/// with a message naming path, when the picture cannot be held or written.
/// One pass over the nodes and one over the edges, spread for large graphs over
/// dimacs::chooseThreads() threads (ORVANE_THREADS, else the processors this
/// process may run on; at most 16); g and layout are only read.
Result renderToPng(const ovn::Graph& g, const ovn::LayoutProperty& layout, const std::string& path,
                   Size size);

/// The same drawing written to the open descriptor fd (name is the file's name
/// in messages). placed, when given, decides which nodes have coordinates
/// instead of the comparison with the default: entry k marks node id k, so
/// that a node placed at the origin is drawn too. Nothing is removed or
/// truncated here; the caller owns fd and what becomes of the file. A pass
/// runs on at most dimacs::chooseThreads(threads) threads.
Result renderToPng(const ovn::Graph& g, const ovn::LayoutProperty& layout,
                   const std::vector<bool>* placed, int fd, const std::string& name, Size size,
                   unsigned threads = 0);

} // namespace render
} // namespace orvane

#endif
