/*
 * Turns DIMACS problem files into columns of arcs, arc values, node data and coordinates.
 * readArrays opens the input, settles its kind from the options or by sniffing the head, and
 * passes the matching grammar to readOne. With one thread the records go through DirectSink
 * straight into the Target; with several, the head still goes that way, while later text is
 * collected in Chunks that ChunkWriter places in file order and copies in parallel. A coordinate
 * file is read by Beside at the same time as the graph when the head gives a node count, or
 * afterwards into the same Target. headerFrom uses the same sniffing and grammars but stops at the
 * problem line.
 */
#include "ArrayRead.h"
#include "Parallel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <locale>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <type_traits>

#include <dimacs/ByteSource.h>
#include <dimacs/ChunkedParse.h>
#include <dimacs/ImportSizing.h>
#include <dimacs/ProblemGrammar.h>
#include <dimacs/Reader.h>
#include <dimacs/Threads.h>
#include <dimacs/UnknownLines.h>
#include <dimacs/WarningText.h>

namespace dimacsarrays {

namespace {

using dimacs::ProblemKind;

unsigned valueCountOf(ProblemKind kind) {
  return dimacs::arcValueCount(kind);
}

// The kind a problem line's word makes: col files read as edge files.
const char* kindWord(ProblemKind kind) {
  return kind == ProblemKind::COL ? "edge" : dimacs::problemKindName(kind);
}

// Marks a node that has no coordinates. NaN is unequal to itself, so such a node is found with
// std::isnan and not with ==.
constexpr double NO_POINT = std::numeric_limits<double>::quiet_NaN();

// What the records are written into: the one-thread road's sink, the head
// sink of the chunk road, and the ordered steps all write here.
struct Target {
  ReadResult& r;
  std::string file;                // the input as messages name it
  std::size_t arcReserve = 0;      // the most arcs a problem line may reserve
  std::uint64_t problemLineNo = 0; // of the other problem kinds
  unsigned threads = 1;            // for the fills of whole columns

  // Allocates the point columns at the first need and fills them with NO_POINT. A second call
  // returns at once, so points already set survive, and x staying unallocated is how Beside::fits
  // sees that a graph file had no coordinates.
  void ensurePoints() {
    if (r.x.allocated())
      return;
    r.x.resize(r.nodes);
    r.y.resize(r.nodes);
    // Some 400 MB at the USA size: on the read's threads.
    double* const x = r.x.data();
    double* const y = r.y.data();
    // One part for each 262144 nodes begun, and no more than the threads: 1,000,000 nodes give 3 +
    // 1 = 4 parts, while 200,000 nodes are filled as a single part.
    const unsigned parts =
        static_cast<unsigned>(std::min<std::size_t>(threads, (std::size_t(r.nodes) >> 18) + 1));
    parallelSlices(r.nodes, parts, [x, y](std::size_t begin, std::size_t end) {
      std::fill(x + begin, x + end, NO_POINT);
      std::fill(y + begin, y + end, NO_POINT);
    });
  }
  // Reserves for the declared arcs but not beyond arcReserve, since the number comes from the file
  // and need not be true: 5,000,000 declared with an arcReserve of 1,000,000 reserves 1,000,000,
  // and the columns grow later if needed. A negative count reserves nothing. r.valueCount must be
  // set before the call, as it decides which value columns are reserved.
  void reserveArcs(std::int64_t declared) {
    const std::size_t wanted = declared < 0 ? 0 : static_cast<std::size_t>(declared);
    const std::size_t n = std::min(wanted, arcReserve);
    r.tail.reserve(n);
    r.head.reserve(n);
    for (unsigned k = 0; k < r.valueCount; ++k)
      r.values[k].reserve(n);
  }
  void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    Warning w;
    w.kind = "unknown field";
    w.file = file;
    w.line = lineNumber;
    dimacs::appendUnknownField(w.text, token, line);
    r.warnings.push_back(std::move(w));
  }
  // Copies the text, because the view points into a buffer of the caller. Labels are appended and
  // not looked up, so two labels for one node both stay, in file order.
  void label(std::uint32_t index, std::string_view text) {
    r.labels.emplace_back(index, std::string(text));
  }
};

// The sink of the one-thread road and of the head: straight into the target.
struct DirectSink {
  // Holds two sets of overloads: the shortest-path grammar calls the first, ProblemGrammar the
  // second. The per-node setters index their columns directly, so the problem call that sizes
  // those columns has to come before them.
  Target& t;

  // Shortest-path files.
  void problem(std::uint32_t nodes, std::int64_t declared) {
    ReadResult& r = t.r;
    r.nodes = nodes;
    r.declaredArcs = declared;
    r.problemLine = true;
    r.nodeWeight.zeros(nodes);
    t.reserveArcs(declared);
  }
  void arc(std::uint32_t source, std::uint32_t target, bool hasWeight, double weight) {
    ReadResult& r = t.r;
    r.tail.push(static_cast<std::int32_t>(source));
    r.head.push(static_cast<std::int32_t>(target));
    // An arc without a weight still pushes 0, which keeps the value column as long as tail and
    // head.
    r.values[0].push(hasWeight ? weight : 0.0);
  }
  void node(std::uint32_t index, double weight, bool hasLabel, std::string_view label) {
    t.r.nodeWeight[index] = weight;
    if (hasLabel)
      t.label(index, label);
  }
  void coordinate(std::uint32_t index, double x, double y) {
    t.ensurePoints();
    t.r.x[index] = x;
    t.r.y[index] = y;
  }
  void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    t.unknown(token, line, lineNumber);
  }

  // The other problem files.
  void problem(ProblemKind kind, std::uint32_t nodes, std::int64_t declared) {
    ReadResult& r = t.r;
    r.kind = kindWord(kind);
    r.problem = dimacs::problemKindName(kind);
    r.nodes = nodes;
    r.declaredArcs = declared;
    r.problemLine = true;
    // Set before reserveArcs and before the first arc, since both loop over this count.
    r.valueCount = valueCountOf(kind);
    for (unsigned k = 0; k < r.valueCount; ++k)
      r.valueNames[k] = dimacs::problemKindInfo(kind).arcValues[k].key;
    // Allocates just the node column that the kind's own lines write. MAX needs none, because its
    // source and sink are two single indices; a new kind whose setter writes another column needs
    // its own case here.
    switch (kind) {
    case ProblemKind::MAX:
      break;
    case ProblemKind::MIN:
      r.supply.zeros(nodes);
      break;
    case ProblemKind::ASN:
      r.firstSide.zeros(nodes);
      break;
    default:
      r.nodeWeight.zeros(nodes);
      break;
    }
    t.reserveArcs(declared);
  }
  void arc(std::uint32_t source, std::uint32_t target, const double* values) {
    ReadResult& r = t.r;
    r.tail.push(static_cast<std::int32_t>(source));
    r.head.push(static_cast<std::int32_t>(target));
    for (unsigned k = 0; k < r.valueCount; ++k)
      r.values[k].push(values[k]);
  }
  // The conditional picks which member is assigned; a later line of the same sort replaces an
  // earlier one.
  void terminal(std::uint32_t index, bool isSource) { (isSource ? t.r.source : t.r.sink) = index; }
  void supply(std::uint32_t index, double value) { t.r.supply[index] = value; }
  void firstSide(std::uint32_t index) { t.r.firstSide[index] = 1; }
  void nodeWeight(std::uint32_t index, double weight) { t.r.nodeWeight[index] = weight; }
};

// The records of one chunk, in the order they came.
struct Chunk {
  unsigned valueCount = 1; // of an arc with values (set by the grammar as it reads)
  // Source and target alternate: arc k has its source at ends[2k] and its target at ends[2k + 1],
  // so the number of arcs is half the size.
  std::vector<std::uint32_t> ends;
  std::vector<double> values[3];
  enum What : unsigned char { SP_NODE, SP_LABELLED, SOURCE, SINK, SUPPLY, FIRST_SIDE, WEIGHT };
  struct NodeRecord {
    std::uint32_t index;
    What what;
    double value;
    // Offsets into labelText and not views, because appending the next label may move the string's
    // buffer.
    std::size_t labelBegin, labelEnd;
  };
  std::vector<NodeRecord> nodeRecords;
  std::string labelText;
  std::vector<std::uint32_t> pointIds;
  std::vector<double> px, py;
  // An empty range to begin with: the largest minimum and the smallest maximum, so the first
  // coordinate sets both.
  std::uint32_t pointMin = UINT32_MAX, pointMax = 0;
  dimacs::UnknownLines unknownLines;
  std::size_t firstArc = 0; // placed by the ordered step

  // Reserves for about 16 bytes of text per arc: a chunk of 1,048,576 bytes gives 65,536 + 16 =
  // 65,552 arcs and twice as many ends. The second and third value columns grow on demand, as they
  // are filled only for arcs with three values.
  Chunk() {
    const std::size_t arcs = dimacs::importChunkBytes() / 16 + 16;
    ends.reserve(2 * arcs);
    values[0].reserve(arcs);
  }
  // Empties the chunk for its next use; the vectors keep their capacity, so refilling them seldom
  // allocates. valueCount and firstArc are left alone because they are set again before they
  // matter, the one by NotingGrammar, the other by the ordered step.
  void clear() {
    ends.clear();
    for (auto& v : values)
      v.clear();
    nodeRecords.clear();
    labelText.clear();
    pointIds.clear();
    px.clear();
    py.clear();
    pointMin = UINT32_MAX;
    pointMax = 0;
    unknownLines.clear();
  }
  void problem(std::uint32_t, std::int64_t) {} // never: chunks follow the problem line
  void problem(ProblemKind, std::uint32_t, std::int64_t) {}
  void arc(std::uint32_t source, std::uint32_t target, bool hasWeight, double weight) {
    ends.push_back(source);
    ends.push_back(target);
    values[0].push_back(hasWeight ? weight : 0.0);
  }
  void node(std::uint32_t index, double weight, bool hasLabel, std::string_view label) {
    // The kind of record, and not the length of the text, tells that there was a label, so an
    // empty label is still passed on as one.
    NodeRecord n{index, hasLabel ? SP_LABELLED : SP_NODE, weight, labelText.size(), 0};
    labelText.append(label);
    n.labelEnd = labelText.size();
    nodeRecords.push_back(n);
  }
  void coordinate(std::uint32_t index, double x, double y) {
    pointIds.push_back(index);
    px.push_back(x);
    py.push_back(y);
    pointMin = std::min(pointMin, index);
    pointMax = std::max(pointMax, index);
  }
  void unknown(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    unknownLines.add(token, line, lineNumber);
  }
  // A null v records the two ends alone. Otherwise valueCount, which NotingGrammar sets before the
  // line is parsed, decides whether three columns or just the first receive a value.
  void arc(std::uint32_t source, std::uint32_t target, const double* v) {
    ends.push_back(source);
    ends.push_back(target);
    if (v == nullptr)
      return;
    if (valueCount == 3) {
      values[0].push_back(v[0]);
      values[1].push_back(v[1]);
      values[2].push_back(v[2]);
    } else {
      values[0].push_back(v[0]);
    }
  }
  void terminal(std::uint32_t index, bool isSource) {
    // Node lines of different sorts share one list, so that the ordered step can replay them in
    // exactly the order of the text.
    nodeRecords.push_back({index, isSource ? SOURCE : SINK, 0.0, 0, 0});
  }
  void supply(std::uint32_t index, double v) { nodeRecords.push_back({index, SUPPLY, v, 0, 0}); }
  void firstSide(std::uint32_t index) { nodeRecords.push_back({index, FIRST_SIDE, 0.0, 0, 0}); }
  void nodeWeight(std::uint32_t index, double v) {
    nodeRecords.push_back({index, WEIGHT, v, 0, 0});
  }
};

// A grammar that tells a chunk how many values its arcs have, and notes the
// problem line's number (always read in the head, on the calling thread).
template <class Grammar> class NotingGrammar {
public:
  explicit NotingGrammar(std::uint64_t* problemLine) : problemLineAt(problemLine) {}
  template <class Sink>
  DIMACS_ALWAYS_INLINE const char* fastLine(const char* p, const char* end, bool toLineFeed,
                                            dimacs::State& state, Sink& sink) const {
    // Must come before the grammar parses the line, because Chunk::arc reads valueCount while the
    // line is being taken.
    note(sink, state);
    return grammar.fastLine(p, end, toLineFeed, state, sink);
  }
  template <class Sink>
  bool line(std::string_view text, dimacs::State& state, Sink& sink,
            dimacs::Rejection& rejection) const {
    note(sink, state);
    // The counter is compared before and after the call to learn whether this line was a problem
    // line. The test for 0 keeps the number of the first one, which the warnings of readArrays
    // later quote.
    const std::uint64_t before = state.counts.problemLines;
    const bool ok = grammar.line(text, state, sink, rejection);
    if (state.counts.problemLines != before && *problemLineAt == 0)
      *problemLineAt = state.line;
    return ok;
  }
  bool standsAlone(const dimacs::State& state) const { return grammar.standsAlone(state); }

private:
  // Both conditions are settled at compile time. A DirectSink takes the count from its ReadResult,
  // and shortest-path arcs have one value, so for those the function is empty and costs nothing
  // per line.
  template <class Sink> static void note(Sink& sink, const dimacs::State& state) {
    if constexpr (std::is_same_v<Sink, Chunk>) {
      if constexpr (std::is_same_v<Grammar, dimacs::ProblemGrammar>)
        sink.valueCount = valueCountOf(static_cast<ProblemKind>(state.kind));
    }
  }
  Grammar grammar;
  std::uint64_t* problemLineAt;
};

// The steps of the chunk road: places each chunk in order, copies it in parallel.
class ChunkWriter {
public:
  // The target and the stop function are kept by reference and must outlive the writer; in readOne
  // both do.
  ChunkWriter(Target& into, const std::function<void(std::uint64_t)>& report,
              const std::function<bool()>& stop)
      : t(into), progress(report), stopRequested(stop) {}

  // Does what depends on file order or changes the size of a column: warnings, node values, the
  // places of the arcs and the allocation of points. parallel() then writes into places fixed
  // here, which lets the copies of several chunks overlap in time.
  bool ordered(Chunk& c, const dimacs::ChunkInfo& info, dimacs::ChunkOrder& order) {
    if (stopRequested && stopRequested())
      throw Interrupted();
    ReadResult& r = t.r;
    c.unknownLines.each(info.firstLine, [this](std::string_view token, std::string_view line,
                                               std::uint64_t at) { t.unknown(token, line, at); });
    const std::string_view labels = c.labelText;
    // Replaying in order makes the last line for a node win, just as it does when DirectSink
    // writes directly.
    for (const Chunk::NodeRecord& n : c.nodeRecords) {
      switch (n.what) {
      case Chunk::SP_LABELLED:
        t.label(n.index, labels.substr(n.labelBegin, n.labelEnd - n.labelBegin));
        r.nodeWeight[n.index] = n.value;
        break;
      case Chunk::SP_NODE:
      case Chunk::WEIGHT:
        r.nodeWeight[n.index] = n.value;
        break;
      case Chunk::SOURCE:
        r.source = n.index;
        break;
      case Chunk::SINK:
        r.sink = n.index;
        break;
      case Chunk::SUPPLY:
        r.supply[n.index] = n.value;
        break;
      case Chunk::FIRST_SIDE:
        r.firstSide[n.index] = 1;
        break;
      }
    }
    // The chunk's arcs take the next places; growing moves the columns, so
    // the earlier copies must be over first.
    const std::size_t arcs = c.ends.size() / 2;
    if (arcs != 0) {
      // With 1000 arcs already placed and 300 in this chunk, firstArc is 1000 and the columns end
      // at 1300; the next chunk starts there.
      c.firstArc = r.tail.size();
      const std::size_t end = c.firstArc + arcs;
      if (end > r.tail.capacity()) {
        order.drain();
        // Grows by at least half, so that reallocations, each of which has to wait for the running
        // copies, stay rare. A capacity of 1200 with an end of 1300 becomes max(1300, 1800) =
        // 1800.
        const std::size_t room = std::max(end, r.tail.capacity() + r.tail.capacity() / 2);
        r.tail.reserve(room);
        r.head.reserve(room);
        for (unsigned k = 0; k < r.valueCount; ++k)
          r.values[k].reserve(room);
      }
      // Within the capacity the columns do not move, so earlier chunks may still be copying
      // through their pointers while the new range is added.
      r.tail.resize(end);
      r.head.resize(end);
      for (unsigned k = 0; k < r.valueCount; ++k)
        r.values[k].resize(end);
    }
    // Points: a chunk that sets nodes an earlier one may also set comes after it.
    if (!c.pointIds.empty()) {
      // The columns must be filled with NO_POINT before this chunk's parallel step runs, or the
      // fill would wipe out points already written.
      if (!r.x.allocated()) {
        order.drain();
        t.ensurePoints();
      }
      // pointsHigh is one past the highest node set by the chunks so far. After a chunk with nodes
      // 0 to 999 it is 1000, so one that starts at 1000 runs on freely, while one that reaches
      // down to 500 waits and its values win over the earlier ones. The test is by range, so it
      // may wait without a real overlap.
      if (c.pointMin < pointsHigh)
        order.drain();
      pointsHigh = std::max(pointsHigh, c.pointMax + 1);
    }
    progress.reached(info.bytesEnd);
    return true;
  }

  // Copies the chunk's arcs and points to their final places. It takes the column pointers afresh,
  // and they hold until it ends because ordered() drains before it moves a column. No size is
  // changed here: other chunks may be copying at the same moment.
  void parallel(Chunk& c, const dimacs::ChunkInfo&) {
    ReadResult& r = t.r;
    const std::size_t arcs = c.ends.size() / 2;
    if (arcs != 0) {
      std::int32_t* tail = r.tail.data() + c.firstArc;
      std::int32_t* head = r.head.data() + c.firstArc;
      const std::uint32_t* ends = c.ends.data();
      for (std::size_t k = 0; k < arcs; ++k) {
        tail[k] = static_cast<std::int32_t>(ends[2 * k]);
        head[k] = static_cast<std::int32_t>(ends[2 * k + 1]);
      }
      for (unsigned k = 0; k < r.valueCount; ++k)
        std::copy(c.values[k].begin(), c.values[k].end(), r.values[k].data() + c.firstArc);
    }
    // Runs in text order, so the later of two points for one node inside the chunk stays.
    for (std::size_t k = 0; k < c.pointIds.size(); ++k) {
      r.x[c.pointIds[k]] = c.px[k];
      r.y[c.pointIds[k]] = c.py[k];
    }
  }

  // Tells the final progress only after a successful parse; a rejected file does not appear as
  // completed.
  void finish(bool ok, std::uint64_t end) {
    if (ok)
      progress.ended(end);
  }

private:
  Target& t;
  dimacs::ChunkProgress progress;
  const std::function<bool()>& stopRequested;
  std::uint32_t pointsHigh = 0;
};

// The errno of a path that ByteSource could not open.
int openErrno(const std::string& path) {
  if (path == "-")
    return EBADF;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return errno;
  if (S_ISDIR(st.st_mode))
    return EISDIR;
  // O_NONBLOCK keeps the attempt from hanging on a named pipe that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return errno;
  ::close(fd);
  return EIO;
}

// Follows symbolic links. For "-" it looks at descriptor 0, so standard input redirected from a
// file counts as a regular file and a pipe does not.
bool isRegularFile(const std::string& path) {
  struct stat st;
  if (path == "-")
    return ::fstat(0, &st) == 0 && S_ISREG(st.st_mode);
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An input opened for reading; a stream whose kind had to be sniffed is read
// whole first and parsed from memory.
struct OpenInput {
  std::unique_ptr<dimacs::ByteSource> source = std::make_unique<dimacs::ByteSource>();
  // The raw bytes of a stream read by keepRaw. source is handed a pointer into this string, and
  // headNodes and the sniffing probe read it too, so it must stay unchanged once it is filled.
  std::string kept;
  std::string name;
  int errnoValue = 0;
  std::string error, reason;

  // Chooses between memory, a stream kept whole and a source opened by path. On false, errnoValue,
  // error and reason are what noteOpenFailure copies into the result.
  bool open(const Input& in, unsigned threads, bool keepStream,
            const std::function<bool()>& stop = {}) {
    if (in.inMemory()) {
      source->openMemory(in.data, in.size);
      name = in.name;
      return true;
    }
    if (keepStream && !isRegularFile(in.path))
      return keepRaw(in.path, stop);
    if (!source->open(in.path, threads)) {
      errnoValue = openErrno(in.path);
      error = source->error();
      reason = source->reason();
      return false;
    }
    // A path given for another (a file object's descriptor) keeps that one's name.
    name = in.name.empty() ? source->name() : in.name;
    return true;
  }

private:
  // A stream is read once: its raw bytes are kept, so that its head can be
  // looked at before it is parsed (decompressed) from memory.
  bool keepRaw(const std::string& path, const std::function<bool()>& stop) {
    const bool standardInput = path == "-";
    name = standardInput ? "standard input" : path;
    const int fd = standardInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // errno is saved first, because the calls that follow may change it.
      errnoValue = errno;
      reason = std::strerror(errnoValue);
      error = "Cannot open " + name + ": " + reason + ".";
      return false;
    }
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        // A signal while waiting for the writer: Ctrl-C ends the wait.
        if (stop && stop()) {
          if (!standardInput)
            ::close(fd);
          throw Interrupted();
        }
        // An interrupted read took no bytes, so it is simply repeated when nobody asked to stop.
        continue;
      }
      if (got < 0) {
        errnoValue = errno;
        reason = std::strerror(errnoValue);
        error = "Cannot read " + name + ": " + reason + ".";
        if (!standardInput)
          ::close(fd);
        return false;
      }
      if (got == 0)
        break;
      kept.append(buffer, static_cast<std::size_t>(got));
    }
    if (!standardInput)
      ::close(fd);
    source->openMemory(kept.data(), kept.size());
    return true;
  }
};

// The first problem line of an input's text, looked for in its first 16
// MiB; text keeps what was read.
dimacs::ProblemLineSniff sniffKind(dimacs::ByteSource& probe, std::string* kept = nullptr,
                                   bool* whole = nullptr) {
  std::string text;
  constexpr std::size_t LIMIT = std::size_t(16) << 20;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = probe.read(buffer, sizeof buffer);
    if (got > 0)
      text.append(buffer, got);
    const bool atEnd = got == 0;
    // A read of 0 bytes means the end or a failure, and failed() tells them apart. Only at a true
    // end may the sniffer take a last line without a line feed as complete.
    const dimacs::ProblemLineSniff s = dimacs::sniffProblemKind(text, atEnd && !probe.failed());
    if (s.found || atEnd || text.size() >= LIMIT) {
      dimacs::ProblemLineSniff out = s;
      // Cleared because the view would dangle once text is swapped away or destroyed; callers go
      // by the kind alone.
      out.word = std::string_view(); // a view into text, which goes
      if (kept != nullptr)
        kept->swap(text);
      if (whole != nullptr)
        *whole = atEnd && !probe.failed();
      return out;
    }
  }
}

std::string errorText(const std::string& name, std::uint64_t line, const std::string& reason) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << name << ':' << line << ": " << reason;
  return out.str();
}

void noteOpenFailure(ReadResult& r, const Input& in, const OpenInput& o) {
  r.ok = false;
  r.openFailed = true;
  r.errnoValue = o.errnoValue;
  r.errorFile = in.path == "-" ? "standard input" : in.path;
  r.errorPath = in.path;
  r.errorReason = o.reason;
  r.errorText = o.error;
}

void noteRejection(ReadResult& r, const Input& in, const std::string& name,
                   const dimacs::ParseResult& p) {
  r.ok = false;
  // Separates input that could not be read to its end from text that the grammar refused. Records
  // taken before the failure remain in the result.
  r.readFailure = p.sourceFailed;
  r.errorFile = name;
  r.errorPath = in.inMemory() ? name : in.path;
  r.errorLine = p.rejection.line;
  r.errorReason = p.rejection.reason;
  r.errorText = errorText(name, p.rejection.line, p.rejection.reason);
}

// The bytes consumed of two files read at the same time.
struct SharedProgress {
  const dimacs::ByteSource* first = nullptr;
  // Slot 0 counts the graph file and slot 1 the coordinate file, chosen by comparing the source
  // with first.
  std::atomic<std::uint64_t> done[2] = {{0}, {0}};
  std::mutex lock;
  unsigned mine(const dimacs::ByteSource* source) const { return source == first ? 0 : 1; }
};

// One file through grammar into target, on one thread or several.
template <class Grammar>
dimacs::ParseResult readOne(const Grammar& grammar, OpenInput& in, dimacs::State& state,
                            Target& target, dimacs::ChunkPool<Chunk>& pool,
                            const ReadOptions& options, std::uint64_t before, std::uint64_t total,
                            unsigned& threadsUsed, struct SharedProgress* shared = nullptr) {
  dimacs::ByteSource& source = *in.source;
  const auto tell = [&](std::uint64_t consumed) {
    // Asked before looking at the progress function, so a read without one can still be
    // interrupted.
    if (options.stopRequested && options.stopRequested())
      throw Interrupted();
    if (!options.progress)
      return;
    // Two files read at once tell the bytes of both.
    if (shared != nullptr) {
      shared->done[shared->mine(&source)].store(consumed);
      // The lock keeps the two files' threads from calling the progress function at once. Both
      // counts are loaded inside it, so the sum does not fall back from one call to the next while
      // each count grows.
      const std::lock_guard<std::mutex> hold(shared->lock);
      options.progress(shared->done[0].load() + shared->done[1].load(), total);
      return;
    }
    // before holds the bytes of a file read earlier: after a graph file of 800 bytes, 50 bytes of
    // a coordinate file of 200 are told as 850 of 1000.
    options.progress(before + consumed, total);
  };
  DirectSink sink{target};
  const unsigned threads = dimacs::threadsFor(source, dimacs::chooseThreads(options.threads));
  dimacs::ParseResult r;
  if (threads > 1) {
    dimacs::ChunkOptions chunkOptions;
    chunkOptions.threads = threads;
    chunkOptions.chunkBytes = dimacs::importChunkBytes();
    const std::function<void(std::uint64_t)> report = [&](std::uint64_t at) {
      // total is made of file sizes, whereas at is a position in the parsed text. The two agree
      // for a plain regular file; for other input the source's own count of consumed bytes is
      // told.
      tell(source.isPlainRegularFile() ? at : source.consumed());
    };
    ChunkWriter writer(target, report, options.stopRequested);
    r = dimacs::parseChunkedInto(grammar, source, state, sink, chunkOptions, pool, writer);
  } else {
    r = dimacs::parseSource(grammar, source, state, sink,
                            [&](std::uint64_t consumed, std::uint64_t) { tell(consumed); });
  }
  // The larger of the earlier value and this one, since a coordinate file may follow with another
  // number of threads.
  threadsUsed = std::max(threadsUsed, r.threadsUsed);
  return r;
}

std::uint64_t inputBytes(const Input& in) {
  // Memory gives its size and a regular file its length on disk. A stream gives 0, so it adds
  // nothing to the total told to the progress function.
  if (in.inMemory())
    return in.size;
  struct stat st;
  if (in.path == "-" || ::stat(in.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

ProblemKind kindNamed(const std::string& word, bool& shortestPath, bool& known) {
  shortestPath = word == "sp";
  const ProblemKind kind = dimacs::problemKindOf(word);
  known = shortestPath || kind != ProblemKind::NONE;
  return kind;
}

} // namespace

// Declared ahead because headNodes calls it, and outside the unnamed namespace so that it means
// the function defined further down.
Header headerFrom(dimacs::ByteSource& source);

namespace {

// The node count of a shortest-path file's head, 0 when it has none (or
// cannot say, or says 0: then the files are read one after the other).
std::uint32_t headNodes(const Input& in, const OpenInput& opened) {
  // A source of its own leaves the one that will parse the graph at its start. A stream cannot be
  // opened twice, so its kept bytes are read instead.
  dimacs::ByteSource source;
  if (in.inMemory())
    source.openMemory(in.data, in.size);
  else if (!opened.kept.empty())
    source.openMemory(opened.kept.data(), opened.kept.size());
  else if (!source.open(in.path, 1))
    return 0;
  const Header h = headerFrom(source);
  return h.ok && h.found && h.kind == "sp" ? h.nodes : 0;
}

// A coordinate file read on threads of its own while the graph file is read.
struct Beside {
  // Holds what the second thread touches, in an object that stays at one address on the heap. Its
  // result is separate from the graph's, so the two reads share no columns. After start(), p, r
  // and opened may be looked at only once finish() has joined the thread.
  ReadOptions graphOptions, ownOptions;
  SharedProgress progress;
  OpenInput co;
  bool opened = false;
  ReadResult r;
  dimacs::State state;
  dimacs::ParseResult p;
  std::atomic<bool> abandon{false};
  std::exception_ptr failure;
  std::thread thread;

  static std::unique_ptr<Beside> start(const Input& graph, const OpenInput& in,
                                       const Input& coordinates, const ReadOptions& options,
                                       std::uint64_t total) {
    const bool coordinatesFile = coordinates.inMemory() || isRegularFile(coordinates.path);
    const unsigned threads = dimacs::chooseThreads(options.threads);
    if (!coordinatesFile || threads < 2)
      return nullptr;
    const std::uint32_t nodes = headNodes(graph, in);
    if (nodes == 0)
      return nullptr;
    std::unique_ptr<Beside> b(new Beside());
    // The threads shared by the files' sizes, one at least each.
    const std::uint64_t g = std::max<std::uint64_t>(1, inputBytes(graph));
    const std::uint64_t c = std::max<std::uint64_t>(1, inputBytes(coordinates));
    // The share is rounded to the nearest thread and leaves at least one for each file. With 8
    // threads and sizes 3000 and 1000 it is (24000 + 2000) / 4000 = 6 for the graph and 2 for the
    // coordinates.
    const unsigned forGraph = static_cast<unsigned>(std::min<std::uint64_t>(
        threads - 1, std::max<std::uint64_t>(1, (threads * g + (g + c) / 2) / (g + c))));
    b->graphOptions = options;
    b->graphOptions.threads = forGraph;
    b->ownOptions = options;
    b->ownOptions.threads = threads - forGraph;
    Beside* self = b.get();
    // Joins the caller's wish to stop with abandon. The caller's function may therefore run on
    // this thread and on the graph's at the same time, and unlike the progress calls no lock
    // orders that.
    b->ownOptions.stopRequested = [self, stop = options.stopRequested] {
      return self->abandon.load() || (stop && stop());
    };
    b->progress.first = in.source.get();
    // The count comes from the head, before the graph has been parsed; fits() later compares it
    // with the real one.
    b->r.nodes = nodes;
    b->r.valueCount = 1;
    b->r.nodeWeight.zeros(nodes);
    // Started last, when the fields that run() reads are set. The Input is captured by copy, while
    // bytes it points to in memory must last until the join.
    b->thread = std::thread([self, coordinates, total] { self->run(coordinates, total); });
    return b;
  }

  void run(const Input& coordinates, std::uint64_t total) {
    try {
      opened = co.open(coordinates, ownOptions.threads, false);
      if (!opened)
        return;
      Target target{r, co.name, 0, 0, dimacs::chooseThreads(ownOptions.threads)};
      target.ensurePoints();
      state.coordinates = true;
      state.graphHasNodes = true;
      state.idLimit = r.nodes;
      dimacs::ChunkPool<Chunk> pool;
      std::uint64_t ignored = 0;
      p = readOne(NotingGrammar<dimacs::ShortestPathGrammar>(&ignored), co, state, target, pool,
                  ownOptions, 0, total, r.threadsUsed, &progress);
    } catch (...) {
      failure = std::current_exception();
    }
  }

  // Waits for the coordinate file; its exception comes out here.
  void finish() {
    if (thread.joinable())
      thread.join();
    // After abandon the exception is dropped, since it may be just the interruption that abandon
    // itself caused.
    if (failure && !abandon)
      std::rethrow_exception(std::exchange(failure, nullptr));
  }

  // Whether its result is what reading it after the graph file gives.
  bool fits(const ReadResult& graph) const {
    return graph.nodes == r.nodes && !graph.x.allocated() && r.tail.size() == 0 &&
           state.counts.nodeLines == 0;
  }

  // Destroying a joinable thread would terminate the program. This also covers an exception from
  // the graph's parse, and abandon keeps the wait short.
  ~Beside() {
    abandon = true;
    if (thread.joinable())
      thread.join();
  }
};

} // namespace

ReadResult readArrays(const Input& graph, const Input* coordinates, const ReadOptions& options) {
  ReadResult r;
  // The grammar: as asked, or as the head says (the shortest-path one unless
  // it names one of the other kinds, as the host chooses its plug-in).
  ProblemKind kind = ProblemKind::NONE;
  if (!options.kind.empty()) {
    bool sp = false, known = false;
    kind = kindNamed(options.kind, sp, known);
  }
  OpenInput in;
  // A stream is kept whole only when its kind must be sniffed; with a kind given it is parsed as
  // it arrives.
  const bool sniffStream = options.kind.empty() && !graph.inMemory() && !isRegularFile(graph.path);
  if (!in.open(graph, options.threads, sniffStream, options.stopRequested)) {
    noteOpenFailure(r, graph, in);
    return r;
  }
  if (options.kind.empty()) {
    // A second source over the same bytes, so that sniffing does not advance the one to be parsed.
    dimacs::ByteSource probe;
    if (graph.inMemory())
      probe.openMemory(graph.data, graph.size);
    else if (sniffStream)
      probe.openMemory(in.kept.data(), in.kept.size());
    else
      probe.open(graph.path, options.threads);
    kind = sniffKind(probe).kind;
  }
  const bool shortestPath = kind == ProblemKind::NONE;
  r.kind = shortestPath ? "sp" : kindWord(kind);
  r.problem = shortestPath ? "sp" : dimacs::problemKindName(kind);
  if (shortestPath) {
    r.valueCount = 1;
    r.valueNames[0] = "weight";
  }
  r.graphCompression = dimacs::compressionName(in.source->compression());

  const std::uint64_t total =
      inputBytes(graph) + (coordinates != nullptr ? inputBytes(*coordinates) : 0);
  // edgeReserveFor bounds what a problem line can make the columns reserve, based on the input
  // itself.
  Target target{r, in.name, dimacs::edgeReserveFor(*in.source), 0,
                dimacs::chooseThreads(options.threads)};
  dimacs::ChunkPool<Chunk> pool;
  dimacs::State state;
  dimacs::ParseResult p;
  // The coordinate file beside the graph file, when the graph's node count
  // is known from its head and both are files or memory: its result is taken
  // when it holds v lines alone, else it is read again after the graph file.
  std::unique_ptr<Beside> beside;
  if (shortestPath && coordinates != nullptr)
    beside = Beside::start(graph, in, *coordinates, options, total);
  if (shortestPath)
    p = readOne(NotingGrammar<dimacs::ShortestPathGrammar>(&target.problemLineNo), in, state,
                target, pool, beside ? beside->graphOptions : options, 0, total, r.threadsUsed,
                beside ? &beside->progress : nullptr);
  else
    p = readOne(NotingGrammar<dimacs::ProblemGrammar>(&target.problemLineNo), in, state, target,
                pool, options, 0, total, r.threadsUsed);
  r.arcs = r.tail.size();
  if (beside) {
    // A rejected graph file is all that is told: the other need not go on.
    if (!p.ok)
      beside->abandon = true;
    beside->finish(); // may rethrow its exception
  }
  if (!p.ok) {
    noteRejection(r, graph, in.name, p);
    return r;
  }
  // A file without a problem line has no nodes, and what the kind keeps by node is empty.
  if (!r.problemLine) {
    // Gives an empty column that is allocated, where leaving it out would give none.
    if (shortestPath)
      r.nodeWeight.zeros(0);
  }
  if (!shortestPath && r.problemLine) {
    // A negative index means that no line of that sort was read.
    if (kind == ProblemKind::MAX && (r.source < 0 || r.sink < 0)) {
      const char* missing = r.source < 0 && r.sink < 0 ? "source or sink line"
                            : r.source < 0             ? "source line (n ID s)"
                                                       : "sink line (n ID t)";
      r.warnings.push_back({"missing terminal", in.name, target.problemLineNo,
                            std::string("missing terminal: the max-flow file has no ") + missing});
    }
    const std::int64_t declared = r.declaredArcs;
    // The sign is tested first, because a cast of -1 to unsigned would become a huge count. With
    // 10 declared and 9 read the text says that the problem line declares 10 arcs and the file has
    // 9.
    if (declared < 0 || static_cast<std::uint64_t>(declared) != r.arcs) {
      const bool edges = kind == ProblemKind::EDGE || kind == ProblemKind::COL;
      std::ostringstream text;
      text.imbue(std::locale::classic());
      text << "count mismatch: the problem line declares " << declared
           << (edges ? " edges" : " arcs") << ", the file has " << r.arcs;
      r.warnings.push_back({"count mismatch", in.name, target.problemLineNo, text.str()});
    }
  }
  // Coordinates go with a shortest-path file only (the caller says so).
  if (coordinates == nullptr || !shortestPath)
    return r;

  if (beside && beside->fits(r)) {
    Beside& b = *beside;
    r.threadsUsed = std::max(r.threadsUsed, b.r.threadsUsed);
    if (!b.opened) {
      noteOpenFailure(r, *coordinates, b.co);
      return r;
    }
    r.coordinateCompression = dimacs::compressionName(b.co.source->compression());
    // Moved before a rejection is noted, so the points read ahead of the bad line are kept, as in
    // the sequential road. The warnings likewise follow those of the graph file.
    r.x = std::move(b.r.x);
    r.y = std::move(b.r.y);
    for (Warning& w : b.r.warnings)
      r.warnings.push_back(std::move(w));
    if (!b.p.ok)
      noteRejection(r, *coordinates, b.co.name, b.p);
    return r;
  }
  // Waits for the thread and frees its columns before the second reading begins.
  beside.reset();

  const std::uint64_t before = inputBytes(graph);
  OpenInput co;
  if (!co.open(*coordinates, options.threads, false)) {
    noteOpenFailure(r, *coordinates, co);
    return r;
  }
  r.coordinateCompression = dimacs::compressionName(co.source->compression());
  target.file = co.name;
  // Points that the graph file set stay, and the coordinate file overwrites just the nodes it
  // names.
  target.ensurePoints();
  state.coordinates = true;
  state.graphHasNodes = r.nodes > 0;
  state.idLimit = r.nodes;
  // The state goes on from the graph file, but messages must count the lines of the coordinate
  // file from its own start.
  state.line = 0;
  std::uint64_t ignored = 0;
  p = readOne(NotingGrammar<dimacs::ShortestPathGrammar>(&ignored), co, state, target, pool,
              options, before, total, r.threadsUsed);
  // Counted again because arcs in the second file are appended to the same columns.
  r.arcs = r.tail.size();
  if (!p.ok)
    noteRejection(r, *coordinates, co.name, p);
  return r;
}

namespace {

// Takes the problem line and stops the head's reading there.
struct HeaderSink {
  // done is set by either problem overload and checked by headLines after the line. The remaining
  // methods are empty because the grammars are compiled against the full set of calls.
  Header& h;
  bool done = false;
  void problem(std::uint32_t nodes, std::int64_t declared) {
    h.found = true;
    h.kind = h.problem = "sp";
    h.nodes = nodes;
    h.declaredArcs = declared;
    done = true;
  }
  void problem(ProblemKind kind, std::uint32_t nodes, std::int64_t declared) {
    h.found = true;
    h.kind = kindWord(kind);
    h.problem = dimacs::problemKindName(kind);
    h.nodes = nodes;
    h.declaredArcs = declared;
    done = true;
  }
  void arc(std::uint32_t, std::uint32_t, bool, double) {}
  void node(std::uint32_t, double, bool, std::string_view) {}
  void coordinate(std::uint32_t, double, double) {}
  void unknown(std::string_view, std::string_view, std::uint64_t) {}
  void arc(std::uint32_t, std::uint32_t, const double*) {}
  void terminal(std::uint32_t, bool) {}
  void supply(std::uint32_t, double) {}
  void firstSide(std::uint32_t) {}
  void nodeWeight(std::uint32_t, double) {}
};

template <class Grammar>
bool headLines(const Grammar& grammar, std::string_view text, bool atEnd, Header& h) {
  HeaderSink sink{h};
  dimacs::State state;
  std::size_t at = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', at);
    // Without its line feed, a line may be cut short: "p sp 4 1" could be the start of "p sp 4
    // 12". It is parsed only when the text is known to be complete, and otherwise the head ends
    // without a finding.
    if (lf == std::string_view::npos && !atEnd)
      return true;
    const std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
    dimacs::Rejection rejection;
    if (!dimacs::parseLine(grammar, text.substr(at, stop - at), state, sink, rejection)) {
      h.ok = false;
      h.errorLine = rejection.line;
      h.errorReason = rejection.reason;
      return false;
    }
    if (sink.done) {
      h.line = state.line;
      return true;
    }
    if (lf == std::string_view::npos)
      return true;
    at = lf + 1;
  }
}

} // namespace

// Sniffs the kind, then parses the same text with that kind's grammar, which checks the lines
// before the problem line as well. Without a kind in the head the shortest-path grammar is used.
Header headerFrom(dimacs::ByteSource& source) {
  Header h;
  h.compression = dimacs::compressionName(source.compression());
  h.errorFile = source.name();
  std::string text;
  bool whole = false;
  const dimacs::ProblemLineSniff sniff = sniffKind(source, &text, &whole);
  // Only the lines up to the problem line count; a failure after it is not the head's.
  const bool ok = sniff.kind == ProblemKind::NONE
                      ? headLines(dimacs::ShortestPathGrammar(), text, whole, h)
                      : headLines(dimacs::ProblemGrammar(), text, whole, h);
  // A read failure is reported only if the problem line had not been found by then.
  if (ok && !h.found && source.failed()) {
    h.ok = false;
    h.readFailure = true;
    h.errorReason = source.reason();
    h.errorLine = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  }
  if (!h.ok)
    h.errorText = errorText(h.errorFile, h.errorLine, h.errorReason);
  return h;
}

Header readHeader(const std::string& path) {
  dimacs::ByteSource source;
  if (!source.open(path, 1)) {
    Header h;
    h.ok = false;
    h.openFailed = true;
    h.errnoValue = openErrno(path);
    h.errorFile = path == "-" ? "standard input" : path;
    h.errorReason = source.reason();
    h.errorText = source.error();
    return h;
  }
  return headerFrom(source);
}

} // namespace dimacsarrays
