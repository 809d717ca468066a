// Tests of number texts: single values to seven digits, integers as their magnitude.
#include "values/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace qfn {
namespace {

// The power of ten of the last kept digit decides the form, not size alone. 0.000025 keeps 25 with
// last power -6 and stays plain; 0.00001234 keeps 1234 with last power -8, past the limit of 7,
// and takes an exponent. 10000000 keeps 1 with last power 7, but its eight places before the point
// force 1E+07.
TEST(NumberText, WritesSingleValuesWithSevenSignificantDigits) {
  struct Case {
    float value;
    Text text;
  };
  // Negative zero gets a blank, not a minus, because number_text tests value < 0, which is false
  // for it.
  const Case cases[] = {
      {1, " 1 "},
      {0, " 0 "},
      {-0.0f, " 0 "},
      {-1, "-1 "},
      {0.5f, " .5 "},
      {-0.5f, "-.5 "},
      {-0.25f, "-.25 "},
      {100, " 100 "},
      {1.5f, " 1.5 "},
      {2.0f / 3.0f, " .6666667 "},
      {123456.7f, " 123456.7 "},
      {1234567, " 1234567 "},
      {1234567.5f, " 1234568 "},
      {1234568.5f, " 1234569 "},
      {9999999, " 9999999 "},
      {10000000, " 1E+07 "},
      {12345678, " 1.234568E+07 "},
      {0.000025f, " .000025 "},
      {0.0000001f, " .0000001 "},
      {0.00000001f, " 1E-08 "},
      {0.00001234f, " 1.234E-05 "},
      {3.4e38f, " 3.4E+38 "},
      {-3.4e38f, "-3.4E+38 "},
      {-12345678, "-1.234568E+07 "},
      {0.29999998f, " .3 "},           // rounding carries through the nines
      {0x1.cd2b28p-54f, " 1E-16 "},    // ... and into a new leading digit
      {0x1.002036p+0f, " 1.000491 "},  // exactly 1.00049149990...: rounds down
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {1e20f, " 1E+20 "},
      {123.0f, " 123 "},
      {0.1f, " .1 "},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(NumberText, WritesIntegersAsTheirDecimalMagnitude) {
  struct Case {
    int value;
    Text text;
  };
  // 32767 and -32768 are the ends of the 16-bit range.
  const Case cases[] = {
      {0, " 0 "}, {5, " 5 "}, {-5, "-5 "}, {32767, " 32767 "}, {-32768, "-32768 "}, {100, " 100 "},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace qfn
