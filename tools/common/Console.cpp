#include "Console.h"

#include <unistd.h>

#include <cerrno>

namespace orvane::host {

int writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return n < 0 ? errno : EIO;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

std::string escapeForTerminal(const std::string& text) {
  static const char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\n' && c != '\t') || b == 0x7f) {
      out += "\\x";
      out += HEX[b >> 4];
      out += HEX[b & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

ConsoleStream::ConsoleStream(int fd) : descriptor(fd), terminal(::isatty(fd) == 1) {}

bool ConsoleStream::write(const std::string& raw) {
  if (errorNumber != 0)
    return false;
  const std::string text = terminal ? escapeForTerminal(raw) : raw;
  errorNumber = writeAll(descriptor, text.data(), text.size());
  return errorNumber == 0;
}

void ConsoleStream::setFailed(int number) {
  if (errorNumber == 0)
    errorNumber = number != 0 ? number : EIO;
}

ConsoleStream& standardOutput() {
  static ConsoleStream stream(1);
  return stream;
}

ConsoleStream& standardError() {
  static ConsoleStream stream(2);
  return stream;
}

void message(const std::string& text) {
  std::string lines;
  std::size_t start = 0;
  do {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines += "orvane-import: ";
    lines.append(text, start, end - start);
    lines += '\n';
    start = end + 1;
  } while (start < text.size());
  standardError().write(lines);
}

} // namespace orvane::host
