#ifndef ORVANE_EXPORTMODULE_H
#define ORVANE_EXPORTMODULE_H

#include <string>

namespace ovn {
static const std::string EXPORT_CATEGORY = "Export";
} // namespace ovn

#endif
