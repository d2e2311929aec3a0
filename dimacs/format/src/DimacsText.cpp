/*
 * Builds the comment, problem and node lines of exported DIMACS text as strings, each ending in
 * its own line feed so that callers can write them one after another. The functions keep no state
 * and format the numbers exactly as given.
 */
#include <dimacs/DimacsText.h>

namespace dimacs {

const char GRAPH_COMMENT[] = "c DIMACS shortest-path graph written by the Orvane DIMACS export\n";
const char COORDINATE_COMMENT[] = "c DIMACS coordinates written by the Orvane DIMACS export\n";

std::string problemComment(const ProblemKindInfo& kind) {
  return std::string("c DIMACS ") + kind.description +
         " written by the Orvane DIMACS problems export\n";
}

std::string shortestPathProblemLine(std::uint64_t nodes, std::uint64_t arcs) {
  return "p sp " + std::to_string(nodes) + ' ' + std::to_string(arcs) + '\n';
}

std::string coordinateProblemLine(std::uint64_t nodes) {
  return "p aux sp co " + std::to_string(nodes) + '\n';
}

std::string problemLine(const ProblemKindInfo& kind, std::uint64_t nodes, std::uint64_t arcs) {
  return std::string("p ") + kind.word + ' ' + std::to_string(nodes) + ' ' + std::to_string(arcs) +
         '\n';
}

// Id 7 gives "n 7 s" for the source and "n 7 t" for the sink.
std::string terminalLine(std::uint64_t id, bool source) {
  return "n " + std::to_string(id) + (source ? " s\n" : " t\n");
}

std::string sideLine(std::uint64_t id) {
  return "n " + std::to_string(id) + '\n';
}

} // namespace dimacs
