/*
 * Builds the warning text by appending to the caller's string, keeping what it holds.
 */
#include "dimacs/WarningText.h"

namespace dimacs {

void appendUnknownField(std::string& text, std::string_view token, std::string_view line) {
  text.append("unknown field ").append(token).append("in line :\n").append(line);
}

} // namespace dimacs
