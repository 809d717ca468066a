// Tests of Latin-1 glyphs: their bytes, line drawing, stand-ins, never a control byte.
#include "terminal/latin1_glyphs.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/terminal_targets.h"

namespace qfn {
namespace {

std::string shown(const std::string& codes, const LineSet& lines) {
  std::string out;
  append_latin1_glyphs(
      out, std::span(reinterpret_cast<const std::uint8_t*>(codes.data()), codes.size()), lines);
  return out;
}

TEST(Latin1Glyphs, LatinOneGlyphsAsTheirBytesLinesThroughTheSetTheRestAsQuestionMarks) {
  const LineSet xterm = qfn::testing::caps_for("xterm-256color").line_set;
  const struct {
    const char* what;
    // A std::string, since the blanks case starts with a zero byte that would end a C string.
    std::string codes;
    std::string with_set;
    std::string without_set;
  } cases[] = {
      {"ASCII", "Ab 1", "Ab 1", "Ab 1"},
      {"accents, pound, yen, middle dot", "\x82\x9C\x9D\xFA", "\xE9\xA3\xA5\xB7",
       "\xE9\xA3\xA5\xB7"},
      {"plus-minus, squared, quarter, half, not, guillemets", "\xF1\xFD\xAC\xAB\xAA\xAE\xAF",
       "\xB1\xB2\xBC\xBD\xAC\xAB\xBB", "\xB1\xB2\xBC\xBD\xAC\xAB\xBB"},
      {"a double frame in single lines, one set run", "\xC9\xCD\xBB", "\x1b(0lqk\x1b(B", "+-+"},
      {"vertical lines around text",
       "\xBA"
       "a\xB3",
       "\x1b(0x\x1b(Ba\x1b(0x\x1b(B", "|a|"},
      {"blocks: the checker board where the set has no solid block", "\xDB\xB1", "\x1b(0aa\x1b(B",
       "##"},
      {"no glyph in either", "\x01\xE0\x7F", "???", "???"},
      {"blanks", std::string("\x00\xFF", 2), "  ", "  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.codes, xterm), c.with_set) << c.what;
    EXPECT_EQ(shown(c.codes, LineSet{}), c.without_set) << c.what;
  }
}

TEST(Latin1Glyphs, NeverSendAControlOrC1Byte) {
  const LineSet xterm = qfn::testing::caps_for("xterm-256color").line_set;
  for (int code = 0; code < 256; ++code) {
    const std::string codes(1, static_cast<char>(code));
    // The null pointer stands for the run with an empty set.
    for (const LineSet* lines : {&xterm, static_cast<const LineSet*>(nullptr)}) {
      std::string out = shown(codes, lines ? *lines : LineSet{});
      // A line glyph comes out as the on sequence, one byte, then the off sequence; both hold an
      // escape byte, so only the byte between them is kept for the check.
      if (lines && out.starts_with(lines->on)) out = out.substr(lines->on.size(), 1);
      ASSERT_EQ(out.size(), 1u) << code;
      const auto byte = static_cast<unsigned char>(out[0]);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && (byte < 0x80 || byte >= 0xA0)) << code;
    }
  }
}

TEST(Latin1Glyphs, PcAndBbsEntriesAreTheOnesWhoseLinesAreCodePage437Bytes) {
  const struct {
    const char* term;
    bool cp437;
  } cases[] = {
      {"ansi", true},   {"pcansi", true}, {"cons25", true},          {"xterm-256color", false},
      {"linux", false}, {"vt100", false}, {"screen-256color", false}};
  for (const auto& c : cases) {
    // True needs both lines in acsc: q sent as 0xC4 and x as 0xB3.
    EXPECT_EQ(qfn::testing::caps_for(c.term).shows_cp437, c.cp437) << c.term;
  }
}

}  // namespace
}  // namespace qfn
