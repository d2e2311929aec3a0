#ifndef IMPORTDIMACS_DIMACSNUMBERS_H
#define IMPORTDIMACS_DIMACSNUMBERS_H

// Number reading of the DIMACS reader: the values atoi and atof give for a
// token, without their cost on the common plain decimal tokens.

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace dimacs {

namespace detail {

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads the run of at most maxDigits decimal digits that starts at digits
// into value; returns where the run stopped.
inline const char* leadingDigits(const char* digits, const char* end, long maxDigits,
                                 long long& value) {
  const char* q = digits;
  value = 0;
  while (q != end && isDigit(*q) && q - digits < maxDigits) {
    value = value * 10 + (*q - '0');
    ++q;
  }
  return q;
}

// The C functions on a NUL-terminated copy: they stop at an embedded NUL just
// as they would on the token's own c_str().
template <typename Result, typename Convert>
Result viaCopy(std::string_view token, Convert convert) {
  char small[64];
  if (token.size() < sizeof small) {
    std::memcpy(small, token.data(), token.size());
    small[token.size()] = '\0';
    return convert(small);
  }
  const std::string copy(token);
  return convert(copy.c_str());
}

} // namespace detail

/// The value atoi gives for token (glibc: strtol truncated to int).
inline int readInt(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  const bool negative = p != end && *p == '-';
  const char* const digits = p + negative;
  // A leading run of at most nine digits cannot overflow, and whatever follows
  // it is ignored by atoi too. White space, '+' and longer runs take the slow road.
  if (digits != end && detail::isDigit(*digits)) {
    long long value;
    const char* const q = detail::leadingDigits(digits, end, 9, value);
    if (q == end || !detail::isDigit(*q))
      return static_cast<int>(negative ? -value : value);
  }
  return detail::viaCopy<int>(token, [](const char* s) { return std::atoi(s); });
}

/// The value atof gives for token.
inline double readDouble(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  const bool negative = p != end && *p == '-';
  const char* const digits = p + negative;
  if (digits != end && detail::isDigit(*digits)) {
    // An integer of up to 15 digits is exact as a double.
    long long whole;
    const char* const q = detail::leadingDigits(digits, end, 15, whole);
    if (q == end ||
        (!detail::isDigit(*q) && *q != '.' && *q != 'e' && *q != 'E' && *q != 'x' && *q != 'X')) {
      const double value = static_cast<double>(whole);
      return negative ? -value : value;
    }
    // Hexadecimal is strtod's alone; everything else decimal from_chars reads
    // correctly rounded, as glibc's strtod does.
    const bool hex =
        digits[0] == '0' && digits + 1 != end && (digits[1] == 'x' || digits[1] == 'X');
    if (!hex) {
      double value = 0.0;
      const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
      if (r.ec == std::errc())
        return value;
    }
  }
  return detail::viaCopy<double>(token, [](const char* s) { return std::atof(s); });
}

} // namespace dimacs

#endif
