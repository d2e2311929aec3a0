#ifndef IMPORTDIMACS_IMPORTDIMACS_H
#define IMPORTDIMACS_IMPORTDIMACS_H

// The DIMACS shortest-path import. The plug-in library registers its factory
// when it is loaded; this header is for the tests that drive the class directly.

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/PluginHeaders.h>

#include <orvane/DoubleProperty.h>
#include <orvane/LayoutProperty.h>
#include <orvane/StringProperty.h>

/// Reads a DIMACS graph file (.gr) and an optional coordinate file (.co) into
/// the context's graph: one node per DIMACS node, one edge per arc, weights in
/// "weights", labels in "viewLabel", positions in "viewLayout".
class ImportDIMACS : public ovn::ImportModule {
public:
  /// context is null or an AlgorithmContext; nothing of it is kept but its three pointers.
  explicit ImportDIMACS(const ovn::PluginContext* context);
  ~ImportDIMACS() override;

  std::string name() const override { return "DIMACS (.gr .co)"; }
  std::string group() const override { return "File"; }
  std::string author() const override { return "The Orvane DIMACS import authors"; }
  std::string date() const override { return "07/12/2010"; }
  std::string info() const override { return "Import DIMACS"; }
  std::string release() const override { return "1.1"; }
  std::string orvaneRelease() const override { return "4.8"; }

  /// Reads "file::filename", then "file::coordinates" if named. On the first
  /// rejected line, or a file that cannot be read, the reason goes to
  /// pluginProgress and the result is false; what was read before stays.
  /// A count that cannot be allocated throws std::bad_alloc or std::length_error.
  bool importGraph() override;

  /// One line without its line feed: from the graph file (coord false) or the
  /// coordinate file (coord true). True when accepted (also when only warned
  /// about), false when the line is an error; a rejected line changes nothing.
  /// Needs the properties (see obtainProperties).
  bool treatLine(std::string str, bool coord);

  /// Fetches or creates "viewLabel", "weights" and "viewLayout" in graph.
  /// False, with the reason in errorText and nothing created, when one of them
  /// exists with another value type. importGraph calls it first.
  bool obtainProperties(std::string& errorText);

private:
  // The body of treatLine; line stays valid for the call only.
  bool handleLine(std::string_view line, bool coord);
  // The arc and coordinate lines of the usual shape ("a 1 2 5", "v 1 -7 4"),
  // handled in one pass; true when done, false to take the general road,
  // which gives every line the same outcome.
  bool fastRecord(std::string_view line);
  // The same for the line starting at p within a read block, whose line feed
  // must come before end: the position after that line feed when done, null
  // to cut the line and take the general road.
  const char* fastLine(const char* p, const char* end);
  const char* fastRecord(const char* p, const char* end, bool toLineFeed);
  bool handleProblemLine(std::string_view kind, std::string_view nodeCount,
                         std::string_view arcCount);
  // The node of a 1-based DIMACS id token; false when the id has no entry in nodes.
  bool resolve(std::string_view idToken, ovn::node& n) const;
  void warnUnknown(std::string_view token, std::string_view line) const;
  // Feeds every line of one file to handleLine; false after reporting the reason.
  bool readFile(const std::string& path, bool coord, std::uint64_t& bytesDone,
                std::uint64_t bytesTotal);

  std::vector<ovn::node> nodes; // entry k-1: the node of DIMACS id k
  ovn::DoubleProperty* weights;
  ovn::StringProperty* labels;
  ovn::LayoutProperty* layout;
  // Most edges the problem line may reserve: what the graph file's size can hold.
  unsigned int edgeReserveLimit;
};

#endif
