#ifndef EXPORTCOMMON_EXPORTPARAMETERS_H
#define EXPORTCOMMON_EXPORTPARAMETERS_H

// The parameters the exports declare alike, declared and read in one place:
// the thread count and the carried comments of every export, and those of the
// exports to other tools' formats. A plug-in lists its parameters in
// declaration order, so each function declares its own in a fixed order.

#include <string>
#include <vector>

#include <orvane/DataSet.h>
#include <orvane/WithParameter.h>

#include <dimacs/Threads.h>
#include <dimacs/ThreadsParameter.h>

#include "ArcView.h"
#include "CommentLines.h"

namespace exportcommon {

/// "export::threads", as every export declares it.
inline void declareThreads(ovn::WithParameter& plugin) {
  plugin.addInParameter<unsigned int>(dimacs::keys::EXPORT_THREADS, dimacs::EXPORT_THREADS_HELP,
                                      "0", false);
}

/// The threads an export writes on: its "export::threads", else the fallbacks
/// of dimacs::chooseThreads.
inline unsigned chosenThreads(const ovn::DataSet* dataSet) {
  return dimacs::chooseThreads(dimacs::exportThreads(dataSet));
}

/// "export::comments": the source's comment lines, written before the own
/// header of file ("file", "graph file").
inline void declareComments(ovn::WithParameter& plugin, const std::string& file) {
  plugin.addInParameter<std::vector<std::string>>(
      COMMENTS_PARAMETER,
      "Comment lines to write before the " + file + "'s own header (the source's).", "", false);
}

/// What an export to another tool's format takes beside the thread count.
struct FormatParameters {
  /// Of "export::value": the arc value as the format writes it ("The arc
  /// value written as the entry"); null when the format writes none.
  const char* valueAs;
  /// "export::undirected": how a directed graph becomes undirected.
  bool undirected;
  /// Of "export::drop_values": what the format cannot hold ("METIS cannot hold").
  const char* dropped;
  /// "export::drop_self_loops" and "export::parallel_arcs".
  bool arcRules;
  /// "export::source_file", named in the comment line.
  bool sourceFile;
};

/// Declares what takes, the thread count among them, in the one order all
/// the format exports list them.
inline void declareFormatParameters(ovn::WithParameter& plugin, const FormatParameters& takes) {
  if (takes.valueAs != nullptr)
    plugin.addInParameter<std::string>(keys::VALUE,
                                       std::string(takes.valueAs) +
                                           ": for a min-cost flow file lowerBound, capacity or "
                                           "cost; else the kind's one.",
                                       "", false);
  if (takes.undirected)
    plugin.addInParameter<std::string>(keys::UNDIRECTED,
                                       "How a directed graph that is not symmetric becomes "
                                       "undirected: an edge wherever an arc goes either way, "
                                       "weighing the smaller, the larger or either (the earlier "
                                       "arc's) weight of its two arcs; when empty it is refused.",
                                       "", false);
  plugin.addInParameter<bool>(keys::DROP_VALUES,
                              std::string("Leave out the values ") + takes.dropped +
                                  " instead of failing.",
                              "false", false);
  plugin.addInParameter<bool>(keys::DROP_LABELS, "Leave out the node labels instead of failing.",
                              "false", false);
  if (takes.arcRules) {
    plugin.addInParameter<bool>(keys::DROP_SELF_LOOPS, "Leave out the self-loops.", "false", false);
    plugin.addInParameter<std::string>(keys::PARALLEL_ARCS,
                                       "Of each set of arcs with the same ends keep one: first, "
                                       "last or least (weight); when empty they are refused.",
                                       "", false);
  }
  declareThreads(plugin);
  if (takes.sourceFile)
    plugin.addInParameter<std::string>(keys::SOURCE_FILE,
                                       "The file read, named in the comment line.", "", false);
}

} // namespace exportcommon

#endif
