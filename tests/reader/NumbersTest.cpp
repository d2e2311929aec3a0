// The reader's number reading must give exactly what strtoll and atof give in
// the classic locale, and the same under any global locale.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <dimacs/Numbers.h>
#include <dimacs/Reader.h>

namespace {

using namespace std::string_literals;

// Comparing bytes tells -0 from 0, which == would call equal, and lets a NaN match a NaN with the
// same bits, which == would never do.
bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A failed ASSERT leaves only this function, so the remaining checks of the token are dropped but
// the caller goes on with the next token. The C functions stop at a NUL inside the token, while
// the reader receives the whole string and must give the same result.
void expectLikeC(const std::string& token) {
  // strtoll sets errno on overflow but never clears it, so a value left by an earlier token would
  // look like an overflow of this one.
  errno = 0;
  const long long expectedInteger = std::strtoll(token.c_str(), nullptr, 10);
  const bool overflow = errno == ERANGE;
  const dimacs::Integer integer = dimacs::readInteger(token);
  // On overflow strtoll returns the nearest limit of long long, and the reader must do the same:
  // "99999999999999999999" gives 9223372036854775807 with fitsInt false.
  ASSERT_EQ(integer.value, expectedInteger) << "token '" << token << "'";
  ASSERT_EQ(integer.fitsInt, !overflow && expectedInteger >= INT_MIN && expectedInteger <= INT_MAX)
      << "token '" << token << "'";
  // atoi is undefined for values outside int, so it is called only once the range is known.
  if (integer.fitsInt) {
    ASSERT_EQ(integer.value, std::atoi(token.c_str())) << "token '" << token << "'";
  }
  const double expected = std::atof(token.c_str());
  const double got = dimacs::readDouble(token);
  ASSERT_TRUE(sameBits(got, expected))
      << "token '" << token << "': got " << got << ", atof gives " << expected;
}

// Many tokens read differently as an integer and as a real: "12e3" gives 12 and 12000, and "0x10"
// gives 0 and 16. Others test rounding: 9007199254740993 is 2^53 + 1, which no double holds, so it
// becomes 9007199254740992. Some literals are split because a hex or octal escape would otherwise
// swallow the digits after it, and the s suffix keeps the characters that follow a NUL.
const std::vector<std::string> AWKWARD_TOKENS = {"",
                                                 "0",
                                                 "-0",
                                                 "+0",
                                                 "7",
                                                 "-7",
                                                 "+7",
                                                 "00000000000012",
                                                 "-00000000000012",
                                                 "123456789",
                                                 "1234567890",
                                                 "2147483647",
                                                 "2147483648",
                                                 "-2147483648",
                                                 "-2147483649",
                                                 "4000000000",
                                                 "4294967295",
                                                 "4294967297",
                                                 "99999999999999999999",
                                                 "-99999999999999999999",
                                                 "12abc",
                                                 "12.5",
                                                 "12e3",
                                                 "1e",
                                                 "1e+",
                                                 "1e-",
                                                 "1e+5",
                                                 "1E5",
                                                 "-1.5e-3",
                                                 "1.",
                                                 ".5",
                                                 "-.5",
                                                 "+.5",
                                                 ".",
                                                 "-",
                                                 "+",
                                                 "--1",
                                                 "+-1",
                                                 "-+1",
                                                 "\t12",
                                                 "\v12",
                                                 "\f12",
                                                 "\r12",
                                                 "\n12",
                                                 "12\r",
                                                 "12\t3",
                                                 "0x10",
                                                 "0X1f",
                                                 "-0x10",
                                                 "0x",
                                                 "0x1p3",
                                                 "0x1.8p1",
                                                 "0xg",
                                                 "inf",
                                                 "-inf",
                                                 "INF",
                                                 "infinity",
                                                 "Infinity",
                                                 "nan",
                                                 "-nan",
                                                 "NaN",
                                                 "nan(123)",
                                                 "1e308",
                                                 "1e309",
                                                 "-1e309",
                                                 "1e-307",
                                                 "1e-308",
                                                 "1e-320",
                                                 "1e-400",
                                                 "4.9406564584124654e-324",
                                                 "2.2250738585072011e-308",
                                                 "0.1",
                                                 "0.30000000000000004",
                                                 "123456789012345",
                                                 "1234567890123456",
                                                 "12345678901234567",
                                                 "9007199254740993",
                                                 "9007199254740992.5",
                                                 "123456789012345678901234567890",
                                                 "1.7976931348623157e308",
                                                 "1.7976931348623159e308",
                                                 "3.4028235e38",
                                                 "16777217",
                                                 "abc",
                                                 "a1",
                                                 "x",
                                                 "1,5",
                                                 "1_000",
                                                 "\xff"
                                                 "12",
                                                 "12\xff",
                                                 "12\0"
                                                 "34"s,
                                                 "\0"
                                                 "12"s,
                                                 "-\0"
                                                 "1"s,
                                                 "0.000000000000000000000001",
                                                 "000000000000000000000000000001.5",
                                                 "1e0000000000000000000005",
                                                 "1e-0000000000000000005",
                                                 "-1234567890.0987654321e-5"};

TEST(NumberReading, AwkwardTokensReadAsTheCFunctionsReadThem) {
  for (const std::string& token : AWKWARD_TOKENS)
    expectLikeC(token);
}

// A token drawn from characters that change how the C functions read it.
std::string randomAwkwardToken(std::mt19937_64& rng) {
  // The digits are repeated four times so that 40 of the 61 characters are digits and many tokens
  // begin like numbers. The rest can form signs, exponents, hex prefixes and pieces of "inf" and
  // "nan".
  static const char alphabet[] = "0123456789012345678901234567890123456789+-.eExXpPaAfFinINT\t\r\v";
  std::uniform_int_distribution<int> length(1, 24);
  // Both bounds are inclusive and sizeof also counts the closing NUL, so the last valid index is
  // sizeof - 2, here 60.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string token;
  for (int n = length(rng); n > 0; --n)
    token += alphabet[pick(rng)];
  return token;
}

// A well-formed decimal number: the common case, which the fast roads take.
std::string randomDecimalToken(std::mt19937_64& rng) {
  // Up to 20 digits goes past the 19 digits of the largest long long and past the 17 that identify
  // a double, so overflow and rounding both occur.
  std::uniform_int_distribution<int> digitCount(1, 20);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> shape(0, 7);
  // The range passes both ends of double, about 1.8e308 and 4.9e-324, so some tokens overflow to
  // infinity or shrink to zero.
  std::uniform_int_distribution<int> exponent(-330, 330);
  std::string token;
  // The three bits of the shape choose the parts independently: 1 adds a minus sign, 2 a fraction
  // and 4 an exponent. A shape of 5 gives a token such as "-12e7", and 0 gives digits alone.
  const int s = shape(rng);
  if (s & 1)
    token += '-';
  for (int n = digitCount(rng); n > 0; --n)
    token += static_cast<char>('0' + digit(rng));
  if (s & 2) {
    token += '.';
    for (int n = digitCount(rng); n > 0; --n)
      token += static_cast<char>('0' + digit(rng));
  }
  if (s & 4)
    token += 'e' + std::to_string(exponent(rng));
  return token;
}

TEST(NumberReading, MillionsOfRandomTokensReadAsTheCFunctionsReadThem) {
  // A fixed seed makes a failing token come up again on the next run with the same standard
  // library. Each turn checks one token of each sort, three million in all.
  std::mt19937_64 rng(20101207);
  for (int i = 0; i < 1500000; ++i) {
    expectLikeC(randomAwkwardToken(rng));
    expectLikeC(randomDecimalToken(rng));
  }
}

// Where commaDecimalLocale made its locale, removed at the end of the test.
std::string madeLocaleDir;

// A comma-decimal locale made for the test in a scratch folder; "" when the
// machine cannot make one.
std::string commaDecimalLocale() {
  // Installed locales are tried first, because making one needs an outside tool. A successful
  // setlocale has already switched the program, so "C" is put back before returning; the caller
  // takes its first reading in the classic locale.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"})
    if (std::setlocale(LC_ALL, name) != nullptr) {
      std::setlocale(LC_ALL, "C");
      return name;
    }
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folders.
  const std::string dir =
      std::filesystem::temp_directory_path() / ("orvane-locale-" + std::to_string(::getpid()));
  const std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  std::filesystem::create_directories(dir);
  // Set before localedef runs, so the caller can remove the folder even when making the locale
  // fails.
  madeLocaleDir = dir;
  if (std::system(command.c_str()) != 0)
    return "";
  ::setenv("LOCPATH", dir.c_str(), 1);
  // LOCPATH, set just above, makes the C library look in the scratch folder, where the locale lies
  // under the same name that is asked for here.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
    return "";
  std::setlocale(LC_ALL, "C");
  return "de_DE.UTF-8";
}

// Records the reals of coordinate lines.
struct Reals {
  // Arc weights, node weights and coordinates share this one list in the order of the input, so
  // two readings can be compared as a whole.
  std::vector<double> values;
  void problem(std::uint32_t, std::int64_t) {}
  // The flag for a weight is ignored, so an arc line without one also adds a value to the list.
  void arc(std::uint32_t, std::uint32_t, bool, double w) { values.push_back(w); }
  void node(std::uint32_t, double w, bool, std::string_view) { values.push_back(w); }
  void coordinate(std::uint32_t, double x, double y) {
    values.push_back(x);
    values.push_back(y);
  }
  void unknown(std::string_view, std::string_view, std::uint64_t) {}
};

// Starts from a fresh state and passes the text as the end of the input. A rejection is reported
// with its reason, but the values read before it are still returned.
std::vector<double> readReals(const std::string& text) {
  dimacs::State state;
  Reals sink;
  dimacs::Rejection rejection;
  const char* consumed = nullptr;
  EXPECT_TRUE(dimacs::parseLines(text.data(), text.data() + text.size(), true, state, sink,
                                 rejection, consumed))
      << rejection.reason;
  return sink.values;
}

TEST(NumberReading, SameValuesUnderACommaDecimalGlobalLocale) {
  const std::string name = commaDecimalLocale();
  // The folder may exist even though no locale came of it, and it must be removed first because
  // GTEST_SKIP leaves the test at once.
  if (name.empty()) {
    if (!madeLocaleDir.empty())
      std::filesystem::remove_all(madeLocaleDir);
    GTEST_SKIP() << "no comma-decimal locale can be made here";
  }
  // The reals appear in several forms and line kinds. A comma-decimal strtod would stop at the
  // point and read 1.5 as 1, so a reader that depends on the locale would give other values.
  const std::string text = "p sp 2 1\nv 1 1.5 -2.25e1\na 1 2 0.125\nn 2 1e-3 x\n"
                           "v 2 0x1.8p1 12345678901234567.5\n";
  const std::vector<double> classic = readReals(text);
  std::setlocale(LC_ALL, name.c_str());
  // Asked while the new locale is active and kept as a bool, because later setlocale calls may
  // overwrite what localeconv points to.
  const bool commaDecimal = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  const std::vector<double> local = readReals(text);
  // The locale and the folder are put back before any assertion, so a failure below can neither
  // leave the comma locale to later tests nor leave files behind.
  std::setlocale(LC_ALL, "C");
  if (!madeLocaleDir.empty())
    std::filesystem::remove_all(madeLocaleDir);
  // If the locale did not use a comma, equal readings would prove nothing about locale
  // independence.
  ASSERT_TRUE(commaDecimal) << name << " does not write a decimal comma";
  EXPECT_EQ(local, classic);
  // Comparing with fixed numbers rules out two readings that are wrong in the same way. 0x1.8p1 is
  // 1.5 times 2, so 3. Doubles near 12345678901234567.5 lie 2 apart, and the nearest is
  // 12345678901234568.
  EXPECT_EQ(classic, (std::vector<double>{1.5, -22.5, 0.125, 0.001, 3.0, 12345678901234568.0}));
}

} // namespace
