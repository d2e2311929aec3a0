#ifndef ORVANE_IMPORT_EXPORT_H
#define ORVANE_IMPORT_EXPORT_H

#include <string>
#include <utility>
#include <vector>

#include <dimacs/ExactCoordinates.h>
#include <dimacs/ImportReport.h>

#include "Cleaning.h"
#include "Summary.h"

namespace ovn {
class ExportModule;
class Graph;
} // namespace ovn

namespace orvane::host {

class OutputFile;

/// The export plug-in's parameters this host sets.
namespace export_keys {
constexpr const char COORDINATES[] = "file::coordinates";
constexpr const char COORDINATES_NAME[] = "export::coordinates_name";
constexpr const char PLACED[] = "export::placed";
constexpr const char EXACT_COORDINATES[] = "export::exact_coordinates";
constexpr const char ROUNDED_COORDINATES[] = "export::rounded_coordinates";
constexpr const char COMMENTS[] = "export::comments";
constexpr const char COORDINATE_COMMENTS[] = "export::coordinate_comments";
/// Left by the plug-in: the texts of its warnings.
constexpr const char WARNINGS[] = "export::warnings";
} // namespace export_keys

/// One export of the imported graph: where it goes and what is left out.
struct ExportRequest {
  std::string plugin;
  OutputFile* graphOut = nullptr;            ///< open; the .gr is written to its descriptor
  OutputFile* coordinatesOut = nullptr;      ///< open, or null for no coordinate file
  const std::vector<bool>* placed = nullptr; ///< by node id: got a coordinate line
  CleaningRules cleaning;
  /// Boolean parameters of the plug-in set to true (what it may leave out).
  std::vector<std::string> flags;
  /// String parameters of the plug-in, by name.
  std::vector<std::pair<std::string, std::string>> texts;
  /// What the import read of a problem file of another kind: the kind, the
  /// terminals and the first side, passed on as the values of those names.
  const dimacs::ReadRecords* problem = nullptr;
  /// Threads of the compressing sink and the plug-in (its "export::threads").
  unsigned int threads = 1;
  bool progressBar = false;
  /// The coordinates as the import read them, when it kept them.
  dimacs::SharedExactCoordinates exactCoordinates;
  unsigned long long roundedCoordinates = 0; ///< lines the import rounded
  /// The sources' head comments, written before the export's own header.
  std::vector<std::string> comments, coordinateComments;
};

/// What the export said besides its result, for the caller to show as its own
/// messages: the warnings the plug-in reports as values ("export::warnings"),
/// and what it wrote on the framework's streams besides them (all of its
/// warning stream when it reports none), passed on and not counted.
struct ExportMessages {
  std::vector<std::string> warnings;
  std::string passedOn;
};

/// Writes graph through the export plug-in named in request: the graph file
/// through a compressing sink on graphOut's descriptor (as its name says),
/// the coordinate file by the plug-in itself at coordinatesOut's writing
/// path. The outputs are left for the caller to commit or abandon. Fills
/// summary and returns true when everything was written; else false with the
/// reason in error.
bool runExport(ovn::Graph& graph, const ExportRequest& request, ExportSummary& summary,
               ExportMessages& messages, std::string& error);

} // namespace orvane::host

#endif
