#ifndef DIMACS_THREADSPARAMETER_H
#define DIMACS_THREADSPARAMETER_H

// The thread count a caller gives the imports and exports of this project,
// as a parameter of the plug-in's data set. Absent or 0, the plug-in falls
// back on ORVANE_THREADS, else on every processor it may use
// (dimacs::chooseThreads).

#include <orvane/DataSet.h>

namespace dimacs {

namespace keys {
constexpr const char IMPORT_THREADS[] = "file::threads";   // unsigned int
constexpr const char EXPORT_THREADS[] = "export::threads"; // unsigned int
} // namespace keys

/// The parameter's help, as the plug-ins declare it.
constexpr const char IMPORT_THREADS_HELP[] =
    "Threads to read on; 0: ORVANE_THREADS, else every processor it may use (never more "
    "than those).";
constexpr const char EXPORT_THREADS_HELP[] =
    "Threads to write on; 0: ORVANE_THREADS, else every processor it may use (never more "
    "than those).";

/// The count under key in data, to hand to dimacs::chooseThreads: 0 when data
/// is null or the key is absent or holds no unsigned int.
inline unsigned threadsParameter(const ovn::DataSet* data, const char* key) {
  unsigned int threads = 0;
  if (data != nullptr && !data->get<unsigned int>(key, threads))
    threads = 0;
  return threads;
}

/// An import's and an export's own count.
inline unsigned importThreads(const ovn::DataSet* data) {
  return threadsParameter(data, keys::IMPORT_THREADS);
}
inline unsigned exportThreads(const ovn::DataSet* data) {
  return threadsParameter(data, keys::EXPORT_THREADS);
}

} // namespace dimacs

#endif
