/*
 * Converts property values to and from text and a binary form. Text goes through the classic
 * locale and binary through 32-bit little-endian words, so neither depends on the user's settings
 * or the machine's byte order. The read functions return false on bad or short input.
 */
#include "orvane/PropertyTypes.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>

namespace ovn {

namespace {

// Fixed-width little-endian byte forms, the same on every machine.
void writeUint32(std::ostream& oss, std::uint32_t v) {
  char bytes[4];
  for (int k = 0; k < 4; ++k)
    bytes[k] = static_cast<char>((v >> (8 * k)) & 0xffu);
  oss.write(bytes, 4);
}

bool readUint32(std::istream& iss, std::uint32_t& v) {
  // Unsigned, so that a byte of 0x80 or more is not sign-extended when widened. The bytes 2C 01 00
  // 00 give 300.
  unsigned char bytes[4];
  if (!iss.read(reinterpret_cast<char*>(bytes), 4))
    return false;
  v = 0;
  for (int k = 0; k < 4; ++k)
    v |= static_cast<std::uint32_t>(bytes[k]) << (8 * k);
  return true;
}

void writeFloatBits(std::ostream& oss, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  writeUint32(oss, bits);
}

bool readFloatBits(std::istream& iss, float& f) {
  std::uint32_t bits;
  if (!readUint32(iss, bits))
    return false;
  std::memcpy(&f, &bits, sizeof f);
  return true;
}

// Shortest text that reads back to the same double, in the C locale.
std::string doubleText(double v) {
  std::ostringstream oss;
  oss.imbue(std::locale::classic());
  oss.precision(std::numeric_limits<double>::max_digits10);
  oss << v;
  // Prefer the shorter form when it round-trips (0.1 rather than 0.10000000000000001).
  for (int digits = 1; digits < std::numeric_limits<double>::max_digits10; ++digits) {
    std::ostringstream shorter;
    shorter.imbue(std::locale::classic());
    shorter.precision(digits);
    shorter << v;
    std::istringstream back(shorter.str());
    back.imbue(std::locale::classic());
    double r = 0;
    if (back >> r && r == v)
      return shorter.str();
  }
  return oss.str();
}

// Reads one double from the whole of s (surrounding blanks allowed), C locale.
bool parseDouble(const std::string& s, double& v) {
  std::istringstream iss(s);
  iss.imbue(std::locale::classic());
  double r;
  if (!(iss >> r))
    return false;
  iss >> std::ws;
  // Only the end of input is asked about, because skipping blanks at the end may itself set the
  // fail bit. "1.5 x" is refused here, and v keeps its value.
  if (!iss.eof())
    return false;
  v = r;
  return true;
}

} // namespace

std::string StringType::toString(const RealType& v) {
  return v;
}

bool StringType::fromString(RealType& v, const std::string& s) {
  v = s;
  return true;
}

void StringType::writeb(std::ostream& oss, const RealType& v) {
  writeUint32(oss, static_cast<std::uint32_t>(v.size()));
  oss.write(v.data(), static_cast<std::streamsize>(v.size()));
}

bool StringType::readb(std::istream& iss, RealType& v) {
  std::uint32_t size;
  if (!readUint32(iss, size))
    return false;
  // Read in bounded pieces: a corrupt length must not allocate gigabytes up front.
  v.clear();
  char buffer[4096];
  std::uint32_t left = size;
  // A length of 5000 is read as 4096 and then 904 bytes. When the stream ends early, v holds the
  // pieces read so far, so use it only after a true result.
  while (left > 0) {
    const std::uint32_t piece =
        left < sizeof buffer ? left : static_cast<std::uint32_t>(sizeof buffer);
    if (!iss.read(buffer, piece))
      return false;
    v.append(buffer, piece);
    left -= piece;
  }
  return true;
}

std::string DoubleType::toString(const RealType& v) {
  return doubleText(v);
}

bool DoubleType::fromString(RealType& v, const std::string& s) {
  return parseDouble(s, v);
}

void DoubleType::writeb(std::ostream& oss, const RealType& v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // The low word goes first, which makes the whole eight bytes little-endian; readb relies on this
  // order.
  writeUint32(oss, static_cast<std::uint32_t>(bits & 0xffffffffu));
  writeUint32(oss, static_cast<std::uint32_t>(bits >> 32));
}

bool DoubleType::readb(std::istream& iss, RealType& v) {
  std::uint32_t low, high;
  if (!readUint32(iss, low) || !readUint32(iss, high))
    return false;
  const std::uint64_t bits = (static_cast<std::uint64_t>(high) << 32) | low;
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

// Each float is widened to double, so 0.1f prints as 0.10000000149011612. Narrowing it again in
// fromString gives back the same float.
std::string PointType::toString(const RealType& v) {
  return "(" + doubleText(v[0]) + "," + doubleText(v[1]) + "," + doubleText(v[2]) + ")";
}

bool PointType::fromString(RealType& v, const std::string& s) {
  // "(x,y,z)" or "(x,y)", blanks allowed around the numbers.
  std::string::size_type open = s.find_first_not_of(" \t");
  if (open == std::string::npos || s[open] != '(')
    return false;
  std::string::size_type close = s.find_last_not_of(" \t");
  if (s[close] != ')')
    return false;
  // Here s starts with "(" and ends with ")", so close is greater than open and the length cannot
  // wrap.
  const std::string inner = s.substr(open + 1, close - open - 1);
  Coord result;
  std::size_t component = 0;
  std::string::size_type begin = 0;
  while (true) {
    const std::string::size_type comma = inner.find(',', begin);
    const std::string piece =
        inner.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    double d;
    // A fourth number is refused, and so is an empty piece, as in "(1,,2)" or "(1,2,)".
    if (component >= 3 || !parseDouble(piece, d))
      return false;
    result[component++] = static_cast<float>(d);
    if (comma == std::string::npos)
      break;
    begin = comma + 1;
  }
  // With two numbers, the third component stays as the Coord constructor left it.
  if (component < 2)
    return false;
  v = result;
  return true;
}

void PointType::writeb(std::ostream& oss, const RealType& v) {
  for (std::size_t k = 0; k < 3; ++k)
    writeFloatBits(oss, v[k]);
}

bool PointType::readb(std::istream& iss, RealType& v) {
  // Filled apart from v, so that a short read leaves the caller's value unchanged.
  Coord result;
  for (std::size_t k = 0; k < 3; ++k)
    if (!readFloatBits(iss, result[k]))
      return false;
  v = result;
  return true;
}

} // namespace ovn
