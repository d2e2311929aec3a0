#pragma once

// The text the DIMACS exports write: the first comment lines, the problem
// lines and the record lines. The plug-ins and the array writer both write
// through these, so that their files stay byte for byte the same.

#include <cstdint>
#include <string>

#include <dimacs/NumberText.h>
#include <dimacs/ProblemKinds.h>

namespace dimacs {

/// The first line of a shortest-path graph file, after the source's comments.
extern const char GRAPH_COMMENT[];
/// The first line of a coordinate file, after the source's comments.
extern const char COORDINATE_COMMENT[];

/// The first line of a problem file of kind, after the source's comments.
std::string problemComment(const ProblemKindInfo& kind);

/// "p sp NODES ARCS\n".
std::string shortestPathProblemLine(std::uint64_t nodes, std::uint64_t arcs);
/// "p aux sp co NODES\n".
std::string coordinateProblemLine(std::uint64_t nodes);
/// "p WORD NODES ARCS\n".
std::string problemLine(const ProblemKindInfo& kind, std::uint64_t nodes, std::uint64_t arcs);
/// "n ID s\n" (source) or "n ID t\n" (sink); id is the DIMACS id.
std::string terminalLine(std::uint64_t id, bool source);
/// "n ID\n": a node of an assignment problem's first side.
std::string sideLine(std::uint64_t id);

// Record lines, written in place: start(p, 'a', u) then field(p, ...) per
// value, then end(p). "a U V W", "v ID X Y", "n ID VALUE".

/// "LETTER ID".
inline char* recordStart(char* p, char letter, std::uint32_t id) {
  *p++ = letter;
  *p++ = ' ';
  return writeUnsigned(p, id);
}
/// " ID".
inline char* idField(char* p, std::uint32_t id) {
  *p++ = ' ';
  return writeUnsigned(p, id);
}
/// " VALUE".
inline char* realField(char* p, double v) {
  *p++ = ' ';
  return writeReal(p, v);
}
/// " VALUE" of a stored single-precision coordinate.
inline char* coordinateField(char* p, float v) {
  *p++ = ' ';
  return writeCoordinate(p, v);
}
inline char* recordEnd(char* p) {
  *p++ = '\n';
  return p;
}

} // namespace dimacs
