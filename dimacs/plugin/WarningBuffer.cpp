/*
 * Gathers warnings in pending and writes them to standard output together, while handing each one
 * to the current file's report at once. The report given to beginFile is held by pointer and must
 * live until endFile.
 */
#include <dimacs/WarningBuffer.h>

#include <dimacs/WarningText.h>

#include <iostream>

namespace dimacs {

void WarningBuffer::beginFile(ReadRecords& report, const std::string& name) {
  into = &report;
  file = name;
}

void WarningBuffer::endFile() {
  if (!pending.empty())
    flush();
  // Later warnings are still printed, but recorded in no report until the next beginFile.
  into = nullptr;
  file.clear();
}

void WarningBuffer::unknownField(std::string_view token, std::string_view line,
                                 std::uint64_t lineNumber) {
  // pending may hold earlier warnings; start cuts out this one, before its newline is added.
  const std::size_t start = pending.size();
  pending.append("[Warning] ");
  appendUnknownField(pending, token, line);
  if (into != nullptr)
    into->addWarning(WARNING_UNKNOWN_FIELD, file, lineNumber,
                     std::string_view(pending).substr(start));
  pending.push_back('\n');
}

void WarningBuffer::warn(const char* kind, std::uint64_t lineNumber, std::string_view text) {
  const std::size_t start = pending.size();
  pending.append("[Warning] ").append(kind).append(": ").append(text);
  if (into != nullptr)
    into->addWarning(kind, file, lineNumber, std::string_view(pending).substr(start));
  pending.push_back('\n');
}

void WarningBuffer::flush() {
  if (!pending.empty()) {
    std::cout.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    pending.clear();
  }
  std::cout.flush();
}

} // namespace dimacs
