#ifndef ORVANE_IMPORT_SUMMARY_H
#define ORVANE_IMPORT_SUMMARY_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Check.h"

namespace ovn {
class Graph;
}

namespace orvane::host {

/// One input file as the host saw it before the import.
struct InputFile {
  std::string path;
  std::uint64_t bytes = 0; ///< 0 when the file could not be examined
  /// As the plug-in read it: "none", "gzip", "zstd", "xz", "bzip2"; empty
  /// when it does not say.
  std::string compression;
  std::optional<std::uint64_t> decompressedBytes; ///< the bytes of text read

  /// The bytes of text: decompressed when known, else the file's.
  std::uint64_t textBytes() const { return decompressedBytes.value_or(bytes); }
};

/// What the figures of an imported graph are.
struct GraphFigures {
  unsigned int nodes = 0;
  unsigned int edges = 0;
  unsigned int labelledNodes = 0; ///< nodes whose label differs from the default
  unsigned int placedNodes = 0;   ///< nodes with a coordinate line (see computeFigures)
  bool hasEdges = false;          ///< the weight figures below are meaningful
  double weightMin = 0, weightMax = 0, weightSum = 0;
  bool hasNodes = false; ///< the bounding box below is meaningful
  double boxMin[3] = {0, 0, 0};
  double boxMax[3] = {0, 0, 0};
};

/// One pass over the nodes and one over the edges of graph, on up to threads
/// threads for a root graph (the figures are the same for any number).
/// Weights are the edges' "weights" values (a NaN weight is left out of min
/// and max, not of the sum, which adds blocks of 2^20 edges in order). The box
/// spans the "viewLayout" positions of the nodes marked in placed (entry k for
/// node k); a NaN coordinate is left out of its axis, so the box does not
/// depend on the order of the nodes.
GraphFigures computeFigures(const ovn::Graph& graph, const std::vector<bool>& placed,
                            unsigned int threads = 1);

/// A picture written of the graph.
struct Picture {
  std::string path;
  unsigned int width = 0, height = 0;
};

/// One file an export wrote.
struct ExportedFile {
  std::string path;                   ///< as given ("-" for standard output)
  std::string compression;            ///< "none", "gzip", "zstd", "xz" or "bzip2"
  std::optional<std::uint64_t> bytes; ///< as written; empty for a device or a FIFO
};

/// What the export wrote, and the arcs it left out.
struct ExportSummary {
  std::string plugin;
  ExportedFile graphFile;
  std::optional<ExportedFile> coordinatesFile;
  bool cleaned = false; ///< the dropped counts were asked for
  std::uint64_t droppedSelfLoops = 0;
  std::uint64_t droppedParallelArcs = 0;
};

/// Everything a run reports.
struct RunReport {
  std::string plugin;
  InputFile graphFile;
  std::optional<InputFile> coordinatesFile;
  bool ok = false;
  std::string error; ///< the plug-in's error text when !ok
  /// The warnings the plug-ins report as values (the import's, the
  /// export's), and the host's own of the export.
  std::uint64_t warnings = 0;
  double seconds = 0;
  std::uint64_t peakMemoryBytes = 0;
  GraphFigures figures;
  std::optional<Picture> picture;
  std::optional<ExportSummary> exported; ///< empty when no export was written
  dimacs::ReadRecords read;              ///< what the plug-in said it read
  /// The values of a problem file other than shortest path (see KindFigures);
  /// the summary then shows them in place of the weights and the layout box.
  std::optional<KindFigures> kind;
  bool checkAsked = false;          ///< --check was given
  std::optional<CheckReport> check; ///< empty when not asked or when it could not run
  double checkSeconds = 0;          ///< the time of the check, apart from seconds
  /// What looks wrong with the input files (cut short, changed while read, no
  /// problem line): each also a warning line on standard error.
  std::vector<std::string> fileWarnings;
  /// The threads the import ran on: as the plug-in says, else as many as the
  /// host chose for it.
  unsigned int threads = 0;

  /// Every warning the console showed: the plug-in's, the streams' and the
  /// file warnings. The summary, the JSON report and --strict give this one.
  std::uint64_t warningCount() const { return warnings + fileWarnings.size(); }

  std::uint64_t bytes() const;
  /// The bytes of text read of both files (see InputFile::textBytes).
  std::uint64_t textBytes() const;
  /// Megabytes (10^6 bytes) of text per second; 0 when no time was measured.
  double megabytesPerSecond() const;
};

/// Why --strict fails the run, in one line; empty when it passes. Any warning
/// fails it, and so do a failed check (its problems named) and a check that
/// was asked for and could not run.
std::optional<std::string> strictFailure(const RunReport& report);

/// The human-readable summary, one figure a line.
void writeSummary(const RunReport& report, std::ostream& out);
/// The report as one JSON object. Non-finite numbers, which JSON lacks, are
/// the strings "NaN", "Infinity" and "-Infinity"; texts go through jsonText.
nlohmann::json reportJson(const RunReport& report);

/// A number as the JSON report writes it (see reportJson).
nlohmann::json jsonNumber(double v);
/// A text as the JSON report writes it: valid UTF-8 as it is; otherwise every
/// byte that is not part of a valid UTF-8 sequence, and every '%', as %HH
/// (upper-case hex), which unescapeText reverses. escaped says which.
std::string jsonText(const std::string& text, bool* escaped = nullptr);
/// The bytes a text escaped by jsonText stands for.
std::string unescapeText(const std::string& text);

/// Highest resident set size of this process so far, in bytes.
std::uint64_t peakMemoryBytes();

} // namespace orvane::host

#endif
