#include "ArrayWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <dimacs/ByteSink.h>
#include <dimacs/DimacsText.h>
#include <dimacs/NumberText.h>
#include <dimacs/OrderedBlocks.h>
#include <dimacs/ProblemKinds.h>
#include <dimacs/Threads.h>

namespace dimacsarrays {

namespace {

using dimacs::ProblemKind;
using dimacs::ProblemKindInfo;

constexpr std::size_t BLOCK_LINES = 1 << 16;
constexpr std::size_t MAX_RECORD_LINE = 2 + 2 * (10 + 1) + 3 * (dimacs::MAX_NUMBER_CHARS + 1) + 1;

using dimacs::isPositiveZero;
using dimacs::sameBits;

// A node without a v line reads back as NaN for both: only such a node has none.
bool placed(double x, double y) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  return !sameBits(x, none) || !sameBits(y, none);
}

bool labelFits(const std::string& label) {
  return label.find_first_of(" \t\r\n") == std::string::npos;
}

std::string realText(double v) {
  char text[dimacs::MAX_NUMBER_CHARS];
  return std::string(text, dimacs::writeReal(text, v));
}

bool compressionNamed(const std::string& name, const std::string& path, dimacs::Compression& out) {
  if (name.empty()) {
    out = dimacs::compressionForName(path);
    return true;
  }
  return dimacs::compressionNamed(name, out);
}

// An output that replaces its target only once complete: a regular file (or
// a new one) is written to a temporary file beside it and renamed over it.
class Output {
public:
  ~Output() {
    if (fd >= 0 && fd != 1)
      ::close(fd);
    if (!temporary.empty())
      ::unlink(temporary.c_str());
  }
  bool open(const std::string& path, std::string& error, int& errnoValue) {
    target = path;
    name = path == "-" ? "standard output" : path;
    if (path == "-") {
      fd = 1;
      return true;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      if (S_ISDIR(st.st_mode)) {
        errnoValue = EISDIR;
        error = "Cannot write " + path + ": " + std::strerror(EISDIR) + ".";
        return false;
      }
      fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
      temporary = path + ".XXXXXX";
      fd = ::mkostemp(&temporary[0], O_CLOEXEC);
      if (fd < 0)
        temporary.clear();
      else {
        // The mode a new file gets, or the one of the file it replaces.
        mode_t mode = 0666;
        if (::stat(path.c_str(), &st) == 0)
          mode = st.st_mode & 07777;
        else {
          const mode_t mask = ::umask(0);
          ::umask(mask);
          mode &= ~mask;
        }
        ::fchmod(fd, mode);
      }
    }
    if (fd < 0) {
      errnoValue = errno;
      error = "Cannot write " + path + ": " + std::strerror(errno) + ".";
      return false;
    }
    return true;
  }
  bool commit(std::string& error, int& errnoValue) {
    if (fd != 1 && ::close(fd) != 0) {
      fd = -1;
      errnoValue = errno;
      error = "Writing " + name + " failed: " + std::strerror(errno) + ".";
      return false;
    }
    fd = -1;
    if (temporary.empty())
      return true;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      errnoValue = errno;
      error = "Cannot put " + target + " in place: " + std::strerror(errno) + ".";
      return false;
    }
    temporary.clear();
    return true;
  }
  int fd = -1;
  std::string name;

private:
  std::string target, temporary;
};

struct Writer {
  const WriteRequest& q;
  unsigned threads;
  WriteResult result;

  std::uint32_t tail(std::size_t k) const {
    return static_cast<std::uint32_t>(q.tail32 ? q.tail32[k] : q.tail64[k]) + 1;
  }
  std::uint32_t head(std::size_t k) const {
    return static_cast<std::uint32_t>(q.head32 ? q.head32[k] : q.head64[k]) + 1;
  }
  const std::string* label(std::size_t k) const {
    if (q.labels == nullptr || q.labels->empty())
      return nullptr;
    const std::string& text = (*q.labels)[k];
    return text.empty() ? nullptr : &text;
  }

  bool invalid(const std::string& text) {
    result.ok = false;
    result.invalid = true;
    result.error = text;
    return false;
  }

  // What a kind's n lines carry: the supplies, the node weights; null for
  // the kinds whose n lines say something else.
  const double* nodeValuesOf(const ProblemKindInfo& kind) const {
    if (kind.nodeValue.property == nullptr)
      return nullptr;
    return std::strcmp(kind.nodeValue.property, "supply") == 0 ? q.supply : q.nodeWeight;
  }

  bool check(const ProblemKindInfo* kind) {
    if (q.nodes > static_cast<std::uint32_t>(INT_MAX))
      return invalid("The graph has " + std::to_string(q.nodes) + " nodes; a DIMACS file holds " +
                     std::to_string(INT_MAX) + " at most.");
    const auto outside = [&](std::int64_t v) { return v < 0 || v >= std::int64_t(q.nodes); };
    for (int side = 0; side < 2; ++side) {
      const std::int32_t* a32 = side == 0 ? q.tail32 : q.head32;
      const std::int64_t* a64 = side == 0 ? q.tail64 : q.head64;
      const std::size_t bad = dimacs::firstInParallel(
          q.arcs, threads, [&](std::size_t k) { return outside(a32 ? a32[k] : a64[k]); });
      if (bad < q.arcs)
        return invalid(std::string(side == 0 ? "tail" : "head") + "[" + std::to_string(bad) +
                       "] is " + std::to_string(a32 ? a32[bad] : a64[bad]) + ", not a node (0.." +
                       std::to_string(std::int64_t(q.nodes) - 1) + ").");
    }
    if (kind == nullptr) {
      if (q.labels != nullptr && !q.labels->empty() && !q.dropLabels) {
        const std::size_t bad = dimacs::firstInParallel(q.nodes, threads, [&](std::size_t k) {
          const std::string* l = label(k);
          return l != nullptr && !labelFits(*l);
        });
        if (bad < q.nodes)
          return invalid("The label of node " + std::to_string(bad) +
                         " holds a blank, tab, carriage return or line feed, which a DIMACS "
                         "label cannot; pass drop_labels=True to write such nodes without it.");
      }
      return true;
    }
    for (unsigned i = 0; i < kind->arcValueCount; ++i) {
      const double* v = q.values[i];
      if (v == nullptr)
        continue;
      const std::size_t bad = dimacs::firstInParallel(
          q.arcs, threads, [&](std::size_t k) { return !std::isfinite(v[k]); });
      if (bad < q.arcs)
        return invalid(std::string("The \"") + kind->arcValues[i].key + "\" of arc " +
                       std::to_string(bad) + " is " + realText(v[bad]) + "; " + kind->file +
                       " holds finite numbers only.");
    }
    const double* nodeValues = nodeValuesOf(*kind);
    if (nodeValues != nullptr) {
      const std::size_t bad = dimacs::firstInParallel(
          q.nodes, threads, [&](std::size_t k) { return !std::isfinite(nodeValues[k]); });
      if (bad < q.nodes)
        return invalid("The value of node " + std::to_string(bad) + " is " +
                       realText(nodeValues[bad]) + "; " + kind->file +
                       " holds finite numbers only.");
    }
    if (kind->kind == ProblemKind::MAX) {
      for (std::int64_t t : {q.source, q.sink})
        if (t >= 0 && t >= std::int64_t(q.nodes))
          return invalid("The " + std::string(t == q.source ? "source" : "sink") + " " +
                         std::to_string(t) + " is not a node (0.." +
                         std::to_string(std::int64_t(q.nodes) - 1) + ").");
      if (q.source >= 0 && q.source == q.sink)
        return invalid("The source and the sink are both node " + std::to_string(q.source) +
                       "; a max-flow file names two distinct nodes.");
    }
    if (q.firstSide != nullptr)
      for (std::uint32_t k : *q.firstSide)
        if (k >= q.nodes)
          return invalid("The first side holds " + std::to_string(k) + ", not a node (0.." +
                         std::to_string(std::int64_t(q.nodes) - 1) + ").");
    return true;
  }

  // Blocks of lines formatted on every thread, written in order.
  bool blocks(dimacs::ByteSink& sink, std::size_t count,
              const std::function<char*(std::size_t, char*, dimacs::Text&)>& line,
              std::size_t room) {
    const std::size_t n = (count + BLOCK_LINES - 1) / BLOCK_LINES;
    return dimacs::formatInOrder(
        n, threads,
        [&](std::size_t b, dimacs::Text& text) {
          const std::size_t begin = b * BLOCK_LINES;
          const std::size_t end = std::min(begin + BLOCK_LINES, count);
          char* p = text.room((end - begin) * room);
          for (std::size_t k = begin; k < end; ++k)
            p = line(k, p, text);
          text.setEnd(p);
        },
        [&](const dimacs::Text& text) { return sink.write(text.data(), text.size()); });
  }

  bool writeShortestPath(dimacs::ByteSink& sink) {
    std::string first = dimacs::GRAPH_COMMENT;
    first += dimacs::shortestPathProblemLine(q.nodes, q.arcs);
    bool ok = sink.write(first.data(), first.size());
    ok = ok && blocks(
                   sink, q.arcs,
                   [&](std::size_t k, char* p, dimacs::Text&) {
                     p = dimacs::recordStart(p, 'a', tail(k));
                     p = dimacs::idField(p, head(k));
                     p = dimacs::realField(p, q.values[0] ? q.values[0][k] : 0.0);
                     p = dimacs::recordEnd(p);
                     return p;
                   },
                   MAX_RECORD_LINE);
    // Node lines for the weights and labels a node without one would not read back as.
    std::size_t longest = 0;
    if (q.labels != nullptr)
      for (const std::string& l : *q.labels)
        longest = std::max(longest, l.size());
    ok = ok && blocks(
                   sink, q.nodes,
                   [&](std::size_t k, char* p, dimacs::Text&) {
                     const double w = q.nodeWeight ? q.nodeWeight[k] : 0.0;
                     const std::string* l = label(k);
                     if (l != nullptr && !labelFits(*l))
                       l = nullptr;
                     if (l == nullptr && isPositiveZero(w))
                       return p;
                     p = dimacs::recordStart(p, 'n', static_cast<std::uint32_t>(k + 1));
                     p = dimacs::realField(p, w);
                     if (l != nullptr) {
                       *p++ = ' ';
                       p = std::copy(l->begin(), l->end(), p);
                     }
                     p = dimacs::recordEnd(p);
                     return p;
                   },
                   MAX_RECORD_LINE + longest);
    return ok;
  }

  bool writeCoordinates(dimacs::ByteSink& sink) {
    std::string first = dimacs::COORDINATE_COMMENT;
    first += dimacs::coordinateProblemLine(q.nodes);
    bool ok = sink.write(first.data(), first.size());
    ok = ok && blocks(
                   sink, q.nodes,
                   [&](std::size_t k, char* p, dimacs::Text&) {
                     if (!placed(q.x[k], q.y[k]))
                       return p;
                     p = dimacs::recordStart(p, 'v', static_cast<std::uint32_t>(k + 1));
                     p = dimacs::realField(p, q.x[k]);
                     p = dimacs::realField(p, q.y[k]);
                     p = dimacs::recordEnd(p);
                     return p;
                   },
                   MAX_RECORD_LINE);
    return ok;
  }

  bool writeProblem(dimacs::ByteSink& sink, const ProblemKindInfo& kind) {
    std::string first = dimacs::problemComment(kind);
    first += dimacs::problemLine(kind, q.nodes, q.arcs);
    if (q.source >= 0)
      first += dimacs::terminalLine(std::uint64_t(q.source) + 1, true);
    if (q.sink >= 0)
      first += dimacs::terminalLine(std::uint64_t(q.sink) + 1, false);
    bool ok = sink.write(first.data(), first.size());
    const bool asn = kind.kind == ProblemKind::ASN;
    const double* nodeValues = nodeValuesOf(kind);
    if (asn && q.firstSide != nullptr) {
      std::string text;
      for (std::uint32_t k : *q.firstSide)
        text += dimacs::sideLine(std::uint64_t(k) + 1);
      ok = ok && sink.write(text.data(), text.size());
    } else if (nodeValues != nullptr) {
      ok = ok && blocks(
                     sink, q.nodes,
                     [&](std::size_t k, char* p, dimacs::Text&) {
                       if (isPositiveZero(nodeValues[k]))
                         return p;
                       p = dimacs::recordStart(p, 'n', static_cast<std::uint32_t>(k + 1));
                       p = dimacs::realField(p, nodeValues[k]);
                       p = dimacs::recordEnd(p);
                       return p;
                     },
                     MAX_RECORD_LINE);
    }
    ok = ok && blocks(
                   sink, q.arcs,
                   [&](std::size_t k, char* p, dimacs::Text&) {
                     p = dimacs::recordStart(p, kind.arcLetter, tail(k));
                     p = dimacs::idField(p, head(k));
                     for (unsigned i = 0; i < kind.arcValueCount; ++i) {
                       p = dimacs::realField(p, q.values[i] ? q.values[i][k] : 0.0);
                     }
                     p = dimacs::recordEnd(p);
                     return p;
                   },
                   MAX_RECORD_LINE);
    return ok;
  }

  // One file: opened, written by body, put in place.
  template <class Body>
  bool file(const std::string& path, const std::string& compressionName, std::uint64_t& bytes,
            Body&& body) {
    dimacs::Compression compression;
    if (!compressionNamed(compressionName, path, compression))
      return invalid("Unknown compression \"" + compressionName +
                     "\": give none, gzip, zstd, xz or bzip2.");
    Output out;
    if (!out.open(path, result.error, result.errnoValue)) {
      result.ok = false;
      return false;
    }
    dimacs::ByteSink sink;
    sink.open(out.fd, path == "-" ? dimacs::Compression::NONE : compression, threads, out.name);
    const bool written = body(sink);
    const bool finished = sink.finish() && written;
    if (!finished) {
      result.ok = false;
      result.errnoValue = errno != 0 ? errno : EIO;
      result.error = "Writing " + out.name + " failed: " +
                     (sink.failed() ? sink.error() : std::string("the output failed")) + ".";
      return false;
    }
    bytes = sink.bytesOut();
    if (!out.commit(result.error, result.errnoValue)) {
      result.ok = false;
      return false;
    }
    return true;
  }
};

} // namespace

WriteResult writeArrays(const WriteRequest& q) {
  Writer w{q, dimacs::chooseThreads(q.threads), WriteResult()};
  const ProblemKindInfo* kind = nullptr;
  if (q.kind != "sp") {
    kind = dimacs::problemKindNamed(q.kind);
    if (kind == nullptr) {
      w.invalid("Unknown kind \"" + q.kind + "\": give sp, " + dimacs::problemKindChoices() + ".");
      return w.result;
    }
  }
  if (!q.coordinatesPath.empty() && (kind != nullptr || q.x == nullptr || q.y == nullptr)) {
    w.invalid(kind != nullptr ? "A coordinate file goes with a shortest-path file only."
                              : "No x and y to write the coordinate file from.");
    return w.result;
  }
  if (!w.check(kind))
    return w.result;
  // The coordinate file first: a graph file is never left without the one asked for.
  if (!q.coordinatesPath.empty() &&
      !w.file(q.coordinatesPath, q.coordinatesCompression, w.result.coordinateBytes,
              [&](dimacs::ByteSink& sink) { return w.writeCoordinates(sink); }))
    return w.result;
  w.file(q.path, q.compression, w.result.bytes, [&](dimacs::ByteSink& sink) {
    return kind == nullptr ? w.writeShortestPath(sink) : w.writeProblem(sink, *kind);
  });
  return w.result;
}

} // namespace dimacsarrays
