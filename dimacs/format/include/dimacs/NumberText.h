#ifndef DIMACS_NUMBERTEXT_H
#define DIMACS_NUMBERTEXT_H

// Numbers as the export writes them: the shortest text that the reader
// (dimacs::readDouble, and a float cast for coordinates) reads back to the
// same bits. Integral values come as plain digits, as every DIMACS tool reads
// integers; -0 as "-0", NaN as "nan" ("-nan" with the sign bit; the payload is
// not kept), infinities as "inf" and "-inf".

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <dimacs/Numbers.h>

namespace dimacs {

/// Room a number's text may take.
constexpr std::size_t MAX_NUMBER_CHARS = 32;

/// +0, the value a file's reader gives where no line sets one: -0 is not,
/// and is written so that it reads back with its sign.
inline bool isPositiveZero(double v) {
  return v == 0.0 && !std::signbit(v);
}
inline bool isPositiveZero(float v) {
  return v == 0.0f && !std::signbit(v);
}

/// The same bits: a NaN is its own, and -0 is not +0.
inline bool sameBits(double a, double b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}
inline bool sameBits(float a, float b) {
  std::uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

inline char* writeUnsigned(char* p, std::uint32_t v) {
  return std::to_chars(p, p + MAX_NUMBER_CHARS, v).ptr;
}

/// v in digits when it is an integer of at most 2^53 (exact as a double).
inline bool writeIntegral(char*& p, double v) {
  constexpr double LIMIT = 9007199254740992.0;
  if (!(v >= -LIMIT && v <= LIMIT))
    return false;
  const long long whole = static_cast<long long>(v);
  if (static_cast<double>(whole) != v)
    return false;
  if (whole == 0 && std::signbit(v)) {
    std::memcpy(p, "-0", 2);
    p += 2;
    return true;
  }
  p = std::to_chars(p, p + MAX_NUMBER_CHARS, whole).ptr;
  return true;
}

/// A double: plain digits for an integer, else the shortest text that reads
/// back to v (to_chars is correctly rounded, and so is the reader).
inline char* writeReal(char* p, double v) {
  if (writeIntegral(p, v))
    return p;
  return std::to_chars(p, p + MAX_NUMBER_CHARS, v).ptr;
}

/// Whether the reader takes text back to f: read as a double, stored as a float.
inline bool readsBackAs(std::string_view text, float f) {
  const float back = static_cast<float>(dimacs::readDouble(text));
  if (std::isnan(f))
    return std::isnan(back) && std::signbit(back) == std::signbit(f);
  std::uint32_t a, b;
  std::memcpy(&a, &f, sizeof a);
  std::memcpy(&b, &back, sizeof b);
  return a == b;
}

/// A coordinate stored as a float. The float's shortest text can round twice
/// on the way back (to a double, then to a float) and land on a neighbour; it
/// is checked, and when it misses, the fewest digits of the float's value that
/// do come back are written (17 always do: they give its exact double).
inline char* writeCoordinate(char* p, float f) {
  const double exact = static_cast<double>(f);
  if (writeIntegral(p, exact))
    return p;
  char* end = std::to_chars(p, p + MAX_NUMBER_CHARS, f).ptr;
  for (int digits = 1;
       !readsBackAs(std::string_view(p, static_cast<std::size_t>(end - p)), f) && digits <= 17;
       ++digits)
    end = std::to_chars(p, p + MAX_NUMBER_CHARS, exact, std::chars_format::general, digits).ptr;
  return end;
}

} // namespace dimacs

#endif
