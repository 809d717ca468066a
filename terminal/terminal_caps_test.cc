// Tests of terminal capabilities: an entry's offers, dumb terminals, the conservative set.
#include "terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/test_support.h"

namespace qfn {
namespace {

// Checks what the terminfo reader gives for real entries, for missing or broken ones, and for the
// conservative set. A table of entries drives one parameterised test, where an empty formatted
// sequence stands for a capability the entry lacks; the tests after it take up single rules, among
// them sgr_fields on literal strings. Entries come from the machine's own terminfo database, so a
// missing one fails its test.
struct EntryCase {
  const char* term;
  ColourDepth colours;
  bool erase_characters, repeat, erase_in_pen_colour, hides_cursor;
};
// GoogleTest finds this by the argument's namespace when it prints a parameter, so it must stay
// beside EntryCase; without it a failure would show the struct's raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.term; }

class TerminfoEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(TerminfoEntry, OffersWhatItsEntryHas) {
  const EntryCase& c = GetParam();
  const std::optional<TerminalCaps> caps = terminfo_caps(c.term);
  // ASSERT ends the test here, since the lines below dereference the optional.
  ASSERT_TRUE(caps.has_value()) << "no terminfo entry for " << c.term;
  EXPECT_EQ(caps->entry, c.term);
  EXPECT_TRUE(caps->can_address());
  EXPECT_EQ(caps->colours, c.colours);
  // Asked for a count of 3, a terminal without the capability formats nothing, so emptiness alone
  // tells whether the entry has it.
  EXPECT_EQ(!caps->erase_characters(3).empty(), c.erase_characters);
  EXPECT_EQ(!caps->repeat_last(3).empty(), c.repeat);
  EXPECT_EQ(caps->erase_in_pen_colour, c.erase_in_pen_colour);
  EXPECT_EQ(!caps->cursor_hidden.empty(), c.hides_cursor);
  EXPECT_FALSE(caps->position_query.empty());
  // terminfo counts from 0; the caps from 1 as the console does.
  EXPECT_EQ(caps->move_to(5, 9), "\x1b[5;9H");
  // Padding is for real serial lines and never sent.
  EXPECT_EQ(caps->move_to(1, 1).find("$<"), std::string::npos);
  EXPECT_EQ(caps->sgr_reset.find("$<"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TerminfoEntry,
    ::testing::Values(EntryCase{"xterm-256color", ColourDepth::kSixteen, true, true, true, true},
                      EntryCase{"screen-256color", ColourDepth::kSixteen, false, false, false,
                                true},
                      EntryCase{"linux", ColourDepth::kEight, true, false, true, true},
                      EntryCase{"vt100", ColourDepth::kNone, false, false, false, false}),
    [](const auto& param_info) {
      // GoogleTest takes only letters, digits and underscores in these names, so xterm-256color
      // becomes xterm_256color. Two entries differing only in '-' and '_' would clash.
      std::string name = param_info.param.term;
      for (char& ch : name) ch = ch == '-' ? '_' : ch;
      return name;
    });

TEST(TerminalCaps, RepeatIsTheGlyphThenASequence) {
  const std::optional<TerminalCaps> xterm = terminfo_caps("xterm-256color");
  ASSERT_TRUE(xterm);
  EXPECT_EQ(xterm->repeat_last(1), "\x1b[1b");
  // The count leaves out the glyph already sent: 29 repeats after one glyph fill 30 cells.
  EXPECT_EQ(xterm->repeat_last(29), "\x1b[29b");
}

TEST(TerminalCaps, ADumbTerminalCannotPlaceTheCursor) {
  // Unlike an unknown name, dumb has an entry, so the result holds a value and only cup is empty.
  const std::optional<TerminalCaps> dumb = terminfo_caps("dumb");
  ASSERT_TRUE(dumb);
  EXPECT_FALSE(dumb->can_address());
}

TEST(TerminalCaps, NoUsableEntryMeansTheConservativeSet) {
  EXPECT_FALSE(terminfo_caps(nullptr));
  EXPECT_FALSE(terminfo_caps(""));
  EXPECT_FALSE(terminfo_caps("no-such-terminal-anywhere"));
  // A broken compiled entry where terminfo looks first.
  testing::ScratchDir dir;
  // A terminfo directory tree files an entry under the first letter of its name, so xbroken is
  // looked for at x/xbroken.
  std::filesystem::create_directories(dir.file("x"));
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // terminfo reads them.
  std::ofstream(dir.file("x/xbroken")) << "\x1a\x01 not a terminfo entry at all";
  {
    testing::ScopedVariable terminfo("TERMINFO", dir.path());
    EXPECT_FALSE(terminfo_caps("xbroken"));
    testing::ScopedVariable term("TERM", "xbroken");
    // An empty entry name is the mark of the conservative set: the broken entry must lead there
    // too, not to an error.
    EXPECT_EQ(environment_caps().entry, "");
  }
  testing::ScopedVariable unset("TERM", "");
  const TerminalCaps caps = environment_caps();
  EXPECT_EQ(caps.entry, "");
  EXPECT_TRUE(caps.can_address());
}

TEST(TerminalCaps, TheConservativeSetIsPlainAnsi) {
  const TerminalCaps caps = conservative_caps();
  EXPECT_EQ(caps.colours, ColourDepth::kEight);
  EXPECT_TRUE(caps.sgr_joins());
  EXPECT_EQ(caps.move_to(25, 80), "\x1b[25;80H");
  // Colour n is SGR 30 + n in front and 40 + n behind, so 4 gives 34 and, below, 1 gives 41.
  EXPECT_EQ(caps.foreground(4), "\x1b[34m");
  EXPECT_EQ(caps.background(1), "\x1b[41m");
  // Nothing a board terminal might not know.
  EXPECT_TRUE(caps.erase_characters(2).empty());
  EXPECT_TRUE(caps.repeat_last(2).empty());
  EXPECT_TRUE(caps.scroll_region(1, 24).empty());
  EXPECT_TRUE(caps.to_column(5).empty());
}

TEST(TerminalCaps, SgrFieldsOfOneSgrOnly) {
  EXPECT_EQ(sgr_fields("\x1b[1;31m"), (std::vector<int>{1, 31}));
  EXPECT_EQ(sgr_fields("\x1b[m"), (std::vector<int>{0}));
  EXPECT_EQ(sgr_fields("\x1b(B\x1b[m"), (std::vector<int>{0}));
  EXPECT_EQ(sgr_fields("\x1b[m\x0f"), (std::vector<int>{0}));
  EXPECT_EQ(sgr_fields("\x1b[m\x1b(B"), (std::vector<int>{0}));  // vt220's reset
  // Two SGRs in a row are refused, though both are valid, because the result speaks for exactly
  // one sequence.
  EXPECT_FALSE(sgr_fields("\x1b[31m\x1b[1m"));
  EXPECT_FALSE(sgr_fields("\x1b[?25l"));
  EXPECT_FALSE(sgr_fields(""));
}

// ansi's entry moves down with CSI B (cud1) and has a bare LF as its index;
// its reset also puts off the line-drawing font (SGR 10), which the
// renderer never leaves on.
TEST(TerminalCaps, AnIndexThatIsALineFeedMovesDownAndAResetDropsTheLineSetOff) {
  const std::optional<TerminalCaps> ansi = terminfo_caps("ansi");
  ASSERT_TRUE(ansi) << "no ansi entry on this machine";
  EXPECT_EQ(ansi->line_feed, "\n");
  EXPECT_EQ(ansi->sgr_reset, "\x1b[0m");
  const std::optional<TerminalCaps> xterm = terminfo_caps("xterm-256color");
  ASSERT_TRUE(xterm);
  EXPECT_EQ(xterm->line_feed, "\n");
  // The charset reset in front is kept here, a prefix that sgr_fields also accepts.
  EXPECT_EQ(xterm->sgr_reset, "\x1b(B\x1b[m");
}

}  // namespace
}  // namespace qfn
