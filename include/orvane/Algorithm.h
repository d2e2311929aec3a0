#ifndef ORVANE_ALGORITHM_H
#define ORVANE_ALGORITHM_H

#include <string>

namespace ovn {
// Internal linkage: every library including this header holds its own copy.
static const std::string ALGORITHM_CATEGORY = "Algorithm";
} // namespace ovn

#endif
