// Tests of text values: joins, order, case, parts, number parsing and clock texts.
#include "values/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "testing/test_support.h"
#include "values/runerror.h"

using qfn::testing::raised_code;

namespace qfn {
namespace {

TEST(Concat, JoinsBytesUpToTheLengthLimit) {
  // The explicit lengths matter: a std::string built from a bare literal ends at the first zero
  // byte, so "\0C" would arrive empty and the joined text would lose its tail.
  EXPECT_EQ(concat("AB", std::string("\0C", 2)), std::string("AB\0C", 4));
  EXPECT_EQ(concat("", ""), "");
  // 32767 + 0 bytes lands exactly on the limit and must still be accepted, on either side.
  const Text longest(kMaxTextLength, 'x');
  EXPECT_EQ(concat(longest, ""), longest);
  EXPECT_EQ(concat("", longest), longest);
}

TEST(Concat, RaisesFiveWhenTheResultPassesTheLimit) {
  const Text half(20000, 'x');
  EXPECT_EQ(raised_code([&] { concat(half, half); }), 5);
  // 32767 + 1 is the smallest total that must raise.
  EXPECT_EQ(raised_code([&] { concat(Text(kMaxTextLength, 'x'), "y"); }), 5);
}

// Texts are compared with the comparison operators of Text itself (name
// lookups take the first of several matches in this order).
TEST(TextOrder, IsUnsignedByteOrderWithPrefixFirst) {
  struct Case {
    Text a, b;
    int sign;
  };
  // "A\xC8" against "AA" pins the unsigned part: byte 0xC8 counts as 200, above 65, whereas as a
  // signed char it would be -56 and sort first.
  const Case cases[] = {
      {"", "A", -1},      {"", "", 0},
      {"AB", "ABC", -1},  {"ABC", "ABC", 0},
      {"A\xC8", "AA", 1}, {"abc", "ABC", 1},
      {"AB ", "AB", 1},   {std::string("A\0B", 3), std::string("A\0C", 3), -1},
  };
  for (const auto& c : cases) {
    // The difference of the two comparisons gives -1, 0 or 1, so one number checks both operators;
    // the next line swaps the operands to prove the order is symmetric.
    EXPECT_EQ((c.a > c.b) - (c.a < c.b), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ((c.b > c.a) - (c.b < c.a), -c.sign) << c.b << " vs " << c.a;
    EXPECT_EQ(c.a == c.b, c.sign == 0) << c.a << " vs " << c.b;
  }
}

TEST(UpperCase, ChangesOnlyPlainSmallLetters) {
  // The backquote (0x60) and the brace (0x7B) are the direct neighbours of a and z, so an
  // off-by-one in the range test would show here.
  EXPECT_EQ(upper_case("azAZ09 .{`\x81\x84\xE1"), "AZAZ09 .{`\x81\x84\xE1");
  EXPECT_EQ(upper_case(std::string("a\0b", 3)), std::string("A\0B", 3));
  EXPECT_EQ(upper_case('q'), 'Q');
  EXPECT_EQ(upper_case('Q'), 'Q');
  EXPECT_EQ(upper_case('{'), '{');
  EXPECT_EQ(upper_case('\xE1'), '\xE1');
}

TEST(Trim, RemovesOnlyBlanks) {
  struct Case {
    Text text, left, right;
  };
  // A tab at the outer edge stops the trimming, so the blank behind it stays too: "\t ab" comes
  // back whole from both functions.
  const Case cases[] = {
      {"  ab  ", "ab  ", "  ab"},
      {"\t ab", "\t ab", "\t ab"},
      {"ab \t", "ab \t", "ab \t"},
      {"    ", "", ""},
      {"", "", ""},
      {" a b ", "a b ", " a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_left(c.text), c.left) << '"' << c.text << '"';
    EXPECT_EQ(trim_right(c.text), c.right) << '"' << c.text << '"';
  }
}

TEST(LeftPart, TakesAtMostTheWholeText) {
  EXPECT_EQ(left_part("ABC", 0), "");
  EXPECT_EQ(left_part("ABC", 2), "AB");
  EXPECT_EQ(left_part("ABC", 3), "ABC");
  EXPECT_EQ(left_part("ABC", 32767), "ABC");
  EXPECT_EQ(raised_code([] { left_part("ABC", -1); }), 5);
}

TEST(CharOfCode, MakesOneByteForCodesUpTo255) {
  EXPECT_EQ(char_of_code(0), std::string(1, '\0'));
  EXPECT_EQ(char_of_code(65), "A");
  EXPECT_EQ(char_of_code(255), "\xFF");
  for (const int code : {256, -1, 32767, -32768}) {
    EXPECT_EQ(raised_code([code] { char_of_code(code); }), 5) << code;
  }
}

TEST(RepeatChar, RepeatsTheLowByteOfTheCode) {
  EXPECT_EQ(repeat_char(0, 65), "");
  EXPECT_EQ(repeat_char(3, 205), "\xCD\xCD\xCD");
  // 256 + 65 is 321, whose low 8 bits are 65, hence "A"; unlike char_of_code, a code above 255 is
  // reduced rather than refused.
  EXPECT_EQ(repeat_char(2, 256 + 65), "AA");
  EXPECT_EQ(repeat_char(32767, 32), Text(32767, ' '));
  EXPECT_EQ(raised_code([] { repeat_char(-1, 65); }), 5);
}

struct ParseCase {
  Text text;
  double value;
};

TEST(ParseNumber, ReadsTheValueOfTheText) {
  // Worked patterns: &HFFFF is 65535, read as 16 bits, so 65535 - 65536 = -1; &H10000 no longer
  // fits 16 bits and stays 65536; &HFFFFFFFF wraps the same way at 32 bits. Blanks are skipped
  // inside decimal numbers and their exponents ("2E+ 2" is 200) but end a based one ("&H1 F" is
  // 1).
  const ParseCase cases[] = {
      {"42", 42},
      {"  -3.5", -3.5},
      {"1 2", 12},
      {"12AB", 12},
      {".5", 0.5},
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1d3", 1000},
      {"2.5E-1", 0.25},
      {"1.5.6", 1.5},
      {"YES", 0},
      {"", 0},
      {"-", 0},
      {"+5", 5},
      {"- 5", -5},
      {"1\t2\r\n3", 123},
      {"\t\n 7", 7},
      {"\r7", 7},
      {"1E", 1},
      {"2E+ 2", 200},
      {"E5", 0},
      {"0.1", 0.1},
      {"000123.4500", 123.45},
      {".005", 0.005},
      {"1E-400", 0},
      {"1E-99999", 0},
      {"4.9E-324", 4.9e-324},
      {"1.7976931348623157E308", 1.7976931348623157e308},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 65536},
      {"&HFFFF&", 65535},
      {"&H-1", -1},
      {"&H+1F", 31},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&H", 0},
      {"&O", 0},
      {"&8", 0},
      {"&H 1F", 0},
      {"&H1 F", 1},
      {"  &H10", 16},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"7%", 7},
      {"7#", 7},
      {"7!", 7},
      {"7&", 7},
      {"7 %", 7},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"40000&", 40000},
      {"-2147483648&", -2147483648.0},
      {"7.5#", 7.5},
      {"1E3!", 1000},
      {"&HFFFF%", -1},
      {"&H10000&", 65536},
  };
  for (const auto& c : cases) {
    // No case expects -12345, so a value left unassigned cannot pass for a result. The ASSERT ends
    // the whole test at the first text that raises.
    double value = -12345;
    ASSERT_EQ(raised_code([&] { value = parse_number(c.text); }), 0) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

// Needs signbit because -0.0 == 0.0 holds, so the equality checks of the table above cannot tell
// the two zeros apart.
TEST(ParseNumber, AValueWithoutDigitsIsPositiveZero) {
  for (const char* text : {"-", "-0", "-.", "-E5", "-0.000"}) {
    EXPECT_FALSE(std::signbit(parse_number(text))) << text;
  }
}

// Decimal 18 digits in, the digits after the point stop counting and those
// before it only scale the value. The cases sit on double-precision ties, so
// reading more digits would round the other way.
TEST(ParseNumber, KeepsEighteenSignificantDigits) {
  // Near 1e17 doubles lie 16 apart: the 18 digits kept end in 8, an exact tie that goes to the
  // even 1e17, while the dropped .1 would tip it up. Near 1e18 they lie 128 apart: the 19th digit
  // is dropped, leaving 60, below the midpoint 64, where 65 would round up.
  const ParseCase cases[] = {
      {"100000000000000008.1", 1e17},
      {"1000000000000000065", 1e18},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << c.text;
}

TEST(ParseNumber, LooksAtMostAt255BytesAfterTheLeadingBlanks) {
  // 1 + 253 + 1 makes 255 bytes, so the 2 is the last byte read; one more blank pushes it out.
  EXPECT_EQ(parse_number("1" + Text(253, ' ') + "2"), 12);
  EXPECT_EQ(parse_number("1" + Text(254, ' ') + "2"), 1);
  EXPECT_EQ(parse_number(Text(300, ' ') + "5"), 5);
  EXPECT_EQ(parse_number("&H" + Text(254, '0') + "1"), 1);
  EXPECT_EQ(parse_number("&H" + Text(255, '0') + "1"), 0);
  // Here the % is byte 256 and goes unseen, so 7.5 stands; with one blank fewer it is read and its
  // whole-number demand fails.
  EXPECT_EQ(parse_number("7.5" + Text(252, ' ') + "%"), 7.5);
  EXPECT_EQ(raised_code([] { parse_number("7.5" + Text(251, ' ') + "%"); }), 13);
}

TEST(ParseNumber, RaisesForOverflowAndUnmetTypeMarks) {
  struct Case {
    Text text;
    int code;
  };
  // The % and & marks judge the spelling as well as the value: "7.%", "7.0&" and "1E2%" are whole
  // numbers, yet the point or exponent makes them fail.
  const Case cases[] = {
      {"1E999", 6},        {"-1E999", 6}, {"1.8E308", 6},   {"1E32768", 6},
      {"7.5%", 13},        {"7.%", 13},   {"1E2%", 13},     {"32768%", 13},
      {"-32769%", 13},     {"%", 13},     {"-%", 13},       {".&", 13},
      {"2147483648&", 13}, {"7.0&", 13},  {"&H10000%", 13}, {"&H%", 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raised_code([&] { parse_number(c.text); }), c.code) << '"' << c.text << '"';
  }
}

TEST(ToSingle, StoresTheNearestSinglePrecisionValue) {
  EXPECT_EQ(to_single(0.1), 0.1f);
  EXPECT_EQ(to_single(16777217.0), 16777216.0f);  // a tie goes to the even one
  EXPECT_EQ(to_single(-2.5), -2.5f);
  // A plain C++ cast of a double beyond float's range is undefined, so the limit has to be applied
  // explicitly.
  EXPECT_EQ(to_single(1e300), std::numeric_limits<float>::max());
  EXPECT_EQ(to_single(-1e300), -std::numeric_limits<float>::max());
}

TEST(ToInteger, RoundsHalvesToTheEvenNeighbour) {
  struct Case {
    double value;
    int integer;
  };
  // The range applies after rounding: -32768.5 is a tie that goes to the even -32768 and is
  // accepted, while 32767.5 goes to 32768 and raises in the next test.
  const Case cases[] = {
      {0.5, 0},         {1.5, 2},           {2.5, 2},   {-0.5, 0},   {-1.5, -2},
      {-2.5, -2},       {0.49, 0},          {2.51, 3},  {-2.51, -3}, {32767.4, 32767},
      {-32768, -32768}, {-32768.5, -32768}, {205, 205},
  };
  for (const auto& c : cases) EXPECT_EQ(to_integer(c.value), c.integer) << c.value;
}

TEST(ToInteger, RaisesSixOutsideSixteenBits) {
  // NaN compares false with both bounds, so a check for "too small or too large" alone would let
  // it through.
  for (const double value : {32767.5, 32768.0, -32768.51, -32769.0, 1e10, std::nan("")}) {
    EXPECT_EQ(raised_code([value] { to_integer(value); }), 6) << value;
  }
}

TEST(ClockTexts, WriteTwoDigitFieldsAndRoundTheSeconds) {
  struct Case {
    LocalTime now;
    Text date, time;
  };
  // Rounding carries through minutes and hours, 12:59:59.99 giving 13:00:00, but never into the
  // date: 24:00:00 still goes with 12-31-2099.
  const Case cases[] = {
      {{2010, 3, 5, 0, 0, 0, 0}, "03-05-2010", "00:00:00"},
      {{1999, 7, 4, 9, 5, 7, 49}, "07-04-1999", "09:05:07"},
      {{1999, 7, 4, 9, 5, 7, 50}, "07-04-1999", "09:05:08"},
      {{2099, 12, 31, 23, 59, 59, 60}, "12-31-2099", "24:00:00"},
      {{2099, 12, 31, 23, 59, 59, 49}, "12-31-2099", "23:59:59"},
      {{1980, 1, 1, 12, 0, 0, 49}, "01-01-1980", "12:00:00"},
      {{1980, 1, 1, 12, 59, 59, 99}, "01-01-1980", "13:00:00"},
      {{1980, 1, 1, 12, 14, 59, 50}, "01-01-1980", "12:15:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date_text(c.now), c.date);
    EXPECT_EQ(time_text(c.now), c.time)
        << c.now.hour << ":" << c.now.minute << ":" << c.now.second << "." << c.now.hundredths;
  }
}

TEST(ClockTexts, ReadTheHostClockAtTheCall) {
  const LocalTime before = read_clock();
  const Text date = date_text();
  const Text time = time_text();
  const LocalTime after = read_clock();
  // Midnight may pass between the two readings, so the date may match either one.
  EXPECT_TRUE(date == date_text(before) || date == date_text(after)) << date;
  // Fixed-width fields sort like the times they show.
  EXPECT_LE(time_text(before), time);
  EXPECT_LE(time, time_text(after));
  EXPECT_GE(before.hundredths, 0);
  EXPECT_LE(before.hundredths, 99);
}

}  // namespace
}  // namespace qfn
