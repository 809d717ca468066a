// Tests of the display stage's colour numbers: the first two characters, type mismatches.
#include "reader/colour_file.h"

#include <gtest/gtest.h>

#include "values/runerror.h"

namespace qfn {
namespace {

struct ColourCase {
  const char* item;
  int colour;
};

TEST(ColourNumber, ComesFromTheFirstTwoCharactersRoundedHalfToEven) {
  // Items starting with two digits, such as "28Blink", take the shortcut; the others go through
  // the parser. "1.5" gives 1 because only "1." is parsed, while ".5" is 0.5 and rounds to the
  // even 0.
  const ColourCase cases[] = {
      {"07Plain", 7}, {"+7", 7},   {"7A", 7},       {"7.", 7},  {" 7x", 7}, {"7 x", 7},
      {"1F", 1},      {".5", 0},   {".6", 1},       {"E5", 0},  {"wo", 0},  {"  x", 0},
      {"&7", 7},      {"&H1F", 0}, {"&O7", 0},      {"&8", 0},  {"7%", 7},  {"7#", 7},
      {"-1", -1},     {"32", 32},  {"28Blink", 28}, {"15", 15}, {"9", 9},   {"", 0},
      {"12A, B", 12}, {"00x", 0},  {"99", 99},      {"0.", 0},  {"1.5", 1},
  };
  for (const ColourCase& c : cases) {
    // The quotes keep an empty or blank-led item visible in a failure message.
    EXPECT_EQ(colour_number(c.item), c.colour) << '"' << c.item << '"';
  }
}

TEST(ColourNumber, RaisesTypeMismatchForAnIntegerMarkWithoutANumber) {
  try {
    colour_number("%x text");
    // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code, ErrorCode::kTypeMismatch);
  }
}

}  // namespace
}  // namespace qfn
