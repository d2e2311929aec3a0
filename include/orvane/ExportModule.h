#ifndef ORVANE_EXPORTMODULE_H
#define ORVANE_EXPORTMODULE_H

#include <string>

// The ten category constants before this one, in the framework's order.
#include "ImportModule.h"

namespace ovn {
static const std::string EXPORT_CATEGORY = "Export";
} // namespace ovn

#endif
