#ifndef DIMACS_IMPORTWRITER_H
#define DIMACS_IMPORTWRITER_H

// What the line writers of both imports have in common: the warnings of the
// file being read, recorded in the run's report and written to std::cout in
// file order. Each import's writer adds what its records put into the graph.
// The one-thread road calls a writer from its sink, the chunk road from its
// ordered step: either way in file order, on one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

#include <dimacs/ImportReport.h>
#include <dimacs/WarningBuffer.h>

namespace dimacs {

class ImportWriter {
public:
  /// Starts a file: warnings are recorded in report with file as their file
  /// (the name messages give it).
  void beginFile(ReadRecords& report, const std::string& file) { warnings.beginFile(report, file); }
  /// Ends it: pending warnings are written, nothing more is recorded.
  void endFile() { warnings.endFile(); }
  /// The report of the file being read; null between files.
  ReadRecords* report() const { return warnings.report(); }

  /// A line whose kind the grammar does not know, lineNumber 1-based in the
  /// file; written to std::cout by the next flushWarnings (or endFile).
  void unknownField(std::string_view token, std::string_view line, std::uint64_t lineNumber) {
    warnings.unknownField(token, line, lineNumber);
  }
  /// Any other warning: kind one of the report's warning kinds, text its words.
  void warn(const char* kind, std::uint64_t lineNumber, std::string_view text) {
    warnings.warn(kind, lineNumber, text);
  }
  /// Writes the warnings since the last call to std::cout, in one piece, and flushes it.
  void flushWarnings() { warnings.flush(); }

private:
  WarningBuffer warnings;
};

/// Ends a writer's file however its reading ends; Writer's beginFile takes args.
template <class Writer> class WriterFile {
public:
  template <class... Args> explicit WriterFile(Writer& w, Args&&... args) : writer(w) {
    writer.beginFile(std::forward<Args>(args)...);
  }
  ~WriterFile() { writer.endFile(); }
  WriterFile(const WriterFile&) = delete;
  WriterFile& operator=(const WriterFile&) = delete;

private:
  Writer& writer;
};

} // namespace dimacs

#endif
