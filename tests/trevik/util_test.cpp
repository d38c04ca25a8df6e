// StringPrintf and the small conversions.
#include "trevik/util.h"

#include <gtest/gtest.h>
#include <printf.h>

#include "tests/support/CheckDeath.h"

namespace {

TEST(StringPrintfTest, FormatsShortAndLongResults) {
  EXPECT_EQ(StringPrintf("%d", 42), "42");
  EXPECT_EQ(StringPrintf("%s", ""), "");
  std::string big(5000, 'q');
  // A 5000-byte argument makes the result far longer than the short ones before it, so the whole
  // of it must come back, with the angle brackets at both ends.
  EXPECT_EQ(StringPrintf("<%s>", big.c_str()), "<" + big + ">");
  // The buffer is kept between calls; results never carry old bytes.
  EXPECT_EQ(StringPrintf("%c", 'z'), "z");
  // Follows the 5002-byte result and the one-letter "z", so any bytes left from an earlier, longer
  // result would show up here.
  EXPECT_EQ(StringPrintf("a%sb", std::string(1, 'x').c_str()), "axb");
}

// A printf conversion %W whose output is made by StringPrintf: a nested call.
int PrintNested(FILE* stream, const struct printf_info*, const void* const*) {
  // This StringPrintf runs while the outer StringPrintf is still formatting "%W", which the death
  // test expects to stop with "!inthread".
  std::string inner = StringPrintf("%d", 1);
  return fprintf(stream, "%s", inner.c_str());
}
// Tells printf that %W takes one int argument (the 0 passed below) and returns that count, 1.
int NestedArgInfo(const struct printf_info*, size_t n, int* argtypes, int*) {
  if (n > 0) argtypes[0] = PA_INT;
  return 1;
}

TEST(StringPrintfDeathTest, NestedCallStops) {
  EXPECT_CHECK_FAILURE(
      {
        register_printf_specifier('W', PrintNested, NestedArgInfo);
        const char* format = "%W";
        StringPrintf(format, 0);
      },
      "!inthread");
}

TEST(RomanTest, Numerals) {
  const char* expected[] = {"I",    "II",   "III", "IV",   "V",    "VI",   "VII",
                            "VIII", "IX",   "X",   "XI",   "XII",  "XIII", "XIV"};
  // roman_number(n) gives the numeral for n + 1, so index 0 expects "I" and 13 expects "XIV".
  for (int n = 0; n < 14; ++n) EXPECT_EQ(roman_number(n), expected[n]) << n;
  EXPECT_EQ(roman_number(18), "XIX");
  // 38 gives "XXXIX" (39), the largest accepted argument, which is also what roman_max returns.
  EXPECT_EQ(roman_number(38), "XXXIX");
  EXPECT_EQ(roman_max(), 38);
}

TEST(RomanDeathTest, OutOfRangeStops) {
  // 39 is one past roman_max and -1 is below zero; each stops on a range check.
  EXPECT_CHECK_FAILURE(roman_number(39), "rid < 40");
  EXPECT_CHECK_FAILURE(roman_number(-1), "rid >= 0");
}

TEST(ConversionsTest, LerpAndModurot) {
  EXPECT_FLOAT_EQ(lerp(2, 4, 0.5f), 3);
  EXPECT_FLOAT_EQ(lerp(2, 4, 0), 2);
  EXPECT_FLOAT_EQ(lerp(2, 4, 1), 4);
  // Unlike C++'s %, where -1 % 5 is -1, modurot keeps the result in 0..4.
  EXPECT_EQ(modurot(-1, 5), 4);
  EXPECT_EQ(modurot(-5, 5), 0);
  EXPECT_EQ(modurot(7, 5), 2);
  EXPECT_EQ(modurot(0, 5), 0);
}

TEST(ConversionsTest, RawFloatText) {
  // The text is the float's four bytes in memory order as two-digit hex; on a little-endian
  // machine 1.0f (0x3f800000) reads as 00 00 80 3f.
  EXPECT_EQ(rawstrFromFloat(1.0f), "0000803f");
  EXPECT_EQ(floatFromString("0000803f"), 1.0f);
  for (float f : {0.0f, -2.5f, 3.1415926f, 1e-30f, 1e30f}) {
    // The round trip is exact for zero, a negative, a rounded value, and very small and very large
    // magnitudes.
    EXPECT_EQ(floatFromString(rawstrFromFloat(f)), f);
  }
  EXPECT_EQ(stringFromLongdouble(2.5L), "2.5");
  EXPECT_EQ(stringFromLongdouble(1e20L), "1e+20");
}

TEST(ConversionsDeathTest, FloatTextMustBeExact) {
  // Upper-case hex parses but re-encodes in lower case, so the exact-match check refuses it; then
  // come a 7-character input and a pair that is not hex.
  EXPECT_CHECK_FAILURE(floatFromString("0000803F"), "rawstrFromFloat(rv) == x");
  EXPECT_CHECK_FAILURE(floatFromString("0000803"), "x.size() == 8");
  EXPECT_CHECK_FAILURE(floatFromString("zz00803f"), "sscanf(x.c_str() + i * 2, \"%2x\", &v)");
}

}  // namespace
