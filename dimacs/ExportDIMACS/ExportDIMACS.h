#ifndef EXPORTDIMACS_EXPORTDIMACS_H
#define EXPORTDIMACS_EXPORTDIMACS_H

// The DIMACS shortest-path export. The plug-in library registers its factory
// when it is loaded; this header is for the tests that drive the class directly.

#include <iosfwd>
#include <string>

#include <orvane/PluginHeaders.h>

#include <orvane/Release.h>

#include <dimacs/ImportReport.h>

/// Writes the context's graph as a DIMACS graph file (.gr) to the stream it is
/// given, and its positions as a coordinate file (.co) when
/// "file::coordinates" names one: "weights" gives the arc and node weights,
/// "viewLabel" the node labels, "viewLayout" the positions. Whatever the graph
/// holds that a DIMACS file cannot say (a label with a blank, a z) fails the
/// export, naming the first node concerned, unless a parameter drops it.
class ExportDIMACS : public ovn::ExportModule {
public:
  /// context is null or an AlgorithmContext; nothing of it is kept but its three pointers.
  explicit ExportDIMACS(const ovn::PluginContext* context);

  std::string name() const override { return "DIMACS (.gr .co)"; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Orvane DIMACS export authors"; }
  std::string date() const override { return "25/12/2025"; }
  std::string info() const override { return "Export DIMACS"; }
  /// Released with the import of the same format.
  std::string release() const override { return dimacs::PLUGIN_RELEASE; }
  std::string orvaneRelease() const override { return ORVANE_MM_RELEASE; }
  std::string fileExtension() const override { return "gr"; }

  /// Writes the graph file to os and the coordinate file if asked; false, with
  /// the reason given to pluginProgress (and nothing claimed written), when the
  /// graph holds what the files cannot say, a parameter is wrong, the stream
  /// fails or the coordinate file cannot be written. On success the data set
  /// gets "export::dropped_labels" and "export::dropped_z" (unsigned: nodes
  /// written without their label or z) and "export::placed_count" (unsigned:
  /// coordinate lines written). After any run it gets "export::warnings"
  /// (std::vector<std::string>): the texts of the warnings also written on
  /// ovn::warning(), there after "Warning: ".
  bool exportGraph(std::ostream& os) override;

private:
  struct Run;
};

#endif
