#ifndef DIMACS_IMPORTREPORT_H
#define DIMACS_IMPORTREPORT_H

// What the DIMACS import tells its caller besides the graph: the figures it
// read, the warnings and the rejected line, as values in the parameter set
// under the "dimacs::" keys. The plug-in stores them after every run with
// storeReport; a host reads them back with loadReport. Both sides include this
// header, so the keys and their value types are written once.

#include <algorithm>
#include <cstdint>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/DataSet.h>
#include <orvane/Release.h>

namespace dimacs {

/// The plug-in's own release, beside the framework release it is built for
/// (ORVANE_MM_RELEASE).
constexpr const char PLUGIN_RELEASE[] = "1.1";

/// One warning of the import: a line that was read but not understood.
struct ImportWarning {
  std::string kind;       ///< what was wrong, as a short name ("unknown field")
  std::string file;       ///< the file as messages name it ("standard input" for "-")
  std::uint64_t line = 0; ///< its 1-based line in that file
  /// The framework's text for it, as the plug-in writes it on standard output,
  /// without the final line feed (may hold line feeds of its own).
  std::string text;
};

/// The warning kinds the shortest-path import gives.
constexpr const char WARNING_UNKNOWN_FIELD[] = "unknown field";
/// And those of the other problem files: a max-flow file without its source
/// or sink line, a problem line whose arc (edge) count is not the count read.
constexpr const char WARNING_MISSING_TERMINAL[] = "missing terminal";
constexpr const char WARNING_COUNT_MISMATCH[] = "count mismatch";

/// Warnings kept as values at most, and bytes of their texts; the count goes on.
constexpr std::size_t WARNINGS_KEPT = 100000;
constexpr std::size_t WARNING_BYTES_KEPT = std::size_t(64) << 20;

/// What one run of the import read. Each figure is empty when the plug-in did
/// not give it (an older or a foreign plug-in).
struct ReadRecords {
  std::optional<bool> problemLine;
  std::optional<long long> declaredNodes, declaredArcs;
  std::optional<unsigned long long> arcs, nodeLines, coordinateLines, comments, unknownLines;
  /// Of arcs, those read from the coordinate file (taken as edges as any other).
  std::optional<unsigned long long> coordinateArcs;
  std::optional<unsigned long long> graphBytes, coordinateBytes; ///< decompressed bytes read
  /// How each file was compressed: "none", "gzip", "zstd", "xz" or "bzip2".
  std::optional<std::string> graphCompression, coordinateCompression;
  std::optional<bool> sizeChanged;
  std::optional<std::vector<bool>> placed; ///< by node id: got a coordinate line
  /// The most threads a file of the run was read on (1: the one-thread road);
  /// empty when no file could be opened.
  std::optional<unsigned long long> threads;
  /// The problem line's kind for the imports of the other problem files:
  /// "max", "min", "asn", "edge" or "col" (empty: a shortest-path import).
  std::optional<std::string> problemKind;
  /// Of a max-flow file, the node ids its `n ID s` and `n ID t` lines name.
  std::optional<unsigned long long> sourceNode, sinkNode;
  /// Of an assignment file, the nodes its `n ID` lines name, by node id.
  std::optional<std::vector<bool>> firstSide;
  /// Coordinate lines whose x or y the layout holds rounded (single precision).
  std::optional<unsigned long long> roundedCoordinates;
  /// The graph file's comment lines before its problem line, each without
  /// its line end: the file's provenance, which an export writes again.
  std::optional<std::vector<std::string>> headComments;
  /// The warnings in the order they came: the first WARNINGS_KEPT (fewer when
  /// their texts pass WARNING_BYTES_KEPT), always the first ones, so that
  /// warnings[k] is the (k+1)-th; warningCount counts them all.
  std::vector<ImportWarning> warnings;
  std::optional<unsigned long long> warningCount;
  std::string errorFile, errorReason; ///< the rejected line, when there is one
  std::uint64_t errorLine = 0;
  bool errorIsReadFailure = false; ///< the file could not be read (not a rejected line)

  /// Notes a failure of file: its rejected line, or a read failure (line 0
  /// when it could not be opened).
  void noteError(const std::string& file, std::uint64_t line, const std::string& reason,
                 bool readFailure) {
    errorFile = file;
    errorLine = line;
    errorReason = reason;
    errorIsReadFailure = readFailure;
  }

  /// Whether the plug-in said what it read record by record.
  bool hasRecords() const { return arcs.has_value(); }

  /// Adds a warning, keeping its value while there is room; counts it always.
  /// Once one is left out, so are all after it (a long one does not let
  /// later short ones in).
  void addWarning(ImportWarning w) {
    const bool keep = keeps(w.text.size());
    warningCount = warningCount.value_or(0) + 1;
    if (!keep)
      return;
    warningBytes += w.text.size();
    warnings.push_back(std::move(w));
  }
  /// The same from its parts, copied only when the warning is kept.
  void addWarning(const char* kind, std::string_view file, std::uint64_t line,
                  std::string_view text) {
    if (keeps(text.size()))
      addWarning(ImportWarning{kind, std::string(file), line, std::string(text)});
    else
      warningCount = warningCount.value_or(0) + 1;
  }

private:
  // Whether the next warning, of textBytes bytes of text, is kept.
  bool keeps(std::size_t textBytes) const {
    return warnings.size() == warningCount.value_or(0) && warnings.size() < WARNINGS_KEPT &&
           warningBytes + textBytes <= WARNING_BYTES_KEPT;
  }

  std::size_t warningBytes = 0;
};

/// The framework's text of an import that stopped at line of path: a read
/// failure with its reason, or a line that could not be parsed.
inline std::string importErrorText(const std::string& path, std::uint64_t line,
                                   const std::string& reason, bool readFailure) {
  // The line number in digits alone, whatever the global locale groups them with.
  std::ostringstream errors;
  errors.imbue(std::locale::classic());
  if (readFailure)
    errors << "An error occurs while reading file : " << path << std::endl
           << " at line " << line << ": " << reason << std::endl;
  else
    errors << "An error occurs while parsing file : " << path << std::endl
           << " at line " << line << std::endl;
  return errors.str();
}

/// The keys, with the value type each is stored with.
namespace keys {
constexpr const char PROBLEM_LINE[] = "dimacs::problem_line";         // bool
constexpr const char DECLARED_NODES[] = "dimacs::declared_nodes";     // long long
constexpr const char DECLARED_ARCS[] = "dimacs::declared_arcs";       // long long
constexpr const char ARCS[] = "dimacs::arcs";                         // unsigned long long
constexpr const char NODE_LINES[] = "dimacs::node_lines";             // unsigned long long
constexpr const char COORDINATE_LINES[] = "dimacs::coordinate_lines"; // unsigned long long
constexpr const char COORDINATE_ARCS[] = "dimacs::coordinate_arcs";   // unsigned long long
constexpr const char COMMENTS[] = "dimacs::comments";                 // unsigned long long
constexpr const char UNKNOWN_LINES[] = "dimacs::unknown_lines";       // unsigned long long
constexpr const char GRAPH_BYTES[] = "dimacs::graph_bytes";           // unsigned long long
constexpr const char COORDINATE_BYTES[] = "dimacs::coordinate_bytes"; // unsigned long long
constexpr const char SIZE_CHANGED[] = "dimacs::size_changed";         // bool
constexpr const char PLACED_NODES[] = "dimacs::placed_nodes";         // std::vector<bool>
constexpr const char THREADS[] = "dimacs::threads";                   // unsigned long long
constexpr const char WARNING_COUNT[] = "dimacs::warnings";            // unsigned long long
constexpr const char WARNING_KINDS[] = "dimacs::warning_kinds";       // std::vector<std::string>
constexpr const char WARNING_FILES[] = "dimacs::warning_files";       // std::vector<std::string>
constexpr const char WARNING_LINES[] = "dimacs::warning_lines"; // std::vector<unsigned long long>
constexpr const char WARNING_TEXTS[] = "dimacs::warning_texts"; // std::vector<std::string>
constexpr const char ERROR_FILE[] = "dimacs::error_file";       // std::string
constexpr const char ERROR_LINE[] = "dimacs::error_line";       // unsigned long long
constexpr const char ERROR_REASON[] = "dimacs::error_reason";   // std::string
constexpr const char ERROR_IS_READ_FAILURE[] = "dimacs::error_read_failure"; // bool
constexpr const char PROBLEM_KIND[] = "dimacs::problem_kind";                // std::string
constexpr const char SOURCE_NODE[] = "dimacs::source";                       // unsigned long long
constexpr const char SINK_NODE[] = "dimacs::sink";                           // unsigned long long
constexpr const char FIRST_SIDE[] = "dimacs::first_side";                    // std::vector<bool>
constexpr const char ROUNDED_COORDINATES[] = "dimacs::rounded_coordinates";  // unsigned long long
constexpr const char HEAD_COMMENTS[] = "dimacs::head_comments"; // std::vector<std::string>
// dimacs::SharedExactCoordinates, when the caller asked for them (ExactCoordinates.h).
constexpr const char EXACT_COORDINATES[] = "dimacs::exact_coordinates";

// std::string: compressionName of each file's source.
constexpr const char GRAPH_COMPRESSION[] = "dimacs::graph_compression";
constexpr const char COORDINATE_COMPRESSION[] = "dimacs::coordinate_compression";
} // namespace keys

namespace detail {
template <class T>
void storeOptional(ovn::DataSet& data, const char* key, const std::optional<T>& v) {
  if (v)
    data.set<T>(key, *v);
  else
    data.remove(key);
}
template <class T>
void loadOptional(const ovn::DataSet& data, const char* key, std::optional<T>& v) {
  T value{};
  if (data.get<T>(key, value))
    v = std::move(value);
  else
    v.reset();
}
} // namespace detail

/// Stores of r what an export of a problem file is given of it: the kind, the
/// terminals and the first side, under the same keys; an empty one removes its key.
inline void storeProblem(ovn::DataSet& data, const ReadRecords& r) {
  detail::storeOptional(data, keys::PROBLEM_KIND, r.problemKind);
  detail::storeOptional(data, keys::SOURCE_NODE, r.sourceNode);
  detail::storeOptional(data, keys::SINK_NODE, r.sinkNode);
  detail::storeOptional(data, keys::FIRST_SIDE, r.firstSide);
}

/// Stores r in data under the keys above; an empty figure removes its key.
inline void storeReport(ovn::DataSet& data, const ReadRecords& r) {
  using detail::storeOptional;
  storeOptional(data, keys::PROBLEM_LINE, r.problemLine);
  storeOptional(data, keys::DECLARED_NODES, r.declaredNodes);
  storeOptional(data, keys::DECLARED_ARCS, r.declaredArcs);
  storeOptional(data, keys::ARCS, r.arcs);
  storeOptional(data, keys::NODE_LINES, r.nodeLines);
  storeOptional(data, keys::COORDINATE_LINES, r.coordinateLines);
  storeOptional(data, keys::COORDINATE_ARCS, r.coordinateArcs);
  storeOptional(data, keys::COMMENTS, r.comments);
  storeOptional(data, keys::UNKNOWN_LINES, r.unknownLines);
  storeOptional(data, keys::GRAPH_BYTES, r.graphBytes);
  storeOptional(data, keys::COORDINATE_BYTES, r.coordinateBytes);
  storeOptional(data, keys::GRAPH_COMPRESSION, r.graphCompression);
  storeOptional(data, keys::COORDINATE_COMPRESSION, r.coordinateCompression);
  storeOptional(data, keys::SIZE_CHANGED, r.sizeChanged);
  storeOptional(data, keys::PLACED_NODES, r.placed);
  storeOptional(data, keys::THREADS, r.threads);
  storeOptional(data, keys::WARNING_COUNT, r.warningCount);
  storeProblem(data, r);
  storeOptional(data, keys::ROUNDED_COORDINATES, r.roundedCoordinates);
  storeOptional(data, keys::HEAD_COMMENTS, r.headComments);
  std::vector<std::string> kinds, files, texts;
  std::vector<unsigned long long> lines;
  for (const ImportWarning& w : r.warnings) {
    kinds.push_back(w.kind);
    files.push_back(w.file);
    lines.push_back(w.line);
    texts.push_back(w.text);
  }
  data.set(keys::WARNING_KINDS, kinds);
  data.set(keys::WARNING_FILES, files);
  data.set(keys::WARNING_LINES, lines);
  data.set(keys::WARNING_TEXTS, texts);
  data.set<std::string>(keys::ERROR_FILE, r.errorFile);
  data.set<unsigned long long>(keys::ERROR_LINE, r.errorLine);
  data.set<std::string>(keys::ERROR_REASON, r.errorReason);
  data.set<bool>(keys::ERROR_IS_READ_FAILURE, r.errorIsReadFailure);
}

/// What storeReport left in data; keys that are absent or of another type
/// leave their figure empty.
inline ReadRecords loadReport(const ovn::DataSet& data) {
  using detail::loadOptional;
  ReadRecords r;
  loadOptional(data, keys::PROBLEM_LINE, r.problemLine);
  loadOptional(data, keys::DECLARED_NODES, r.declaredNodes);
  loadOptional(data, keys::DECLARED_ARCS, r.declaredArcs);
  loadOptional(data, keys::ARCS, r.arcs);
  loadOptional(data, keys::NODE_LINES, r.nodeLines);
  loadOptional(data, keys::COORDINATE_LINES, r.coordinateLines);
  loadOptional(data, keys::COORDINATE_ARCS, r.coordinateArcs);
  loadOptional(data, keys::COMMENTS, r.comments);
  loadOptional(data, keys::UNKNOWN_LINES, r.unknownLines);
  loadOptional(data, keys::GRAPH_BYTES, r.graphBytes);
  loadOptional(data, keys::COORDINATE_BYTES, r.coordinateBytes);
  loadOptional(data, keys::GRAPH_COMPRESSION, r.graphCompression);
  loadOptional(data, keys::COORDINATE_COMPRESSION, r.coordinateCompression);
  loadOptional(data, keys::SIZE_CHANGED, r.sizeChanged);
  loadOptional(data, keys::PLACED_NODES, r.placed);
  loadOptional(data, keys::THREADS, r.threads);
  loadOptional(data, keys::WARNING_COUNT, r.warningCount);
  loadOptional(data, keys::PROBLEM_KIND, r.problemKind);
  loadOptional(data, keys::SOURCE_NODE, r.sourceNode);
  loadOptional(data, keys::SINK_NODE, r.sinkNode);
  loadOptional(data, keys::FIRST_SIDE, r.firstSide);
  loadOptional(data, keys::ROUNDED_COORDINATES, r.roundedCoordinates);
  loadOptional(data, keys::HEAD_COMMENTS, r.headComments);
  std::vector<std::string> kinds, files, texts;
  std::vector<unsigned long long> lines;
  data.get(keys::WARNING_KINDS, kinds);
  data.get(keys::WARNING_FILES, files);
  data.get(keys::WARNING_LINES, lines);
  data.get(keys::WARNING_TEXTS, texts);
  const std::size_t n =
      std::min(std::min(kinds.size(), files.size()), std::min(lines.size(), texts.size()));
  for (std::size_t k = 0; k < n; ++k)
    r.warnings.push_back({std::move(kinds[k]), std::move(files[k]), lines[k], std::move(texts[k])});
  data.get<std::string>(keys::ERROR_FILE, r.errorFile);
  data.get<std::string>(keys::ERROR_REASON, r.errorReason);
  unsigned long long line = 0;
  if (data.get<unsigned long long>(keys::ERROR_LINE, line))
    r.errorLine = line;
  data.get<bool>(keys::ERROR_IS_READ_FAILURE, r.errorIsReadFailure);
  return r;
}

} // namespace dimacs

#endif
