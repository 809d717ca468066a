// Tests of code page 437: its glyphs, UTF-8 and raw forms, no control byte sent.
#include "terminal/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace qfn {
namespace {

// Checks the glyph table in both directions, then the bytes made from it, and last the choice of
// encoding from the locale. The table tests go from code to glyph and back, so a changed entry
// tends to show in more than one of them. The byte tests start from an empty string for each case,
// because the functions append. Only the locale test touches state outside itself, the LC_ALL
// variable, and it puts that back at the end.
TEST(Cp437, KnownGlyphs) {
  const struct {
    int code;
    char32_t point;
  } cases[] = {
      {0, 0x20},     {1, 0x263A},   {7, 0x2022},   {13, 0x266A},  {27, 0x2190},
      {31, 0x25BC},  {32, 0x20},    {65, 'A'},     {126, '~'},    {127, 0x2302},
      {128, 0x00C7}, {158, 0x20A7}, {176, 0x2591}, {196, 0x2500}, {219, 0x2588},
      {224, 0x03B1}, {250, 0x00B7}, {254, 0x25A0}, {255, 0x20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(c.code)), c.point) << "code " << c.code;
  }
}

TEST(Cp437, EveryVisibleCodeHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  // Leaves out 0 and 255, which share the blank of code 32 and would count as repeats.
  for (int code = 1; code < 255; ++code) {
    const char32_t point = cp437_to_unicode(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(point < 0x20 || (point >= 0x7F && point <= 0x9F)) << "code " << code;
    EXPECT_TRUE(seen.insert(point).second) << "code " << code << " repeats a glyph";
  }
}

TEST(Cp437, HighGlyphsMapBackButControlGlyphsDoNot) {
  for (int code = 128; code < 255; ++code) {
    EXPECT_EQ(unicode_to_cp437_high(cp437_to_unicode(static_cast<std::uint8_t>(code))), code);
  }
  // 'A' and CR fall below 0x80, U+263A and U+2302 belong to codes 1 and 127, and U+00A0 and U+20AC
  // are not in the table.
  for (char32_t point : {U'A', U'\u263A', U'\u2302', U'\u00A0', U'\u20AC', U'\r'}) {
    EXPECT_EQ(unicode_to_cp437_high(point), -1) << std::hex << static_cast<int>(point);
  }
}

TEST(Cp437, Utf8Encoding) {
  // 0x7FF and 0xFFFF are the last points that fit in two and three bytes, so a wrong limit in
  // append_utf8 shows here.
  const struct {
    char32_t point;
    const char* bytes;
  } cases[] = {
      {U'A', "A"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x2591, "\xE2\x96\x91"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x1F600, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_utf8(out, c.point);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(Cp437, RawModeSendsTheByteOrASafeStandIn) {
  // Code 128 is a C1 byte that opens no sequence, so it is expected unchanged.
  const struct {
    int code;
    std::string bytes;
  } cases[] = {
      {65, "A"},  {200, "\xC8"}, {128, "\x80"}, {254, "\xFE"}, {0, " "},
      {255, " "}, {1, "?"},      {10, "?"},     {27, "?"},     {127, "?"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_glyph(out, static_cast<std::uint8_t>(c.code), GlyphEncoding::kRawCp437);
    EXPECT_EQ(out, c.bytes) << "code " << c.code;
  }
}

TEST(Cp437, NoControlByteIsSent) {
  for (GlyphEncoding encoding : {GlyphEncoding::kUtf8, GlyphEncoding::kRawCp437}) {
    for (int code = 0; code < 256; ++code) {
      std::string out;
      append_glyph(out, static_cast<std::uint8_t>(code), encoding);
      // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and fail the
      // test for b < 32.
      for (unsigned char b : out) EXPECT_FALSE(b < 32 || b == 127) << "code " << code;
    }
  }
  std::string utf8;
  append_glyph(utf8, 3, GlyphEncoding::kUtf8);
  EXPECT_EQ(utf8, "\xE2\x99\xA5");
}

TEST(Cp437, EncodingFollowsTheLocaleWithoutChangingTheProcessLocale) {
  const char* before = std::getenv("LC_ALL");
  // Copied, since the setenv calls below may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved =
      before ? std::optional<std::string>(before) : std::nullopt;
  const std::string process_locale = std::setlocale(LC_CTYPE, nullptr);
  const struct {
    const char* locale;
    GlyphEncoding encoding;
  } cases[] = {
      {"C.UTF-8", GlyphEncoding::kUtf8},
      {"C", GlyphEncoding::kRawCp437},
      {"POSIX", GlyphEncoding::kRawCp437},
      {"xx_NOWHERE.utf8", GlyphEncoding::kUtf8},  // not installed: the name tells
      {"xx_NOWHERE.ISO-8859-1", GlyphEncoding::kRawCp437},
      {"xx_NOWHERE.UTF-8@euro", GlyphEncoding::kUtf8},
      {"xx_NOWHERE", GlyphEncoding::kRawCp437},  // no set named, none installed
  };
  for (const auto& c : cases) {
    // LC_ALL overrides LC_CTYPE and LANG, so the user's own settings do not affect the cases.
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(locale_encoding(), c.encoding) << c.locale;
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), process_locale) << c.locale;
  }
  // An unset variable is removed again, not left behind as an empty one.
  if (saved) {
    setenv("LC_ALL", saved->c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace qfn
