#ifndef DIMACS_QUERYFILE_H
#define DIMACS_QUERYFILE_H

// A whole query file read for a graph of a given node count: the records of
// QueryGrammar.h from any ByteSource (a file, a pipe, compressed or not), and
// the first fault as FILE:LINE: reason.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dimacs/ByteSource.h"
#include "dimacs/QueryGrammar.h"

namespace dimacs {

/// The queries of one file, with 0-based node indices.
struct QueryFile {
  QueryKind kind = QueryKind::NONE;
  bool zeroBased = false;             ///< the file numbers nodes from 0 (ss-zero, p2p-zero)
  std::uint64_t declared = 0;         ///< the count of the problem line
  std::uint64_t problemLine = 0;      ///< its 1-based line number
  std::vector<std::uint32_t> sources; ///< single-source
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs; ///< point-to-point

  std::uint64_t count() const {
    return kind == QueryKind::POINT_TO_POINT ? pairs.size() : sources.size();
  }
  /// A node index as the file writes it (0-based or 1-based).
  std::uint64_t idOf(std::uint32_t index) const {
    return std::uint64_t(index) + (zeroBased ? 0 : 1);
  }
};

/// Reads the queries of source for a graph of nodes nodes into out. False with
/// "NAME:LINE: reason" (or "NAME: reason" where no line is concerned) in error
/// for a line the grammar rejects, a file without a problem line, fewer
/// records than declared, and a source that cannot be read.
bool readQueries(ByteSource& source, std::uint32_t nodes, QueryFile& out, std::string& error);

/// readQueries on the file at path ("-": standard input).
bool readQueryFile(const std::string& path, std::uint32_t nodes, QueryFile& out,
                   std::string& error);

/// Whether the first problem line of head names a query file ("p aux sp
/// ss|ss-zero|p2p|p2p-zero ..."), and which kind, for a host that looks at a
/// file before choosing what to do with it.
QueryKind sniffQueryKind(std::string_view head);

} // namespace dimacs

#endif
