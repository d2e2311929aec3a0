/*
 * Measures an imported graph and sets out the results of a run, once as rows of text for a reader
 * and once as a JSON object for a program. computeFigures folds edge weights and node positions
 * into Partial accumulators, in blocks of ids for a root graph and by iterators for a subgraph,
 * and turns them into GraphFigures. Those figures sit in a RunReport beside what the plug-in said
 * it read; writeSummary, reportJson and strictFailure read that report without changing it, so it
 * has to be filled first. Rates, byte totals and the warning count come from its methods, which
 * keeps both renderings in agreement.
 */
#include "Summary.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <orvane/Graph.h>
#include <orvane/LayoutProperty.h>

#include <dimacs/ParallelFor.h>

#include "Console.h"
#include "GraphValues.h"

namespace orvane::host {

namespace {

// The figures of a run of edges or nodes, as one pass in id order makes them.
struct Partial {
  // The infinities are neutral: the first weight that is not NaN replaces both, and merging a
  // Partial that saw no weight changes neither.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  double sum = 0;
  // Kept apart from lo and hi because edges whose weights are all NaN leave those at their
  // infinities, yet the graph does have edges.
  bool any = false;
  // The zeros are placeholders and mean nothing for an axis until its seen flag is set.
  double boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
  bool seen[3] = {false, false, false};
  unsigned int placed = 0;

  // A NaN weight sets any and turns the sum into NaN, but fails both comparisons in spread, so min
  // and max keep the other weights.
  void weight(double w) {
    any = true;
    sum += w;
    spread(w, w);
  }
  // Per axis: NaN compares false both ways, so it is skipped whatever its place.
  void point(const ovn::Coord& c) {
    // Counted before the NaN test: a node whose coordinates are all NaN is still a placed node,
    // though it widens no axis.
    ++placed;
    for (std::size_t k = 0; k < 3; ++k)
      if (!std::isnan(c[k]))
        widen(k, c[k], c[k]);
  }
  // later's figures after this one's, as if one pass had gone on: ties keep
  // the earlier value, as the pass does.
  void append(const Partial& later) {
    any = any || later.any;
    // Floating-point addition depends on its grouping, so the sum is that of the block sums added
    // in order, which can differ in the last digits from one unbroken pass.
    sum += later.sum;
    spread(later.lo, later.hi);
    placed += later.placed;
    // Unlike lo and hi, the box has no neutral start: without the seen test, the zeros of a block
    // with no placed node would pull the box to the origin.
    for (std::size_t k = 0; k < 3; ++k)
      if (later.seen[k])
        widen(k, later.boxMin[k], later.boxMax[k]);
  }

private:
  // Two separate tests, not an else: the first weight has to set both ends. A first weight of 5 is
  // below +infinity and above -infinity, so lo and hi both become 5.
  void spread(double low, double high) {
    if (low < lo)
      lo = low;
    if (high > hi)
      hi = high;
  }
  void widen(std::size_t k, double low, double high) {
    if (!seen[k] || low < boxMin[k])
      boxMin[k] = low;
    if (!seen[k] || high > boxMax[k])
      boxMax[k] = high;
    // Set after both tests. Were it set earlier, a first coordinate of -3 would be compared with
    // the placeholder 0 and leave boxMax at 0.
    seen[k] = true;
  }
};

} // namespace

GraphFigures computeFigures(const ovn::Graph& graph, const std::vector<bool>& placed,
                            unsigned int threads) {
  const GraphValues values(graph);
  GraphFigures f;
  f.nodes = graph.nodeCount();
  f.edges = graph.edgeCount();
  f.labelledNodes = values.labelledNodeCount();

  // A node id past the end of placed counts as not placed, so an empty vector is valid input and
  // gives a graph without a box.
  const auto placedNode = [&](ovn::node n) { return n.id < placed.size() && placed[n.id]; };
  Partial edges, nodes;
  if (graph.getRoot() == &graph) {
    // The root's elements are the ids from 0 up, in the order its iterators give.
    edges = dimacs::inBlocks<Partial>(f.edges, threads, [&](Partial& p, unsigned int id) {
      p.weight(values.edgeWeight(ovn::edge(id)));
    });
    nodes = dimacs::inBlocks<Partial>(f.nodes, threads, [&](Partial& p, unsigned int id) {
      if (placedNode(ovn::node(id)))
        p.point(values.position(ovn::node(id)));
    });
  } else {
    // A subgraph's ids need not run from 0 without gaps, so they cannot be counted through as
    // above. This path runs on the calling thread whatever threads says, and the caller of
    // allEdges and allNodes deletes the iterators.
    ovn::Iterator<ovn::edge>* e = graph.allEdges();
    while (e->hasNext())
      edges.weight(values.edgeWeight(e->next()));
    delete e;
    ovn::Iterator<ovn::node>* n = graph.allNodes();
    while (n->hasNext()) {
      const ovn::node v = n->next();
      if (placedNode(v))
        nodes.point(values.position(v));
    }
    delete n;
  }
  // Without edges the weight figures keep their zeros, and hasEdges is what tells readers to
  // ignore them.
  f.hasEdges = edges.any;
  if (f.hasEdges) {
    // Only NaN weights leave lo above hi.
    f.weightMin = edges.lo <= edges.hi ? edges.lo : std::nan("");
    f.weightMax = edges.lo <= edges.hi ? edges.hi : std::nan("");
    f.weightSum = edges.sum;
  }
  f.placedNodes = nodes.placed;
  // Follows the placed nodes, not the nodes: a graph read without coordinates has nodes but no
  // box.
  f.hasNodes = f.placedNodes > 0;
  for (int k = 0; k < 3; ++k) {
    // An axis of NaN only has no extent to give.
    f.boxMin[k] = nodes.seen[k] ? nodes.boxMin[k] : std::nan("");
    f.boxMax[k] = nodes.seen[k] ? nodes.boxMax[k] : std::nan("");
  }
  return f;
}

std::uint64_t RunReport::bytes() const {
  // Counts the files as they are stored, so a compressed file adds its compressed size; textBytes
  // adds what came out of it.
  return graphFile.bytes + (coordinatesFile ? coordinatesFile->bytes : 0);
}

std::uint64_t RunReport::textBytes() const {
  return graphFile.textBytes() + (coordinatesFile ? coordinatesFile->textBytes() : 0);
}

double RunReport::megabytesPerSecond() const {
  // Measured on the text and not on the stored files, so that compressed and plain input compare.
  // 250,000,000 bytes of text in 2 s give 125, however small the file was.
  return seconds > 0 ? static_cast<double>(textBytes()) / 1e6 / seconds : 0.0;
}

namespace {

// The precision counts significant digits, and %g drops trailing zeros: 2.50 prints as 2.5, and
// 12345678901 at the default 10 digits as 1.23456789e+10. The sums are printed with 15 digits for
// that reason.
std::string number(double v, int precision = 10) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", precision, v);
  return text;
}

// Here decimals counts the digits after the point and trailing zeros stay, unlike number(): 2 with
// 3 decimals is 2.000.
std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// "1 arc", "2 arcs": the count with its noun.
template <typename Count> std::string counted(Count n, const char* one, const char* many) {
  // Only exactly 1 takes the singular, so a count of zero reads "0 arcs".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Units of 10^6 bytes, as in megabytesPerSecond: 2,340,000 bytes give "2.3".
std::string megabytes(std::uint64_t bytes) {
  return fixed(static_cast<double>(bytes) / 1e6, 1);
}

void fileLine(std::ostream& out, const char* title, const InputFile& file) {
  out << title << (file.path == "-" ? std::string("standard input") : file.path) << " (";
  // A plug-in that does not say how it read the file is shown like a plain one; the JSON report
  // keeps the two apart.
  if (file.compression.empty() || file.compression == "none") {
    out << file.bytes << " bytes)\n";
    return;
  }
  out << file.compression << ", ";
  // A size of 0 may mean the file could not be examined, so it is left out here instead of being
  // shown as a fact.
  if (file.bytes > 0)
    out << file.bytes << " bytes, ";
  out << (file.decompressedBytes ? std::to_string(*file.decompressedBytes) : "?")
      << " bytes decompressed)\n";
}

// Writes two keys, key and key_escaped. The flag is needed because a valid name may itself contain
// text such as %41; only when it is true may a reader apply unescapeText.
nlohmann::json pathJson(const std::string& path, const char* key) {
  bool escaped = false;
  nlohmann::json j;
  j[key] = jsonText(path, &escaped);
  j[std::string(key) + "_escaped"] = escaped;
  return j;
}

// Declared ahead because fileJson calls it before its definition.
template <typename T> nlohmann::json optionalJson(const std::optional<T>& v);

nlohmann::json fileJson(const InputFile& file) {
  nlohmann::json j = pathJson(file.path, "path");
  j["bytes"] = file.bytes;
  // null says the plug-in did not tell, which is not the same as "none", a file known to be plain.
  j["compression"] =
      file.compression.empty() ? nlohmann::json(nullptr) : nlohmann::json(file.compression);
  j["decompressed_bytes"] = optionalJson(file.decompressedBytes);
  return j;
}

template <typename T> nlohmann::json optionalJson(const std::optional<T>& v) {
  // An unknown value becomes null and never 0, so a reader can tell "not reported" from "none
  // found".
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json exportedJson(const ExportedFile& file) {
  nlohmann::json j = pathJson(file.path, "path");
  j["compression"] = file.compression;
  j["bytes"] = optionalJson(file.bytes);
  return j;
}

nlohmann::json exportJson(const ExportSummary& e) {
  nlohmann::json j;
  j["plugin"] = jsonText(e.plugin);
  j["graph_file"] = exportedJson(e.graphFile);
  j["coordinate_file"] =
      e.coordinatesFile ? exportedJson(*e.coordinatesFile) : nlohmann::json(nullptr);
  // Written whether or not dropping was asked for, so the counts are then 0. With 2 self-loops and
  // 3 parallel arcs the total is 5.
  j["dropped_arcs"] = nlohmann::json{{"self_loops", e.droppedSelfLoops},
                                     {"parallel_arcs", e.droppedParallelArcs},
                                     {"total", e.droppedSelfLoops + e.droppedParallelArcs}};
  return j;
}

void exportedLine(std::ostream& out, const char* title, const ExportedFile& file) {
  out << title << (file.path == "-" ? std::string("standard output") : file.path) << " ("
      << (file.compression == "none" ? std::string("plain") : file.compression);
  if (file.bytes)
    out << ", " << *file.bytes << " bytes";
  out << ")\n";
}

void writeCheck(const CheckReport& c, std::ostream& out) {
  out << "check             ";
  if (c.passed()) {
    out << "passed\n";
  } else {
    out << "failed: ";
    for (std::size_t k = 0; k < c.problems.size(); ++k)
      out << (k > 0 ? "; " : "") << c.problems[k];
    out << '\n';
  }
  const auto row = [&out](const char* name, const std::string& value) {
    // Values start 31 columns after the indent. A name has to be shorter than that, since the
    // subtraction is unsigned and a longer one would wrap to a huge length; the longest here,
    // "strongly connected components", has 29 characters.
    out << "  " << name << std::string(31 - std::string(name).size(), ' ') << value << '\n';
  };
  const auto optional = [](const std::optional<long long>& v) {
    return v ? std::to_string(*v) : std::string("unknown");
  };
  row("declared nodes", optional(c.declaredNodes));
  // Without a kind the graph is a shortest-path one, so the wording falls back to that of arcs.
  const bool undirected = c.kind && c.kind->undirected();
  row(undirected ? "declared edges" : "declared arcs", optional(c.declaredArcs));
  row("self-loops", std::to_string(c.selfLoops));
  row(undirected ? "repeated edges" : "parallel arcs", std::to_string(c.parallelArcs));
  row("isolated nodes", std::to_string(c.isolatedNodes));
  row(undirected ? "connected components" : "strongly connected components",
      std::to_string(c.components));
  row("largest component nodes", std::to_string(c.largestComponentNodes));
  if (c.kind) {
    // A row appears only where the problem has that value, so a kind without capacities shows no
    // misleading zero.
    const KindFigures& k = *c.kind;
    if (k.capacities)
      row("negative capacities", std::to_string(k.capacities->negative));
    if (k.lowerBounds)
      row("lower bounds above capacity", std::to_string(k.lowerAboveCapacity));
    if (k.supplies)
      row("supply sum", number(k.supplies->sum, 15));
    if (k.kind == "asn")
      row("arcs not from the first side", std::to_string(k.crossingWrongWay));
  } else {
    row("nonpositive weights", std::to_string(c.nonpositiveWeights));
    row("negative weights", std::to_string(c.negativeWeights));
  }
  if (c.unplacedNodes)
    row("unplaced nodes", std::to_string(*c.unplacedNodes));
}

// The weights and the box of a shortest-path graph.
void writeGraphRows(const GraphFigures& f, std::ostream& out) {
  // An axis that held only NaN coordinates prints as nan in the box below, while the other axes
  // keep their ranges.
  out << "labelled nodes    " << f.labelledNodes << '\n';
  if (f.hasEdges)
    out << "edge weights      min " << number(f.weightMin) << ", max " << number(f.weightMax)
        << ", sum " << number(f.weightSum, 15) << '\n';
  else
    out << "edge weights      none\n";
  if (f.hasNodes)
    out << "layout box        x " << number(f.boxMin[0]) << " .. " << number(f.boxMax[0]) << ", y "
        << number(f.boxMin[1]) << " .. " << number(f.boxMax[1]) << ", z " << number(f.boxMin[2])
        << " .. " << number(f.boxMax[2]) << " ("
        << counted(f.placedNodes, "node placed", "nodes placed") << ")\n";
  else
    out << "layout box        none\n";
}

// The rows of another kind of problem, in place of the weights and the box.
void writeKindRows(const KindFigures& k, unsigned int nodes, std::ostream& out) {
  // The count of negatives is added only when there are values to speak of; valueText itself
  // receives the optional and words the rest.
  const auto withNegative = [](const std::optional<ValueFigures>& v) {
    return valueText(v) +
           (v && v->count > 0 ? ", " + std::to_string(v->negative) + " negative" : "");
  };
  const auto node = [](const std::optional<unsigned long long>& id) {
    return id ? "node " + std::to_string(*id) : std::string("missing");
  };
  if (k.kind == "max")
    out << "source            " << node(k.source) << "\nsink              " << node(k.sink) << '\n';
  if (k.kind == "min") {
    out << "supplies          ";
    // Supplies that are absent and supplies that are all zero read the same. Otherwise an empty
    // text from supplyBalance marks the unbalanced case, and the exact-zero test merely picks
    // between the two balanced wordings: supply 10 and demand 10 sum to 0 and give "(balanced)".
    if (!k.supplies || k.supplies->nonZero == 0)
      out << "none\n";
    else
      out << counted(k.supplies->nonZero, "node", "nodes") << ", supply "
          << number(k.supplyTotal, 15) << ", demand " << number(k.demandTotal, 15) << ", sum "
          << number(k.supplies->sum, 15)
          << (*supplyBalance(k) == '\0' ? " (not balanced)\n"
              : k.supplies->sum == 0    ? " (balanced)\n"
                                        : " (balanced within rounding, 1e-9 of the supply)\n");
  }
  if (k.kind == "max" || k.kind == "min")
    out << "capacities        " << withNegative(k.capacities) << '\n';
  if (k.kind == "min") {
    out << "lower bounds      " << valueText(k.lowerBounds);
    if (k.lowerBounds && k.lowerBounds->count > 0)
      out << ", "
          << counted(k.lowerAboveCapacity, "arc above its capacity", "arcs above their capacity");
    out << '\n';
  }
  if (k.kind == "asn") {
    // The subtraction below is unsigned, hence its guard: 10 nodes with 4 on the first side leave
    // 6, while a first side larger than the node count gives 0 instead of wrapping.
    const std::uint64_t first = k.firstSide.value_or(0);
    out << "first side        " << counted(first, "node", "nodes") << ", "
        << (nodes > first ? nodes - first : 0) << " on the other side\n";
  }
  if (k.kind == "min" || k.kind == "asn")
    out << "costs             " << withNegative(k.costs) << '\n';
  if (k.undirected()) {
    out << "degrees           min " << k.degreeMin << ", max " << k.degreeMax << ", mean "
        << fixed(k.degreeMean, 2) << '\n';
    out << "node weights      ";
    if (!k.nodeWeights || k.nodeWeights->nonZero == 0)
      out << "none\n";
    else
      out << counted(k.nodeWeights->nonZero, "node weighted", "nodes weighted") << ", "
          << valueText(k.nodeWeights) << '\n';
  }
}

} // namespace

std::string jsonText(const std::string& text, bool* escaped) {
  bool valid = true;
  // A first pass only decides whether escaping is needed. utf8Length gives 0 for a byte that
  // starts no valid sequence, and the loop stops there because valid turns false; otherwise at
  // would no longer advance.
  for (std::size_t at = 0; at < text.size() && valid;) {
    const std::size_t length = utf8Length(text, at);
    valid = length > 0;
    at += length;
  }
  if (escaped != nullptr)
    *escaped = !valid;
  // A valid text goes out unchanged, including any '%' in it, so a caller that wants to reverse
  // the escaping needs the escaped flag.
  if (valid)
    return text;
  static const char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8Length(text, at);
    // In an escaped text '%' must be escaped too, or a literal one could be read as the start of
    // an escape. The bytes a, %, FF become "a%25%FF".
    if (length > 0 && text[at] != '%') {
      out.append(text, at, length);
      at += length;
      continue;
    }
    // One bad byte is consumed at a time, so valid text right after it is still copied as it is.
    // The cast keeps bytes from 0x80 up from being negative, which would index HEX out of range.
    const unsigned char b = static_cast<unsigned char>(text[at++]);
    out += '%';
    out += HEX[b >> 4];
    out += HEX[b & 0xf];
  }
  return out;
}

std::string unescapeText(const std::string& text) {
  const auto hexValue = [](char c) {
    // Takes upper-case digits only, as jsonText writes them; "%ff" is therefore left as it stands.
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A '%' without two hex digits after it, at the end of the text for example, is copied as an
    // ordinary character.
    if (text[at] == '%' && at + 2 < text.size() && hexValue(text[at + 1]) >= 0 &&
        hexValue(text[at + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2]));
      // Steps past the digits so that output is never decoded twice: "%2541" gives "%41" and not
      // "A".
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}

nlohmann::json jsonNumber(double v) {
  // Left to itself the JSON library would write null for these, which the report uses for "no
  // value".
  if (std::isnan(v))
    return "NaN";
  if (std::isinf(v))
    return v > 0 ? "Infinity" : "-Infinity";
  return v;
}

std::optional<std::string> strictFailure(const RunReport& r) {
  std::string why;
  const std::uint64_t count = r.warningCount();
  if (count > 0)
    why = std::to_string(count) + (count == 1 ? " warning" : " warnings");
  // Reasons are joined with "; " so that one line names them all, as in "--strict: 2 warnings; the
  // check failed: ...". A check that was asked for but left no report counts as a reason of its
  // own.
  if (r.check && !r.check->passed()) {
    why += why.empty() ? "the check failed: " : "; the check failed: ";
    for (std::size_t k = 0; k < r.check->problems.size(); ++k)
      why += (k > 0 ? "; " : "") + r.check->problems[k];
  } else if (r.checkAsked && !r.check) {
    why += why.empty() ? "the check could not run" : "; the check could not run";
  }
  if (why.empty())
    return std::nullopt;
  return "--strict: " + why;
}

void writeSummary(const RunReport& r, std::ostream& out) {
  const GraphFigures& f = r.figures;
  const dimacs::ReadRecords& read = r.read;
  fileLine(out, "graph file        ", r.graphFile);
  if (r.coordinatesFile)
    fileLine(out, "coordinate file   ", *r.coordinatesFile);
  const char* record = r.kind && r.kind->undirected() ? "edge" : "arc";
  const char* records = r.kind && r.kind->undirected() ? "edges" : "arcs";
  // The order of the cases matters: a known kind gives the fullest line, then a plug-in that says
  // there was no problem line, then bare sizes. When the plug-in says nothing, no row is written.
  if (r.kind && read.declaredNodes && read.declaredArcs)
    out << "problem line      p " << r.kind->kind << " (" << r.kind->title()
        << "): " << counted(*read.declaredNodes, "node", "nodes") << ", "
        << counted(*read.declaredArcs, record, records) << " declared\n";
  else if (read.problemLine.has_value() && !*read.problemLine)
    out << "problem line      none: is this a DIMACS shortest-path file?\n";
  else if (read.declaredNodes && read.declaredArcs)
    out << "problem line      " << counted(*read.declaredNodes, "node", "nodes") << ", "
        << counted(*read.declaredArcs, "arc", "arcs") << " declared\n";
  out << "nodes             " << f.nodes << '\n';
  out << "edges             " << f.edges << '\n';
  // arcs is dereferenced without a fallback, so this relies on hasRecords() being true only when
  // arcs has a value; the other counts may be missing and then show 0.
  if (read.hasRecords() && r.kind)
    out << "records read      " << counted(*read.arcs, record, records) << ", "
        << counted(read.nodeLines.value_or(0), "node line", "node lines") << ", "
        << counted(read.comments.value_or(0), "comment", "comments") << ", "
        << read.unknownLines.value_or(0) << " of unknown kinds\n";
  else if (read.hasRecords())
    out << "records read      " << counted(*read.arcs, "arc", "arcs") << ", "
        << counted(read.nodeLines.value_or(0), "node line", "node lines") << ", "
        << counted(read.coordinateLines.value_or(0), "coordinate line", "coordinate lines") << ", "
        << counted(read.comments.value_or(0), "comment", "comments") << ", "
        << read.unknownLines.value_or(0) << " of unknown kinds\n";
  if (r.kind)
    writeKindRows(*r.kind, f.nodes, out);
  else
    writeGraphRows(f, out);
  out << "warnings          " << r.warningCount() << '\n';
  if (r.check)
    writeCheck(*r.check, out);
  out << "elapsed           " << fixed(r.seconds, 3) << " s, " << fixed(r.megabytesPerSecond(), 1)
      << " MB/s\n";
  if (r.check)
    out << "check time        " << fixed(r.checkSeconds, 3) << " s\n";
  out << "threads           " << r.threads << '\n';
  out << "peak memory       " << megabytes(r.peakMemoryBytes) << " MB\n";
  if (r.picture)
    out << "picture           " << r.picture->path << " (" << r.picture->width << 'x'
        << r.picture->height << ")\n";
  if (r.exported) {
    exportedLine(out, "exported graph    ", r.exported->graphFile);
    if (r.exported->coordinatesFile)
      exportedLine(out, "exported coords   ", *r.exported->coordinatesFile);
    // Shown only when dropping was asked for, so a plain export does not carry a row of zeros.
    if (r.exported->cleaned)
      out << "dropped arcs      " << r.exported->droppedSelfLoops + r.exported->droppedParallelArcs
          << " (" << counted(r.exported->droppedSelfLoops, "self-loop", "self-loops") << ", "
          << counted(r.exported->droppedParallelArcs, "parallel arc", "parallel arcs") << ")\n";
  }
}

// Writes the same top-level keys for each run, with null where there is nothing to tell, except
// "problem", which is present only for another kind of problem.
nlohmann::json reportJson(const RunReport& r) {
  const GraphFigures& f = r.figures;
  const dimacs::ReadRecords& read = r.read;
  nlohmann::json j;
  j["ok"] = r.ok;
  j["error"] = r.ok ? nlohmann::json(nullptr) : nlohmann::json(jsonText(r.error));
  // Either a file or a reason is enough, so a rejection that names no file is still reported.
  if (!read.errorFile.empty() || !read.errorReason.empty()) {
    nlohmann::json rejected = pathJson(read.errorFile, "file");
    rejected["line"] = read.errorLine;
    rejected["reason"] = jsonText(read.errorReason);
    j["rejected"] = rejected;
  } else {
    j["rejected"] = nullptr;
  }
  j["plugin"] = jsonText(r.plugin);
  j["graph_file"] = fileJson(r.graphFile);
  j["coordinate_file"] = r.coordinatesFile ? fileJson(*r.coordinatesFile) : nlohmann::json(nullptr);
  j["problem_line"] = optionalJson(read.problemLine);
  // Only an import of another kind of problem has these values.
  if (r.kind)
    j["problem"] = kindJson(*r.kind);
  j["declared"] = read.declaredNodes || read.declaredArcs
                      ? nlohmann::json{{"nodes", optionalJson(read.declaredNodes)},
                                       {"arcs", optionalJson(read.declaredArcs)}}
                      : nlohmann::json(nullptr);
  j["records"] = read.hasRecords()
                     ? nlohmann::json{{"arcs", optionalJson(read.arcs)},
                                      {"node_lines", optionalJson(read.nodeLines)},
                                      {"coordinate_lines", optionalJson(read.coordinateLines)},
                                      {"comments", optionalJson(read.comments)},
                                      {"unknown_lines", optionalJson(read.unknownLines)}}
                     : nlohmann::json(nullptr);
  j["size_changed"] = optionalJson(read.sizeChanged);
  // Made an array explicitly: a default JSON value is null, and a run without file warnings should
  // give [].
  nlohmann::json fileWarnings = nlohmann::json::array();
  for (const std::string& w : r.fileWarnings)
    fileWarnings.push_back(jsonText(w));
  j["file_warnings"] = fileWarnings;
  j["nodes"] = f.nodes;
  j["edges"] = f.edges;
  j["labelled_nodes"] = f.labelledNodes;
  j["placed_nodes"] = f.placedNodes;
  j["warnings"] = r.warningCount();
  j["weights"] = f.hasEdges ? nlohmann::json{{"min", jsonNumber(f.weightMin)},
                                             {"max", jsonNumber(f.weightMax)},
                                             {"sum", jsonNumber(f.weightSum)}}
                            : nlohmann::json(nullptr);
  // The three numbers become an array [x, y, z], each through jsonNumber because an axis of NaN
  // coordinates has a NaN extent.
  const auto point = [](const double* p) {
    return nlohmann::json{jsonNumber(p[0]), jsonNumber(p[1]), jsonNumber(p[2])};
  };
  j["bounding_box"] = f.hasNodes
                          ? nlohmann::json{{"min", point(f.boxMin)}, {"max", point(f.boxMax)}}
                          : nlohmann::json(nullptr);
  j["check"] = r.check ? checkJson(*r.check) : nlohmann::json(nullptr);
  j["threads"] = r.threads;
  j["seconds"] = r.seconds;
  j["check_seconds"] = r.check ? nlohmann::json(r.checkSeconds) : nlohmann::json(nullptr);
  j["bytes"] = r.bytes();
  j["decompressed_bytes"] = r.textBytes();
  j["mb_per_second"] = r.megabytesPerSecond();
  j["peak_memory_bytes"] = r.peakMemoryBytes;
  if (r.picture) {
    nlohmann::json picture = pathJson(r.picture->path, "path");
    picture["width"] = r.picture->width;
    picture["height"] = r.picture->height;
    j["picture"] = picture;
  } else {
    j["picture"] = nullptr;
  }
  j["export"] = r.exported ? exportJson(*r.exported) : nlohmann::json(nullptr);
  return j;
}

std::uint64_t peakMemoryBytes() {
  // A failed query gives 0, which the reports then show as the peak. The value is widened to 64
  // bits before the multiplication: 2048 kilobytes give 2,097,152 bytes.
  struct rusage usage;
  if (::getrusage(RUSAGE_SELF, &usage) != 0)
    return 0;
  // Linux reports kilobytes.
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

} // namespace orvane::host
