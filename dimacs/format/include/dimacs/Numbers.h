#ifndef DIMACS_NUMBERS_H
#define DIMACS_NUMBERS_H

// Number reading of the DIMACS reader. Fields are read as the C functions
// read them in the classic locale (a DIMACS file always writes '.'), whatever
// locale the process has set, and without their cost on plain decimal tokens.

#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include <locale.h>

namespace dimacs {

/// An integer field read as strtoll reads its leading number.
struct Integer {
  long long value = 0;    ///< the value, saturated at the limits of long long
  bool hasDigits = false; ///< false when no number starts the token (value 0)
  bool fitsInt = true;    ///< the value lies in INT_MIN..INT_MAX
  bool saturated = false; ///< the digits go past the limits of long long
};

namespace detail {

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// White space as the classic locale's isspace sees it.
inline bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The classic locale, made once; the C functions below use it, never the global one.
inline locale_t classicLocale() {
  static const locale_t CLASSIC = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return CLASSIC;
}

// strtod on a NUL-terminated copy: it stops at an embedded NUL just as it
// would on the token's own c_str().
inline double strtodCopy(std::string_view token) {
  char small[64];
  const char* text = small;
  std::string copy;
  if (token.size() < sizeof small) {
    std::memcpy(small, token.data(), token.size());
    small[token.size()] = '\0';
  } else {
    copy.assign(token);
    text = copy.c_str();
  }
  const locale_t classic = classicLocale();
  return classic != static_cast<locale_t>(nullptr) ? ::strtod_l(text, nullptr, classic)
                                                   : std::strtod(text, nullptr);
}

} // namespace detail

/// The leading integer of token: optional white space, an optional sign, then
/// decimal digits up to the first other character (or an embedded NUL).
inline Integer readInteger(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  while (p != end && detail::isSpace(*p))
    ++p;
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+'))
    negative = *p++ == '-';
  Integer result;
  // Magnitudes up to LLONG_MAX + 1 (the most negative value); further digits saturate.
  unsigned long long magnitude = 0;
  bool saturated = false;
  constexpr unsigned long long LIMIT = static_cast<unsigned long long>(LLONG_MAX) + 1;
  for (; p != end && detail::isDigit(*p); ++p) {
    result.hasDigits = true;
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (saturated || magnitude > (LIMIT - digit) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    result.value = saturated || magnitude >= LIMIT ? LLONG_MIN : -static_cast<long long>(magnitude);
  } else {
    result.value = saturated || magnitude >= LIMIT ? LLONG_MAX : static_cast<long long>(magnitude);
  }
  result.fitsInt = !saturated && result.value >= INT_MIN && result.value <= INT_MAX;
  result.saturated = saturated || (magnitude >= LIMIT && !negative);
  return result;
}

/// The value atof gives for token in the classic locale.
inline double readDouble(std::string_view token) {
  const char* p = token.data();
  const char* const end = p + token.size();
  const bool negative = p != end && *p == '-';
  const char* const digits = p + negative;
  if (digits != end && detail::isDigit(*digits)) {
    // An integer of up to 15 digits is exact as a double.
    long long whole = 0;
    const char* q = digits;
    while (q != end && detail::isDigit(*q) && q - digits < 15) {
      whole = whole * 10 + (*q - '0');
      ++q;
    }
    if (q == end ||
        (!detail::isDigit(*q) && *q != '.' && *q != 'e' && *q != 'E' && *q != 'x' && *q != 'X')) {
      const double value = static_cast<double>(whole);
      return negative ? -value : value;
    }
    // Hexadecimal is strtod's alone; everything else decimal from_chars reads
    // correctly rounded, as strtod does.
    const bool hex =
        digits[0] == '0' && digits + 1 != end && (digits[1] == 'x' || digits[1] == 'X');
    if (!hex) {
      double value = 0.0;
      const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
      if (r.ec == std::errc())
        return value;
    }
  }
  return detail::strtodCopy(token);
}

} // namespace dimacs

#endif
