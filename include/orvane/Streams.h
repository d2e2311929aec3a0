#ifndef ORVANE_STREAMS_H
#define ORVANE_STREAMS_H

#include <ostream>

namespace ovn {

/// The framework's error stream (std::cerr unless redirected): consistency reports.
std::ostream& error();
/// The framework's warning stream (std::cerr unless redirected).
std::ostream& warning();

/// Redirect the streams; null restores std::cerr. The caller keeps ownership
/// and must restore before the stream dies.
void setErrorOutput(std::ostream* os);
void setWarningOutput(std::ostream* os);

} // namespace ovn

#endif
