// Tests of the reader's text parts: lengths in bytes, middle parts and their refusals.
#include "reader/text_parts.h"

#include <gtest/gtest.h>

#include "values/runerror.h"

namespace qfn {
namespace {

TEST(TextLength, CountsBytesIncludingHighAndNulBytes) {
  EXPECT_EQ(text_length(""), 0);
  EXPECT_EQ(text_length("14Welcome"), 9);
  // The length is passed because a C string would end at the NUL, after one byte.
  EXPECT_EQ(text_length(Text("\xC9\0\xBB", 3)), 3);
  EXPECT_EQ(text_length(Text(32767, 'x')), 32767);
}

struct MiddleCase {
  const char* text;
  int start;
  int count;
  const char* expected;
};

TEST(MiddlePart, TakesAtMostCountBytesFromStart) {
  const MiddleCase cases[] = {
      {"14Welcome", 3, 7, "Welcome"},
      {"14Welcome", 3, 100, "Welcome"},  // count past the end
      {"14Welcome", 1, 2, "14"},
      {"14Welcome", 1, 50, "14Welcome"},
      {"14Welcome", 9, 5, "e"},  // the last byte
      {"14Welcome", 10, 5, ""},  // just past the end
      {"14Welcome", 200, 1, ""},
      {"14Welcome", 4, 0, ""},
      {"14", 3, 0, ""},  // an item of exactly two characters
      {"", 1, 3, ""},
      {"", 3, 0, ""},
  };
  for (const MiddleCase& c : cases) {
    EXPECT_EQ(middle_part(c.text, c.start, c.count), c.expected)
        << c.text << " from " << c.start << " for " << c.count;
  }
}

struct BadArguments {
  int start;
  int count;
};

TEST(MiddlePart, RaisesIllegalFunctionCallForNegativeCountOrStartBelowOne) {
  // Count -1 and -2 are what a one-character and an empty item produce.
  const BadArguments cases[] = {{3, -1}, {3, -2}, {0, 1}, {-5, 0}, {0, -1}};
  for (const BadArguments& c : cases) {
    try {
      middle_part("abc", c.start, c.count);
      ADD_FAILURE() << "no error for start " << c.start << ", count " << c.count;
    } catch (const RunError& e) {
      EXPECT_EQ(e.code, ErrorCode::kIllegalFunctionCall)
          << "start " << c.start << ", count " << c.count;
    }
  }
}

}  // namespace
}  // namespace qfn
