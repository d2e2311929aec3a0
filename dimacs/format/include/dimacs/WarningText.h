#ifndef DIMACS_WARNINGTEXT_H
#define DIMACS_WARNINGTEXT_H

// The words of the warning about a line of an unknown kind, for every reader
// that reports one (the imports' warnings, the Python module's list), so that
// they cannot drift apart.

#include <string>
#include <string_view>

namespace dimacs {

/// Appends "unknown field TOKENin line :\nLINE" to text: the token runs into
/// "in line :" with no blank, as the framework's own import words it, and
/// the line follows as it was read. Without the "[Warning] " a stream gives it.
void appendUnknownField(std::string& text, std::string_view token, std::string_view line);

} // namespace dimacs

#endif
