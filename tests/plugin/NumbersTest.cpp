// The reader's number reading must give exactly what atoi and atof give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DimacsNumbers.h"

namespace {

using namespace std::string_literals;

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectLikeC(const std::string& token) {
  ASSERT_EQ(dimacs::readInt(token), std::atoi(token.c_str())) << "token '" << token << "'";
  const double expected = std::atof(token.c_str());
  const double got = dimacs::readDouble(token);
  ASSERT_TRUE(sameBits(got, expected))
      << "token '" << token << "': got " << got << ", atof gives " << expected;
}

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
  static const char alphabet[] = "0123456789012345678901234567890123456789+-.eExXpPaAfFinINT\t\r\v";
  std::uniform_int_distribution<int> length(1, 24);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string token;
  for (int n = length(rng); n > 0; --n)
    token += alphabet[pick(rng)];
  return token;
}

// A well-formed decimal number: the common case, which the fast roads take.
std::string randomDecimalToken(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> digitCount(1, 20);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> shape(0, 7);
  std::uniform_int_distribution<int> exponent(-330, 330);
  std::string token;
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
  std::mt19937_64 rng(20101207);
  for (int i = 0; i < 1500000; ++i) {
    expectLikeC(randomAwkwardToken(rng));
    expectLikeC(randomDecimalToken(rng));
  }
}

} // namespace
