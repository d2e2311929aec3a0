#ifndef ORVANE_IMPORT_RUN_H
#define ORVANE_IMPORT_RUN_H

// One run of orvane-import once its command line is read (main.cpp): the
// checks, the import and the outputs, each a step of Run.cpp.

#include <string>

#include "Cleaning.h"
#include "NetworkRender.h"

namespace orvane::host {

enum ExitStatus { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

/// The import run by default, and the one of the other problem kinds, chosen
/// by a file's problem line.
constexpr char DEFAULT_PLUGIN[] = "DIMACS (.gr .co)";
constexpr char PROBLEMS_PLUGIN[] = "DIMACS problems (.max .min .asn .col)";

/// What the command line asks for.
struct Options {
  // As given on the command line.
  std::string graphPath;
  std::string coordinatesPath;
  std::string plugin = DEFAULT_PLUGIN;
  std::string pluginDir;
  bool listPlugins = false;
  std::string jsonPath;
  std::string dumpPath;
  std::string renderPath;
  std::string sizeText;
  std::string exportPath;
  std::string exportCoordinatesPath;
  std::string exportPlugin = DEFAULT_PLUGIN;
  bool dropSelfLoops = false;
  std::string parallelArcsText;
  bool dropLabels = false;
  bool dropZ = false;
  std::string exportValue;
  std::string undirectedText;
  bool dropValues = false;
  bool dropComments = false;
  bool zeroBased = false;
  std::string exportKindText, weightFromText, sourceText, sinkText;
  bool check = false;
  bool strict = false;
  std::string threadsText;
  // The query options, handed to Queries.cpp.
  std::string queriesPath, answersPath, timingsPath, makeQueriesPath, countText, seedText;
  std::string compareAnswersPath;
  bool quiet = false;
  bool help = false;
  bool version = false;
  // Made of them.
  orvane::render::Size renderSize;
  ParallelArcs parallelArcs = ParallelArcs::KEEP_ALL;
  unsigned int threads = 1;       // what dimacs::chooseThreads gave
  bool pluginGiven = false;       // else the file's problem line chooses
  bool exportPluginGiven = false; // else the import's name does
};

/// Says reason and the usage line on standard error; EXIT_USAGE.
int usageError(const std::string& reason);
/// Says reason on standard error; EXIT_FAILED.
int failure(const std::string& reason);

/// Runs what options ask for (their values checked, the thread count
/// chosen); the exit status. -q (options.quiet) also silences the hints.
int run(Options& options);

} // namespace orvane::host

#endif
