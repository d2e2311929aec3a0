// What every program prints under its name and version for --version: the
// copyright, the licence and where to report bugs.
#ifndef ORVANE_TOOLS_VERSIONNOTICE_H
#define ORVANE_TOOLS_VERSIONNOTICE_H

namespace orvane::host {

inline constexpr char VERSION_NOTICE[] = "Copyright (c) 2026 The Orvane DIMACS import authors\n"
                                         "License MIT: <https://opensource.org/licenses/MIT>\n"
                                         "Report bugs to: <bugs@orvane-dimacs.org>\n";

} // namespace orvane::host

#endif
