// Tests of the plain terminal: plain text only, printed lines kept whole, no position.
#include "console/plain_terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "testing/test_support.h"

namespace qfn {
namespace {

TEST(PlainTerminal, PrintsGlyphsAsPlainTextAndNothingElse) {
  const struct {
    GlyphEncoding encoding;
    // Codes 72, 105, 1, 27, 7, 0, 200, 127 come out in order: 0 as a space in both encodings, 200
    // as the single byte C8 in raw CP437, and 1, 27, 7 and 127 there as "?", since those bytes
    // would act as controls.
    std::string expected;
  } cases[] = {
      {GlyphEncoding::kUtf8,
       "Hi\xE2\x98\xBA\xE2\x86\x90\xE2\x80\xA2 \xE2\x95\x9A\xE2\x8C\x82\n"
       "x typed\xE2\x98\xBA\xC3\xA9\n"},
      {GlyphEncoding::kRawCp437, "Hi??? \xC8?\nx typed?\x82\n"},
  };
  for (const auto& c : cases) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const int in = qfn::testing::pipe_holding("");
    {
      auto terminal = make_plain_terminal(in, out[1], c.encoding);
      // "Hi" then codes that are controls elsewhere
      for (int ch : {72, 105, 1, 27, 7, 0, 200, 127})
        terminal->flow_glyph(static_cast<std::uint8_t>(ch), 0x1E);
      // Adds no byte to the expected text, unlike glyph code 7 above, which is printed as a
      // bullet.
      terminal->bell();
      terminal->flow_newline();
      terminal->enter_full_screen();
      ScreenImage image;
      image.at(3, 3).ch = 'Q';
      // The Q at row 3, column 3 must not reach the pipe: the expected text goes straight from the
      // first newline to "x".
      terminal->sync(image, 4, true);
      terminal->flow_glyph('x', 0x9C);
      terminal->flow_glyph(' ', 0x07);
      terminal->echo_line("typed\x01\x82");
      terminal->flow_newline();
      terminal->finish();
    }
    // The terminal does not own this descriptor, and read_to_end sees the end of the pipe only
    // once its write end is closed.
    close(out[1]);
    EXPECT_EQ(testing::read_to_end(out[0]), c.expected);
    close(out[0]);
    close(in);
  }
}

TEST(PlainTerminal, KeepsAPrintedLineWholeWhereTheScreenWrapsIt) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const int in = qfn::testing::pipe_holding("");
  {
    auto terminal = make_plain_terminal(in, out[1], GlyphEncoding::kUtf8);
    terminal->flow_glyph('a', 7);
    // The wrap falls between the two glyphs and must add no byte, so "a" and "b" stay joined.
    terminal->flow_wrap();
    terminal->flow_glyph('b', 7);
    terminal->flow_newline();
    terminal->finish();
  }
  close(out[1]);
  EXPECT_EQ(testing::read_to_end(out[0]), "ab\n");
  close(out[0]);
  close(in);
}

TEST(PlainTerminal, IsNoTerminalAndKnowsNoPosition) {
  const int in = qfn::testing::pipe_holding("k");
  auto terminal = make_plain_terminal(in, STDERR_FILENO, GlyphEncoding::kUtf8);
  EXPECT_FALSE(terminal->input_is_terminal());
  EXPECT_FALSE(terminal->output_is_terminal());
  EXPECT_FALSE(terminal->start_position().has_value());
  EXPECT_EQ(terminal->read_key(), 'k');
  // The pipe held one byte, so the second read reports the end of input instead of a key.
  EXPECT_EQ(terminal->read_key(), kKeyEndOfInput);
  terminal->finish();
  close(in);
}

}  // namespace
}  // namespace qfn
