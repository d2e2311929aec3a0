#include <dimacs/WarningBuffer.h>

#include <iostream>

namespace dimacs {

void WarningBuffer::beginFile(ReadRecords& report, const std::string& name) {
  into = &report;
  file = name;
}

void WarningBuffer::endFile() {
  if (!pending.empty())
    flush();
  into = nullptr;
  file.clear();
}

void WarningBuffer::unknownField(std::string_view token, std::string_view line,
                                 std::uint64_t lineNumber) {
  static constexpr std::string_view HEAD = "[Warning] unknown field ";
  static constexpr std::string_view MIDDLE = "in line :\n";
  const std::size_t start = pending.size();
  pending.append(HEAD).append(token).append(MIDDLE).append(line);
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
