#ifndef DIMACS_WARNINGBUFFER_H
#define DIMACS_WARNINGBUFFER_H

// The warnings of both imports, worded once: each is recorded in the run's
// report during a file and kept until the next flush writes it to std::cout,
// so that a block's warnings reach the stream in one piece and in file order.
// Used from one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>

#include <dimacs/ImportReport.h>

namespace dimacs {

class WarningBuffer {
public:
  /// Starts a file: warnings are recorded in report with file as their file
  /// (the name messages give it). report must outlive the file.
  void beginFile(ReadRecords& report, const std::string& file);
  /// Ends it: pending warnings are written, nothing more is recorded.
  void endFile();
  /// The report of the file being read; null between files.
  ReadRecords* report() const { return into; }

  /// A line whose kind the grammar does not know, lineNumber 1-based in the
  /// file. The token runs into "in line :", as the framework's own text does.
  void unknownField(std::string_view token, std::string_view line, std::uint64_t lineNumber);
  /// Any other warning: kind one of the report's warning kinds, text its words.
  void warn(const char* kind, std::uint64_t lineNumber, std::string_view text);
  /// Writes the warnings since the last call to std::cout, in one piece, and flushes it.
  void flush();

private:
  ReadRecords* into = nullptr; // during a file only
  std::string file;
  std::string pending; // warning text not written yet
};

} // namespace dimacs

#endif
