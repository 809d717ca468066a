// Tests of the renderer: exact screens, only the entry's sequences, few bytes, windows.
#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string_view>

#include "terminal/terminal_codes.h"
#include "testing/terminal_targets.h"

namespace qfn {
namespace {

using namespace std::string_literals;

using qfn::testing::NamedTarget;

// xterm-256color in UTF-8 with REP: the terminal most tests speak to.
const RenderTarget& xterm() {
  // Built on the first call and shared from then on, so references to it stay good for the whole
  // run. A test that needs another window size or encoding changes a copy.
  static const RenderTarget target = [] {
    RenderTarget t;
    t.caps = qfn::testing::caps_for("xterm-256color");
    // Set by hand because the tests of runs expect repeats; a target with this false must never be
    // sent one.
    t.repeat_works = true;
    return t;
  }();
  return target;
}

// A refresh as the terminal makes it before a key is awaited: the screen,
// then the cursor hidden if it is not to be shown.
std::string refresh(TerminalBelief& belief, const ScreenImage& image, int scrolled, bool visible,
                    const RenderTarget& target) {
  // The order matters: render_screen() hides the cursor itself when it paints, and the belief then
  // keeps hide_cursor() from sending the sequence a second time. Only a refresh that paints
  // nothing gets its hide from the second call.
  std::string bytes = render_screen(belief, image, scrolled, visible, target);
  if (!visible) bytes += hide_cursor(belief, target);
  return bytes;
}

// A terminal emulated in-process, fed what the renderer sends, that checks
// what it shows against an image.
class Emulator {
 public:
  Emulator(int rows, int columns, const RenderTarget& target = xterm())
      : terminal_(rows, columns), target_(target) {}

  void feed(std::string_view bytes) { terminal_.feed(bytes); }

  // Every cell of the top-left 80 x 25 looks like the image's, and the
  // cursor stands where the image has it (or is hidden).
  void expect_shows(const ScreenImage& image, bool cursor_visible, const std::string& when) const {
    expect_shows_part(image, kScreenRows, kScreenColumns, when);
    // A terminal that cannot hide its cursor shows it wherever it is.
    EXPECT_EQ(terminal_.cursor_visible(), cursor_visible || target_.caps.cursor_hidden.empty())
        << when;
    if (cursor_visible) {
      EXPECT_EQ(terminal_.cursor_row(), image.row) << when;
      EXPECT_EQ(terminal_.cursor_column(), std::min(image.column, kScreenColumns)) << when;
    }
  }

  // The image's known cells in its top-left `rows` x `columns`.
  void expect_shows_part(const ScreenImage& image, int rows, int columns,
                         const std::string& when) const {
    int wrong = 0;
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= columns && wrong < 5; ++c) {
        if (!image.known(r, c)) continue;
        const std::string problem =
            qfn::testing::look_difference(image.at(r, c), terminal_.cell(r, c), target_);
        if (!problem.empty()) {
          ++wrong;
          ADD_FAILURE() << when << ": cell " << r << "," << c << ": " << problem;
        }
      }
    }
  }

  // The glyphs of row `r` (1-based), blanks as spaces.
  std::u32string row_glyphs(int r) const {
    // Covers the terminal's full width, not the model's 80 columns, so the result can be compared
    // with a whole row of spaces in a window of any size.
    std::u32string glyphs;
    for (int c = 1; c <= terminal_.columns(); ++c) glyphs += terminal_.cell(r, c).ch;
    return glyphs;
  }
  bool cursor_visible() const { return terminal_.cursor_visible(); }

 private:
  qfn::testing::EmulatedTerminal terminal_;
  RenderTarget target_;
};

// Nothing is clipped: the text must end by column 80. The cast keeps codes above 127 right where
// char is signed. A literal passed here ends at its first zero byte, so a cell with code 0 has to
// be set directly. On an image with unknown cells use write_known(), which clears their marks too.
void put_text(ScreenImage& image, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char ch : text) image.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), attr};
}

void fill(ScreenImage& image, Cell cell) { image.cells.fill(cell); }

// Rows 1-24 move up by one; the new row 24 is blank in `attr`.
void scroll_window(ScreenImage& image, std::uint8_t attr) {
  // Goes from the top down so that each row is read before it is overwritten: row 1 takes row 2,
  // then row 2 takes row 3. From the bottom up, row 24 would end up in every row. Row 25 is not
  // touched.
  for (int r = 1; r < 24; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) image.at(r, c) = image.at(r + 1, c);
  }
  // Row 24 may be blanked only now, after the loop has copied it to row 23.
  for (int c = 1; c <= kScreenColumns; ++c) image.at(24, c) = Cell{32, attr};
}

// A screen with nothing to shorten: neighbours in a row always differ, so there are no runs to
// repeat and no blanks to erase. Cell (1, 1) is 'A' + 8 = 'I' in attribute 2. Attributes run from
// 1 to 15, which is never black on black, so every glyph can be seen.
ScreenImage text_screen() {
  ScreenImage image;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      image.at(r, c) = Cell{static_cast<std::uint8_t>('A' + (r * 7 + c) % 26),
                            static_cast<std::uint8_t>(1 + (r + c / 10) % 15)};
    }
  }
  return image;
}

// Fails unless every control byte starts a sequence the terminal's entry has.
void expect_only_own_controls(std::string_view bytes, const std::string& when,
                              const RenderTarget& target = xterm()) {
  EXPECT_EQ(qfn::testing::foreign_sequence(bytes, target.caps), "") << when;
}

// One edit and the refresh after it. `scrolls` must equal the number of scroll_window() calls in
// `edit`, since the renderer is told only the count; `what` names the step in failures.
struct Step {
  const char* what;
  std::function<void(ScreenImage&)> edit;
  int scrolls = 0;
  bool cursor_visible = false;
};

void run_steps(Emulator& term, const std::vector<Step>& steps,
               const RenderTarget& target = xterm()) {
  TerminalBelief belief;
  ScreenImage image;
  for (const Step& step : steps) {
    step.edit(image);
    const std::string bytes = refresh(belief, image, step.scrolls, step.cursor_visible, target);
    expect_only_own_controls(bytes, step.what, target);
    term.feed(bytes);
    term.expect_shows(image, step.cursor_visible, step.what);
  }
}

const std::vector<Step>& scripted_steps() {
  static const std::vector<Step> steps = {
      {"clear in yellow on blue",
       [](ScreenImage& s) {
         fill(s, Cell{32, 0x1E});
       }},
      {"title", [](ScreenImage& s) { put_text(s, 1, 30, "Configuration", 0x1F); }},
      {"colours and blink",
       [](ScreenImage& s) {
         put_text(s, 3, 1, "dim", 0x04);
         put_text(s, 3, 5, "bright", 0x4C);
         put_text(s, 3, 12, "blinking", 0x9A);
         put_text(s, 3, 21, "plain", 0x07);
       }},
      {"overwrite part of a word", [](ScreenImage& s) { put_text(s, 3, 6, "RIG", 0x4C); }},
      {"column 80 then column 1 below",
       [](ScreenImage& s) {
         put_text(s, 5, 78, "xyz", 0x0F);
         put_text(s, 6, 1, "next", 0x0F);
       }},
      {"row 25 up to column 80", [](ScreenImage& s) { put_text(s, 25, 71, "0123456789", 0x70); }},
      {"box drawing and control glyphs",
       [](ScreenImage& s) {
         put_text(s, 10, 10, "\xC9\xCD\xCD\xBB\x01\x02\x1B\x7F\x0D\x0A", 0x0B);
         s.at(11, 10) = Cell{0, 0x3F};
         s.at(11, 11) = Cell{255, 0x3F};
       }},
      {"prompt with cursor",
       [](ScreenImage& s) {
         put_text(s, 12, 1, "Name? abc", 0x07);
         s.row = 12;
         s.column = 10;
       },
       0, true},
      {"typed one more",
       [](ScreenImage& s) {
         put_text(s, 12, 10, "d", 0x07);
         s.column = 11;
       },
       0, true},
      {"cursor in pending wrap column",
       [](ScreenImage& s) {
         put_text(s, 14, 73, "12345678", 0x07);
         s.row = 14;
         s.column = 81;
       },
       0, true},
      {"two scrolls",
       [](ScreenImage& s) {
         scroll_window(s, 0x1E);
         scroll_window(s, 0x02);
         put_text(s, 24, 1, "after scroll", 0x02);
       },
       2},
      {"clear to black",
       [](ScreenImage& s) {
         fill(s, Cell{32, 0x07});
       }},
  };
  return steps;
}

// Every checked terminal in UTF-8 (raw code page 437 cannot be read back
// from the emulator cell by cell; its bytes are checked below).
std::vector<NamedTarget> utf8_targets() {
  std::vector<NamedTarget> targets;
  for (NamedTarget& t : qfn::testing::every_target()) {
    if (t.target.encoding == GlyphEncoding::kUtf8) targets.push_back(std::move(t));
  }
  return targets;
}

class RendererOn : public ::testing::TestWithParam<NamedTarget> {};

// One script for every entry, whatever it lacks: the comparison uses the same target, so a
// terminal without colours is not blamed for missing ones.
TEST_P(RendererOn, ScriptedEditsShowExactlyOnAn80By25Terminal) {
  Emulator term(25, 80, GetParam().target);
  run_steps(term, scripted_steps(), GetParam().target);
}

TEST_P(RendererOn, RandomEditsStayExactAndUseOnlyTheEntrysSequences) {
  const RenderTarget& target = GetParam().target;
  // A fixed seed, so a failure comes back on the next run with the same standard library. Adding
  // or removing a pick() call changes everything drawn after it.
  std::mt19937 random(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  Emulator term(25, 80, target);
  TerminalBelief belief;
  ScreenImage image;
  for (int round = 0; round < 60; ++round) {
    // Starts from zero each round, because the count is of scrolls since the belief was last
    // brought up to date.
    int scrolls = 0;
    for (int edits = pick(0, 20); edits > 0; --edits) {
      const int kind = pick(0, 99);
      // Of 100 draws, 3 clear the screen, 5 scroll it and 92 write text. Edits mix freely within a
      // round, so text may come before or after a scroll while the renderer sees only the final
      // image and the count.
      if (kind < 3) {
        fill(image, Cell{32, static_cast<std::uint8_t>(pick(0, 255))});
      } else if (kind < 8) {
        scroll_window(image, static_cast<std::uint8_t>(pick(0, 255)));
        ++scrolls;
      } else {
        const int row = pick(1, 25);
        const int column = pick(1, 80);
        const auto attr = static_cast<std::uint8_t>(pick(0, 255));
        // Two times in three a printable character, else any byte at all, control codes and
        // line-drawing glyphs included.
        const auto ch = static_cast<std::uint8_t>(pick(0, 2) ? pick(32, 126) : pick(0, 255));
        // When true, one glyph fills the stretch, which gives the renderer runs to repeat or
        // erase; else each cell gets its own printable character.
        const bool run = pick(0, 1);
        // The bound is drawn again before each cell, so the stretch goes on until a draw falls
        // short: at column + 3, draws of 0, 1 and 2 end it. It never passes column 80.
        for (int c = column; c <= std::min(80, column + pick(0, 30)); ++c) {
          image.at(row, c) = Cell{run ? ch : static_cast<std::uint8_t>(pick(32, 126)), attr};
        }
      }
    }
    image.row = pick(1, 25);
    // 81 is included on purpose: the cursor then stands just past a full row.
    image.column = pick(1, 81);
    const bool visible = pick(0, 1);
    const std::string when = GetParam().name + " round " + std::to_string(round);
    const std::string bytes = refresh(belief, image, scrolls, visible, target);
    expect_only_own_controls(bytes, when, target);
    term.feed(bytes);
    term.expect_shows(image, visible, when);
    // After a failure the belief no longer matches the emulator, and later rounds would only
    // report the same trouble again.
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, RendererOn, ::testing::ValuesIn(utf8_targets()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(TerminalRenderer, ScriptedEditsShowExactlyOnAn80By25Terminal) {
  Emulator term(25, 80);
  run_steps(term, scripted_steps());
}

// Here column 80 is not the last and row 25 not the bottom, so a glyph in column 80 moves the
// cursor on to 81 instead of leaving it at the edge. The target must be told the emulator's size,
// as the renderer learns it from nowhere else.
TEST(TerminalRenderer, ScriptedEditsShowInTheTopLeftOfALargerTerminal) {
  RenderTarget large = xterm();
  large.window_columns = 132;
  large.window_rows = 40;
  Emulator term(40, 132, large);
  run_steps(term, scripted_steps(), large);
}

TEST(TerminalRenderer, RandomEditsStayExact) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    Emulator term(seed % 2 ? 25 : 30, seed % 2 ? 80 : 90);
    TerminalBelief belief;
    ScreenImage image;
    for (int round = 0; round < 150; ++round) {
      int scrolls = 0;
      for (int edits = pick(0, 30); edits > 0; --edits) {
        const int kind = pick(0, 99);
        if (kind < 2) {
          fill(image, Cell{32, static_cast<std::uint8_t>(pick(0, 255))});
        } else if (kind < 6) {
          const int n = pick(1, 5);
          for (int i = 0; i < n; ++i) scroll_window(image, static_cast<std::uint8_t>(pick(0, 255)));
          scrolls += n;
        } else {
          const int row = pick(1, 25);
          const int column = pick(1, 80);
          const auto attr = static_cast<std::uint8_t>(pick(0, 255));
          for (int c = column; c <= std::min(80, column + pick(0, 12)); ++c) {
            image.at(row, c) =
                Cell{static_cast<std::uint8_t>(pick(0, 3) ? pick(32, 126) : pick(0, 255)), attr};
          }
        }
      }
      if (pick(0, 20) == 0) belief = TerminalBelief{};  // a resize or a child forgot it
      image.row = pick(1, 25);
      image.column = pick(1, 81);
      const bool visible = pick(0, 1);
      const std::string when = "seed " + std::to_string(seed) + " round " + std::to_string(round);
      RenderTarget window = xterm();  // the terminal's size, as the terminal tells it
      window.window_rows = seed % 2 ? 25 : 30;
      window.window_columns = seed % 2 ? 80 : 90;
      const std::string bytes = refresh(belief, image, scrolls, visible, window);
      expect_only_own_controls(bytes, when);
      term.feed(bytes);
      term.expect_shows(image, visible, when);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(TerminalRenderer, UnknownBeliefRepaintsOverWhateverTheTerminalShows) {
  Emulator term(25, 80);
  term.feed(
      "\x1b[41;5mjunk\x1b[10;70Hmore junk that wraps past the edge\x1b[?25l\x1b[2;5r\x1b[3;1H");
  const ScreenImage image = text_screen();
  TerminalBelief belief;
  const std::string bytes = refresh(belief, image, 3, false, xterm());
  term.feed(bytes);
  term.expect_shows(image, false, "repaint");
}

TEST(TerminalRenderer, ModelScrollArrivesAsATerminalScroll) {
  Emulator term(25, 80);
  ScreenImage image = text_screen();
  TerminalBelief belief;
  // The full repaint serves twice: it brings belief and emulator to the same screen, and its
  // length is what the scroll is measured against.
  const std::string repaint = refresh(belief, image, 0, false, xterm());
  term.feed(repaint);
  for (int i = 0; i < 3; ++i) scroll_window(image, 0x07);
  put_text(image, 24, 1, "new last line", 0x07);
  const std::string bytes = refresh(belief, image, 3, false, xterm());
  // The region of rows 1 to 24 keeps row 25 still while the rest moves up.
  EXPECT_NE(bytes.find(xterm().caps.scroll_region(1, 24)), std::string::npos);
  // Less than a tenth of the repaint: after the scroll only the new text and the blank rows are
  // left to bring about.
  EXPECT_LT(bytes.size() * 10, repaint.size()) << bytes.size() << " vs " << repaint.size();
  term.feed(bytes);
  term.expect_shows(image, false, "after scroll");
}

// Pins down how few bytes common small changes cost. Only the belief carries over from call to
// call, no emulator being involved, so each count depends on where the refresh before it left
// cursor and pen.
TEST(TerminalRenderer, ByteCountsOfSmallRefreshes) {
  const TerminalCaps& caps = xterm().caps;
  ScreenImage image = text_screen();
  // Eight characters, so columns 6 to 8 are blanks in the pen 0x07, and the cursor stands on the
  // second of them.
  put_text(image, 5, 1, "Name?   ", 0x07);
  image.row = 5;
  image.column = 7;
  TerminalBelief belief;
  refresh(belief, image, 0, true, xterm());
  // The same image and cursor again: nothing at all may be sent.
  EXPECT_EQ(refresh(belief, image, 0, true, xterm()), "");
  EXPECT_EQ(refresh(belief, image, 0, false, xterm()), caps.cursor_hidden);
  EXPECT_EQ(refresh(belief, image, 0, false, xterm()), "");

  // A move such as ESC [17;40H takes 8 bytes, which leaves 8 for a pen change and the glyph.
  image.at(17, 40).ch = '#';
  EXPECT_LE(refresh(belief, image, 0, false, xterm()).size(), 16u);
  // The cell right of the one just written, where the cursor already stands. Foreground,
  // background and blink all change, hence the larger limit.
  image.at(17, 41) = Cell{'%', 0x9C};
  EXPECT_LE(refresh(belief, image, 0, false, xterm()).size(), 20u);

  // Typing at a prompt: the glyph alone, the cursor moves on by itself.
  refresh(belief, image, 0, true, xterm());
  // The first glyph still has to take the pen back from the blinking 0x9C, so it is allowed up to
  // 12 bytes. After it pen and cursor are both right for column 8, and the next glyph must go out
  // as one byte.
  image.at(5, 7).ch = 'q';
  image.column = 8;
  const std::string first = refresh(belief, image, 0, true, xterm());
  EXPECT_LE(first.size(), 12u) << ::testing::PrintToString(first);
  image.at(5, 8).ch = 'r';
  image.column = 9;
  EXPECT_EQ(refresh(belief, image, 0, true, xterm()), "r");
  // Backspace over it: a step back, a blank, a step back.
  image.at(5, 8).ch = ' ';
  image.column = 8;
  EXPECT_EQ(refresh(belief, image, 0, true, xterm()), caps.backspace + " " + caps.backspace);
}

// Calls render_screen() directly where refresh() would add the hide itself and so cover up which
// of the two sent it.
TEST(TerminalRenderer, ARefreshWithNothingToPaintLeavesTheCursorAsItIs) {
  const TerminalCaps& caps = xterm().caps;
  ScreenImage image = text_screen();
  image.row = 3;
  image.column = 4;
  TerminalBelief belief;
  refresh(belief, image, 0, true, xterm());
  // Nothing changed: a child program run next finds the cursor shown.
  EXPECT_EQ(render_screen(belief, image, 0, false, xterm()), "");
  // The belief still has the cursor shown, because the call before sent nothing; the first hide
  // sends the sequence and records it, the second finds nothing to do.
  EXPECT_EQ(hide_cursor(belief, xterm()), caps.cursor_hidden);
  EXPECT_EQ(hide_cursor(belief, xterm()), "");
  // Something to paint: hidden first.
  refresh(belief, image, 0, true, xterm());
  image.at(9, 9).ch = '#';
  EXPECT_TRUE(render_screen(belief, image, 0, false, xterm()).starts_with(caps.cursor_hidden));
}

TEST(TerminalRenderer, RunsGoOutAsRepeatsAndErasesWhereTheyAreShorter) {
  const TerminalCaps& caps = xterm().caps;
  ScreenImage image;
  TerminalBelief belief;
  refresh(belief, image, 0, false, xterm());
  put_text(image, 3, 1, std::string(30, '\xCD'), 0x07);  // a frame line
  std::string bytes = refresh(belief, image, 0, false, xterm());
  EXPECT_NE(bytes.find("\u2550" + caps.repeat_last(29)), std::string::npos)
      << ::testing::PrintToString(bytes);
  EXPECT_LT(bytes.size(), 20u);
  // Without REP found working, the glyph is written every time.
  RenderTarget no_repeat = xterm();
  no_repeat.repeat_works = false;
  TerminalBelief fresh;
  EXPECT_EQ(refresh(fresh, image, 0, false, no_repeat).find(caps.repeat_last(29)),
            std::string::npos);

  // Blanks over the frame line: a repeated blank where more of the row is
  // painted after them (an erase would need a step right), without REP an
  // erase of the run; where nothing after them is painted, an erase even
  // with REP (a byte shorter); and an erase to the end of the row.
  put_text(image, 3, 5, std::string(20, ' '), 0x07);
  put_text(image, 3, 29, "x", 0x07);
  TerminalBelief before = belief;
  bytes = refresh(belief, image, 0, false, xterm());
  EXPECT_NE(bytes.find(" " + caps.repeat_last(19)), std::string::npos)
      << ::testing::PrintToString(bytes);
  bytes = refresh(before, image, 0, false, no_repeat);
  EXPECT_NE(bytes.find(caps.erase_characters(20)), std::string::npos)
      << ::testing::PrintToString(bytes);
  put_text(image, 3, 5, std::string(20, '\xCD'), 0x07);
  refresh(belief, image, 0, false, xterm());
  put_text(image, 3, 5, std::string(20, ' '), 0x07);
  bytes = refresh(belief, image, 0, false, xterm());
  EXPECT_NE(bytes.find(caps.erase_characters(20)), std::string::npos)
      << ::testing::PrintToString(bytes);
  put_text(image, 3, 1, std::string(80, ' '), 0x07);
  bytes = refresh(belief, image, 0, false, xterm());
  EXPECT_NE(bytes.find(caps.erase_to_line_end), std::string::npos)
      << ::testing::PrintToString(bytes);
  Emulator term(25, 80);
  TerminalBelief replay;
  term.feed(refresh(replay, image, 0, false, xterm()));
  term.expect_shows(image, false, "after the erases");
}

// A closed dialog: its blanks up to the frame's right edge go out as an
// erase of the rest of the row and the edge drawn again, on a terminal
// without ECH or REP.
TEST(TerminalRenderer, BlanksBeforeAnEdgeGoOutAsAnEraseOfTheRowAndTheEdgeAgain) {
  RenderTarget screen;
  screen.caps = qfn::testing::caps_for("screen-256color");
  ScreenImage image;
  // Text elsewhere, so that erasing the whole screen is no way out.
  for (int row = 12; row <= 24; ++row) put_text(image, row, 1, std::string(70, 'T'), 0x07);
  for (int row = 5; row <= 8; ++row) {
    put_text(image, row, 10, std::string(50, 'B'), 0x4E);  // the dialog
    put_text(image, row, 60, "\xBA", 0x1F);                // the frame's edge
  }
  Emulator term(25, 80, screen);
  TerminalBelief belief;
  term.feed(refresh(belief, image, 0, false, screen));
  for (int row = 5; row <= 8; ++row) put_text(image, row, 10, std::string(50, ' '), 0x07);
  const std::string bytes = refresh(belief, image, 0, false, screen);
  EXPECT_NE(bytes.find(screen.caps.erase_to_line_end), std::string::npos)
      << ::testing::PrintToString(bytes);
  EXPECT_LT(bytes.size(), 4u * 30) << ::testing::PrintToString(bytes);  // 50 blanks a row otherwise
  term.feed(bytes);
  term.expect_shows(image, false, "after the close");
}

TEST(TerminalRenderer, GlyphsAreWrittenWithAutowrapOff) {
  const TerminalCaps& caps = xterm().caps;
  ScreenImage image;
  // The bottom right corner is the cell where autowrap matters most: a glyph there could make the
  // terminal wrap and scroll.
  put_text(image, 25, 80, "x", 0x07);
  TerminalBelief belief;
  // With the cursor believed hidden already, no hide sequence comes before the start that is
  // checked.
  belief.cursor_shown = false;
  const std::string bytes = refresh(belief, image, 0, false, xterm());
  // An empty belief does not know the scroll region, so that is reset first, and autowrap is
  // turned off before the first glyph.
  const std::string start = caps.scroll_region(1, 25) + caps.autowrap_off;
  EXPECT_TRUE(bytes.starts_with(start)) << ::testing::PrintToString(bytes);
  // The search begins after the start, so a second copy anywhere later would be found.
  EXPECT_EQ(bytes.find(caps.autowrap_off, start.size()), std::string::npos);
  image.at(25, 79).ch = 'y';
  EXPECT_EQ(refresh(belief, image, 0, false, xterm()).find(caps.autowrap_off), std::string::npos);
  // A child turned it back on: only a refresh that writes needs it again.
  belief.autowrap_off = false;
  // Only the cursor changes, from hidden to shown at row 1, column 1. No glyph is written, so
  // autowrap must not be mentioned.
  EXPECT_EQ(refresh(belief, image, 0, true, xterm()), caps.home + caps.cursor_shown);
  image.at(1, 1).ch = 'z';
  EXPECT_TRUE(refresh(belief, image, 0, true, xterm()).starts_with(caps.autowrap_off));
}

TEST(TerminalRenderer, AKnownScrollRegionIsNotResetAgain) {
  ScreenImage image = text_screen();
  TerminalBelief belief;
  belief.whole_screen_scrolls = true;
  EXPECT_EQ(refresh(belief, image, 0, false, xterm()).find(xterm().caps.scroll_region(1, 25)),
            std::string::npos);
}

TEST(TerminalRenderer, FirstRefreshOfAMostlyBlankScreenErasesInsteadOfWritingEveryCell) {
  ScreenImage image;
  fill(image, Cell{32, 0x17});
  put_text(image, 1, 1, "Top", 0x1F);
  TerminalBelief belief;
  const std::string bytes = refresh(belief, image, 0, false, xterm());
  // The clear fills the window in the pen's colour, here the blue of 0x17, which leaves only "Top"
  // to write. Written cell by cell the screen would take 2000 glyphs.
  EXPECT_NE(bytes.find(xterm().caps.clear), std::string::npos);
  EXPECT_LT(bytes.size(), 60u);
  Emulator term(25, 80);
  term.feed(bytes);
  term.expect_shows(image, false, "erased");
}

// On this entry an erase leaves the terminal's own background whatever the pen is. Black is shown
// as that background, so a clear is still right for blanks in 0x07.
TEST(TerminalRenderer, WithoutErasesInThePensColourBlackIsTheTerminalsOwnBackground) {
  RenderTarget screen;
  screen.caps = qfn::testing::caps_for("screen-256color");  // no bce
  ScreenImage image;
  fill(image, Cell{32, 0x07});
  put_text(image, 3, 3, "Top", 0x1F);
  TerminalBelief belief;
  const std::string bytes = refresh(belief, image, 0, false, screen);
  EXPECT_NE(bytes.find(screen.caps.clear), std::string::npos);
  EXPECT_LT(bytes.size(), 60u);
  Emulator term(25, 80, screen);
  term.feed(bytes);
  term.expect_shows(image, false, "erased");
}

// The other side of the test above: the blanks are on blue, which an erase cannot leave here, so
// neither the clear nor the erase of a row may be used.
TEST(TerminalRenderer, WithoutErasesInThePensColourBlanksAreWritten) {
  RenderTarget screen;
  screen.caps = qfn::testing::caps_for("screen-256color");  // no bce
  ScreenImage image;
  fill(image, Cell{32, 0x17});
  TerminalBelief belief;
  const std::string bytes = refresh(belief, image, 0, false, screen);
  EXPECT_EQ(bytes.find(screen.caps.clear), std::string::npos);
  EXPECT_EQ(bytes.find(screen.caps.erase_to_line_end), std::string::npos);
  Emulator term(25, 80, screen);
  term.feed(bytes);
  term.expect_shows(image, false, "written");
}

TEST(TerminalRenderer, ControlCodesInCellsNeverReachTheTerminal) {
  ScreenImage image;
  int code = 0;
  for (Cell& cell : image.cells) {
    // Sixteen codes, taken in turn: ASCII controls, the two blanks 0 and 255, and 155, which is
    // the 8-bit form of ESC [. As 37 is odd, the attribute goes through all 256 values before it
    // repeats, so the codes also meet many pen changes.
    const std::uint8_t controls[] = {0, 1, 7, 8, 9, 10, 12, 13, 14, 24, 26, 27, 31, 127, 255, 155};
    cell = Cell{controls[code % 16], static_cast<std::uint8_t>(code * 37)};
    ++code;
  }
  for (const NamedTarget& t : qfn::testing::every_target()) {
    TerminalBelief belief;
    const std::string bytes = refresh(belief, image, 0, true, t.target);
    expect_only_own_controls(bytes, t.name, t.target);
    // For the raw encodings only the check of the sequences applies.
    if (t.target.encoding == GlyphEncoding::kUtf8) {
      Emulator term(25, 80, t.target);
      term.feed(bytes);
      term.expect_shows(image, true, t.name);
    }
  }
}

RenderTarget raw(GlyphEncoding encoding) {
  RenderTarget target = xterm();
  target.encoding = encoding;
  return target;
}

TEST(TerminalRenderer, RawModeSendsCp437BytesThemselves) {
  ScreenImage image;
  put_text(image, 1, 1, "\xC9\xCD\xBB\xB0\x80", 0x07);
  TerminalBelief belief;
  const std::string bytes = refresh(belief, image, 0, false, raw(GlyphEncoding::kRawCp437));
  EXPECT_NE(bytes.find("\xC9\xCD\xBB\xB0\x80"), std::string::npos);
  // 0xE2 is the first byte of the line-drawing glyphs in UTF-8, as in E2 95 90 for the double
  // line, so its absence shows that nothing was encoded.
  EXPECT_EQ(bytes.find("\xE2"), std::string::npos);
}

TEST(TerminalRenderer, RawModeNeverSendsAByteThatOpensAC1SequenceUnlessForced) {
  const std::string openers = "\x90\x98\x9B\x9D\x9E\x9F";
  ScreenImage image;
  put_text(image, 2, 1, openers + "\x80\x91\x9C", 0x07);
  TerminalBelief belief;
  const std::string bytes = refresh(belief, image, 0, false, raw(GlyphEncoding::kRawCp437));
  EXPECT_EQ(bytes.find_first_of(openers), std::string::npos) << ::testing::PrintToString(bytes);
  EXPECT_NE(bytes.find("??????\x80\x91\x9C"), std::string::npos);
  TerminalBelief forced;
  EXPECT_NE(refresh(forced, image, 0, false, raw(GlyphEncoding::kForcedCp437))
                .find(openers + "\x80\x91\x9C"),
            std::string::npos);
}

TEST(TerminalRenderer, PenChangesNameOnlyWhatChanges) {
  RenderTarget linux_console;
  linux_console.caps = qfn::testing::caps_for("linux");
  RenderTarget vt100;
  vt100.caps = qfn::testing::caps_for("vt100");
  const RenderTarget cp437 = raw(GlyphEncoding::kRawCp437);
  const struct {
    const char* what;
    const RenderTarget& target;
    std::optional<std::uint8_t> from;
    std::uint8_t to;
    PenColours colours;
    std::string bytes;
  } cases[] = {
      {"reset then every field", xterm(), std::nullopt, 0x07, PenColours::kExact,
       codes::sgr({0, 37, 40})},
      {"bright blinking on blue", xterm(), std::nullopt, 0x9E, PenColours::kExact,
       codes::sgr({0, 93, 44, 5})},
      {"nothing changes", xterm(), 0x07, 0x07, PenColours::kExact, ""},
      {"bright foreground", xterm(), 0x07, 0x0F, PenColours::kExact, codes::sgr({97})},
      {"background", xterm(), 0x07, 0x17, PenColours::kExact, codes::sgr({44})},
      {"blink on", xterm(), 0x07, 0x87, PenColours::kExact, codes::sgr({5})},
      {"blink off resets", xterm(), 0x9E, 0x1E, PenColours::kExact, codes::sgr({0, 93, 44})},
      {"both colours", xterm(), 0x70, 0x08, PenColours::kExact, codes::sgr({90, 40})},
      {"the terminal's own colours", xterm(), std::nullopt, 0x07, PenColours::kTerminalDefaults,
       codes::sgr({0})},
      {"own background stays", xterm(), 0x07, 0x0E, PenColours::kTerminalDefaults,
       codes::sgr({93})},
      {"back to the own colours", xterm(), 0x1E, 0x07, PenColours::kTerminalDefaults,
       codes::sgr({39, 49})},
      {"dark foreground on blue", xterm(), 0x07, 0x10, PenColours::kTerminalDefaults,
       codes::sgr({30, 44})},
      {"8 colours: bright as bold", linux_console, 0x07, 0x0F, PenColours::kExact, codes::sgr({1})},
      {"8 colours: yellow", linux_console, 0x07, 0x0E, PenColours::kExact, codes::sgr({33, 1})},
      {"8 colours: bold off resets", linux_console, 0x0F, 0x07, PenColours::kExact,
       codes::sgr({0, 37, 40})},
      {"code page 437: bright as bold", cp437, 0x07, 0x0C, PenColours::kExact, codes::sgr({31, 1})},
      {"no colours: bright as bold", vt100, 0x07, 0x1F, PenColours::kExact, codes::sgr({1})},
      {"no colours: the inverse bar", vt100, 0x07, 0x70, PenColours::kExact, codes::sgr({7})},
      {"no colours: colours alone change nothing", vt100, 0x07, 0x12, PenColours::kExact, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_pen_change(out, c.target, c.from, c.to, c.colours);
    EXPECT_EQ(out, c.bytes) << c.what;
  }
}

TEST(TerminalRenderer, TheSequenceCheckCatchesWhatAnEntryLacks) {
  using qfn::testing::caps_for;
  using qfn::testing::foreign_sequence;
  const TerminalCaps linux_console = caps_for("linux");
  const TerminalCaps screen = caps_for("screen-256color");
  const TerminalCaps vt100 = caps_for("vt100");
  EXPECT_EQ(foreign_sequence("ab" + codes::sgr({0, 33, 1}) + "\r\n", linux_console), "");
  EXPECT_NE(foreign_sequence(codes::sgr({93}), linux_console), "");  // 16 colours
  EXPECT_NE(foreign_sequence(codes::sgr({25}), linux_console),
            "");                                       // no way to switch blink off alone
  EXPECT_NE(foreign_sequence("\x1b[4X", screen), "");  // no ECH
  EXPECT_NE(foreign_sequence(std::string(codes::kCursorHidden), vt100), "");  // no cursor hiding
  EXPECT_NE(foreign_sequence(codes::sgr({31}), vt100), "");                   // no colour
  EXPECT_NE(foreign_sequence("\x1b[H", caps_for("dumb")), "");  // no cursor addressing
}

// --- Cells nobody wrote, and windows of other sizes --------------------------

std::u32string u32(std::string_view text) { return std::u32string(text.begin(), text.end()); }

// A terminal that shows a shell's lines before the program starts.
void feed_shell_lines(Emulator& term, int rows) {
  for (int r = 1; r <= rows; ++r)
    term.feed("\x1b[" + std::to_string(r) + "Hshell line " + std::to_string(r));
}

// A screen on which the program has written nothing yet: rendering it must leave every cell of the
// terminal alone until write_known() clears some marks.
ScreenImage all_unknown() {
  ScreenImage image;
  image.unknown.set();
  return image;
}

void write_known(ScreenImage& image, int row, int column, std::string_view text,
                 std::uint8_t attr) {
  for (char ch : text) {
    image.unknown.reset((row - 1) * kScreenColumns + column - 1);
    image.at(row, column++) = Cell{static_cast<std::uint8_t>(ch), attr};
  }
}

// The model's scroll of rows 1-24, the unknown cells moving with the rest.
void scroll_model(ScreenImage& image, std::uint8_t attr) {
  scroll_window(image, attr);
  for (int i = 0; i < 23 * kScreenColumns; ++i)
    image.unknown[i] = image.unknown[i + kScreenColumns];
  for (int i = 23 * kScreenColumns; i < 24 * kScreenColumns; ++i) image.unknown.reset(i);
}

RenderTarget xterm_window(int columns, int rows) {
  RenderTarget target = xterm();
  target.window_columns = columns;
  target.window_rows = rows;
  return target;
}

TEST(TerminalRenderer, CellsNobodyWroteKeepWhatTheTerminalShows) {
  Emulator term(25, 80);
  feed_shell_lines(term, 25);
  ScreenImage image = all_unknown();
  write_known(image, 3, 5, "ABC", 0x1E);
  write_known(image, 25, 1, "Z", 0x07);
  TerminalBelief belief;
  const std::string bytes = refresh(belief, image, 0, false, xterm());
  EXPECT_EQ(bytes.find(xterm().caps.clear), std::string::npos);
  term.feed(bytes);
  term.expect_shows_part(image, 25, 80, "known cells");
  EXPECT_TRUE(term.row_glyphs(3).starts_with(U"shelABCine 3")) << "row 3";
  EXPECT_TRUE(term.row_glyphs(25).starts_with(U"Zhell line 25")) << "row 25";
  for (int r : {1, 2, 4, 24})
    EXPECT_TRUE(term.row_glyphs(r).starts_with(u32("shell line " + std::to_string(r)))) << r;
}

TEST(TerminalRenderer, AScrollOfTheModelScrollsTheCellsNobodyWrote) {
  Emulator term(25, 80);
  feed_shell_lines(term, 25);
  ScreenImage image = all_unknown();
  write_known(image, 10, 1, "mine", 0x07);
  TerminalBelief belief;
  term.feed(refresh(belief, image, 0, false, xterm()));
  scroll_model(image, 0x07);
  scroll_model(image, 0x07);
  write_known(image, 24, 1, "new", 0x07);
  const std::string bytes = refresh(belief, image, 2, false, xterm());
  // The terminal has to do the scroll itself, whatever it costs: the renderer does not know the
  // shell's lines and cannot redraw them.
  EXPECT_NE(bytes.find(xterm().caps.scroll_region(1, 24)), std::string::npos);
  term.feed(bytes);
  term.expect_shows_part(image, 25, 80, "after two scrolls");
  EXPECT_TRUE(term.row_glyphs(1).starts_with(U"shell line 3"));
  EXPECT_TRUE(term.row_glyphs(8).starts_with(U"mine"));
  EXPECT_TRUE(term.row_glyphs(22).starts_with(U"shell line 24"));
  EXPECT_TRUE(term.row_glyphs(25).starts_with(U"shell line 25")) << "row 25 never scrolls";
}

// A window size and what must show in it. Where the notice is needed it takes the window's last
// row, so `shown_rows` is then one less than `rows`: 19 of 20, or 23 of 24 once row 25 is used.
// With row 25 empty, 24 rows show everything and no notice appears.
struct Window {
  const char* name;
  int columns, rows;
  bool row_25_used;
  int shown_rows;  // of the model
  int notice_row;  // 0: none
  const char32_t* notice = U"";
};

// Found by GoogleTest when it prints the parameter of a failed test; without it the struct would
// be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const Window& window) { return out << window.name; }

class RendererInAWindow : public ::testing::TestWithParam<Window> {};

TEST_P(RendererInAWindow, ShowsTheTopLeftPartExactlyAndTellsWhenItIsTooSmall) {
  const Window& window = GetParam();
  const RenderTarget target = xterm_window(window.columns, window.rows);
  Emulator term(window.rows, window.columns, target);
  ScreenImage image = text_screen();
  if (!window.row_25_used) std::fill(&image.at(25, 1), &image.at(25, 80) + 1, Cell{});
  image.row = 12;
  image.column = 70;
  TerminalBelief belief;
  const std::string bytes = refresh(belief, image, 0, true, target);
  expect_only_own_controls(bytes, window.name, target);
  term.feed(bytes);
  const int columns = std::min(window.columns, kScreenColumns);
  term.expect_shows_part(image, window.shown_rows, columns, window.name);
  if (window.notice_row > 0) {
    EXPECT_TRUE(term.row_glyphs(window.notice_row).starts_with(window.notice))
        << ::testing::PrintToString(bytes);
  }
  for (int r = window.shown_rows + 1; r <= window.rows && window.notice_row == 0; ++r) {
    EXPECT_EQ(term.row_glyphs(r), std::u32string(window.columns, U' '))
        << "row " << r << " is outside the model";
  }
  EXPECT_EQ(term.cursor_visible(), columns >= 70 && window.shown_rows >= 12);
  // Nothing changed: nothing to send, the notice included.
  EXPECT_EQ(refresh(belief, image, 0, true, target), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RendererInAWindow,
    ::testing::Values(Window{"Narrow60x20", 60, 20, true, 19, 20,
                             U" This window is 60 x 20; these programs need 80 x 25 "},
                      Window{"Default80x24RowTwentyFiveEmpty", 80, 24, false, 24, 0},
                      Window{"Default80x24RowTwentyFiveUsed", 80, 24, true, 23, 24,
                             U" This window is 80 x 24; these programs need a window of 80 x 25 "},
                      Window{"Flat100x10", 100, 10, true, 9, 10,
                             U" This window is 100 x 10; these programs need a window of 80 x 25 "},
                      Window{"Large120x40", 120, 40, true, 25, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The window's size comes first, in the longest form that fits short of the
// last column; only a window too narrow for the shortest cuts it.
TEST(TerminalRenderer, TheNoticeFitsItsWindowSizeFirst) {
  const struct {
    int columns, rows;
    const char32_t* notice;
  } cases[] = {
      {60, 20, U" This window is 60 x 20; these programs need 80 x 25 "},
      {50, 25, U" 50 x 25, need 80 x 25 "},
      {40, 20, U" 40 x 20, need 80 x 25 "},
      {20, 10, U"20x10, need 80x25"},
      {12, 10, U"12x10<80x25"},
      {8, 5, U"8x5<80x"},
  };
  for (const auto& c : cases) {
    const RenderTarget target = xterm_window(c.columns, c.rows);
    Emulator term(c.rows, c.columns, target);
    TerminalBelief belief;
    term.feed(refresh(belief, text_screen(), 0, false, target));
    const std::u32string row = term.row_glyphs(c.rows);
    const std::u32string notice(c.notice);
    EXPECT_EQ(row.substr(0, notice.size()), notice) << c.columns << " x " << c.rows;
    EXPECT_EQ(row.substr(notice.size()), std::u32string(c.columns - notice.size(), U' '))
        << c.columns << " x " << c.rows;
  }
}

// The notice is the program's own: erase_notice takes it off again.
TEST(TerminalRenderer, TheNoticeErasedLeavesItsRowBlank) {
  const RenderTarget target = xterm_window(60, 20);
  Emulator term(20, 60, target);
  TerminalBelief belief;
  term.feed(refresh(belief, text_screen(), 0, false, target));
  // Makes sure the notice was there at all; without it the check for a blank row after the erase
  // would prove nothing.
  ASSERT_NE(term.row_glyphs(20), std::u32string(60, U' '));
  // Needs the belief of the refresh that drew the notice, since that records the row it is on.
  term.feed(erase_notice(belief, target));
  EXPECT_EQ(term.row_glyphs(20), std::u32string(60, U' '));
  term.expect_shows_part(text_screen(), 19, 60, "above the notice");
}

TEST(TerminalRenderer, TheNoticeOfAnEightyByTwentyFourWindowComesAndGoesWithRowTwentyFive) {
  const RenderTarget target = xterm_window(80, 24);
  Emulator term(24, 80, target);
  ScreenImage image = text_screen();
  std::fill(&image.at(25, 1), &image.at(25, 80) + 1, Cell{});
  TerminalBelief belief;
  term.feed(refresh(belief, image, 0, false, target));
  // Row 25 now holds something this window cannot show, so the notice appears and covers row 24.
  put_text(image, 25, 1, "bottom", 0x07);
  term.feed(refresh(belief, image, 0, false, target));
  EXPECT_NE(term.row_glyphs(24).find(U"80 x 25"), std::u32string::npos);
  term.expect_shows_part(image, 23, 80, "with the notice");
  // With row 25 empty again the notice goes. Row 24 of the image never changed, yet it must be
  // drawn again because the notice stood over it.
  std::fill(&image.at(25, 1), &image.at(25, 80) + 1, Cell{});
  term.feed(refresh(belief, image, 0, false, target));
  term.expect_shows_part(image, 24, 80, "notice gone");
}

// Where output processing sends each LF as CR LF, a line feed is the move
// to the next row's start: no carriage return is added to it.
TEST(TerminalRenderer, ALineFeedThatReturnsNeedsNoCarriageReturn) {
  ScreenImage image;
  // Two full rows one after the other, so that the painting goes from the end of row 1 to the
  // start of row 2.
  put_text(image, 1, 1, std::string(80, 'a'), 0x07);
  put_text(image, 2, 1, std::string(80, 'b'), 0x07);
  RenderTarget returning = xterm();
  returning.line_feed_returns = true;
  TerminalBelief belief;
  const std::string plain = refresh(belief, image, 0, false, xterm());
  // Forgotten so that both targets get the same full repaint; the two lengths may then differ only
  // by the carriage return, one byte.
  belief = TerminalBelief{};
  const std::string bytes = refresh(belief, image, 0, false, returning);
  EXPECT_NE(plain.find("\n\r"), std::string::npos) << ::testing::PrintToString(plain);
  EXPECT_EQ(bytes.find("\n\r"), std::string::npos) << ::testing::PrintToString(bytes);
  EXPECT_EQ(bytes.size() + 1, plain.size());
}

TEST(TerminalRenderer, GlyphsInTheirOwnBackgroundGoOutAsBlanksSoABlockCursorShows) {
  ScreenImage image;
  // Full blocks in their own background's colour. They look like blanks, and the comparison of
  // cells takes them as such, so the test also reads the bytes and the glyphs themselves.
  put_text(image, 5, 20, "\xDB\xDB\xDB\xDB", 0x00);  // an entry field: black full blocks on black
  put_text(image, 6, 20, "\xDB\xDB", 0x44);
  image.row = 5;
  image.column = 21;
  TerminalBelief belief;
  const std::string bytes = refresh(belief, image, 0, true, xterm());
  EXPECT_EQ(bytes.find("\xE2\x96\x88"), std::string::npos) << "a full block was sent";
  Emulator term(25, 80);
  term.feed(bytes);
  // Positions in the string count from 0, so 19 is column 20.
  EXPECT_EQ(term.row_glyphs(5).substr(19, 4), U"    ");
  term.expect_shows(image, true, "entry field");
  // A full block in another colour than its background is itself.
  image.at(5, 22).attr = 0x0F;
  // White on black the block can be told from a blank, so now the glyph itself, E2 96 88 in UTF-8,
  // has to be sent.
  EXPECT_NE(refresh(belief, image, 0, true, xterm()).find("\xE2\x96\x88"), std::string::npos);
}

// A repeat goes on over blanks that already show, up to the next cell to
// paint, where that is shorter than stopping and moving on.
TEST(TerminalRenderer, ARepeatGoesOnOverCellsThatLookRightWhereThatIsShorterThanAMove) {
  const TerminalCaps& caps = xterm().caps;
  ScreenImage image;
  put_text(image, 5, 10, std::string(6, 'x'), 0x07);
  put_text(image, 5, 41, "|", 0x07);
  TerminalBelief belief;
  Emulator term(25, 80);
  term.feed(refresh(belief, image, 0, false, xterm()));
  put_text(image, 5, 10, std::string(6, ' '), 0x07);
  put_text(image, 5, 41, "Z", 0x07);
  const std::string bytes = refresh(belief, image, 0, false, xterm());
  EXPECT_NE(bytes.find(" " + caps.repeat_last(30) + "Z"), std::string::npos)
      << ::testing::PrintToString(bytes);
  term.feed(bytes);
  term.expect_shows(image, false, "after the repeat");
}

// ansi: a row down in the same column is a LF (its index), not CSI B.
TEST(TerminalRenderer, ALineFeedGoesDownWhereTheEntrysIndexIsOne) {
  RenderTarget ansi;
  ansi.caps = qfn::testing::caps_for("ansi");
  ScreenImage image;
  for (int row = 3; row <= 6; ++row) put_text(image, row, 7, "ab", 0x07);
  TerminalBelief belief;
  Emulator term(25, 80, ansi);
  term.feed(refresh(belief, image, 0, false, ansi));
  for (int row = 3; row <= 6; ++row) put_text(image, row, 8, "c", 0x07);
  const std::string bytes = refresh(belief, image, 0, false, ansi);
  EXPECT_EQ(bytes.find(ansi.caps.down(1)), std::string::npos) << ::testing::PrintToString(bytes);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3) << ::testing::PrintToString(bytes);
  term.feed(bytes);
  term.expect_shows(image, false, "after the line feeds");
}

// screen-256color cannot put autowrap off but holds a glyph in the last
// column with the wrap pending (xenl): a CR LF, not an absolute move, takes
// the cursor to the next row; where output processing sends each LF as
// CR LF, the LF alone (its CR ends the pending wrap first).
TEST(TerminalRenderer, AfterTheLastColumnACarriageReturnStillTakesTheCursorOn) {
  for (const bool returning : {false, true}) {
    RenderTarget screen;
    screen.caps = qfn::testing::caps_for("screen-256color");
    screen.line_feed_returns = returning;
    ASSERT_TRUE(screen.caps.autowrap_off.empty() && screen.caps.last_column_holds);
    ScreenImage image;
    for (int row = 2; row <= 4; ++row) {
      put_text(image, row, 1, "\xBA", 0x1F);
      put_text(image, row, 80, "\xBA", 0x1F);
    }
    TerminalBelief belief;
    const std::string bytes = refresh(belief, image, 0, false, screen);
    const std::string seen = ::testing::PrintToString(bytes);
    EXPECT_EQ(bytes.find(screen.caps.move_to(3, 1)), std::string::npos) << seen;
    EXPECT_EQ(bytes.find(screen.caps.down(1)), std::string::npos) << seen;
    EXPECT_NE(bytes.find(returning ? "\u2551\n\u2551" : "\u2551\r\n\u2551"), std::string::npos)
        << seen;
    std::string arrived;  // as the terminal receives it
    for (const char ch : bytes)
      arrived += returning && ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    Emulator term(25, 80, screen);
    term.feed(arrived);
    term.expect_shows(image, false, "after the rows");
  }
}

// Cells that look right may be written again as the move past them: glyphs
// in their own background's colour (an entry field's black blocks) as the
// blanks they show.
TEST(TerminalRenderer, CellsInTheirOwnBackgroundAreWrittenThroughAsBlanks) {
  ScreenImage image;
  put_text(image, 5, 10, "ab", 0x07);
  put_text(image, 5, 12, "\xDB\xDB\xDB", 0x00);
  put_text(image, 5, 15, "|", 0x07);
  TerminalBelief belief;
  Emulator term(25, 80);
  term.feed(refresh(belief, image, 0, false, xterm()));
  put_text(image, 5, 10, "cd", 0x07);
  put_text(image, 5, 15, "Z", 0x07);
  const std::string bytes = refresh(belief, image, 0, false, xterm());
  EXPECT_NE(bytes.find("cd   Z"), std::string::npos) << ::testing::PrintToString(bytes);
  term.feed(bytes);
  term.expect_shows(image, false, "after the write through");
}

// A run of blanks is erased from the cursor on, over blanks that already
// show, where that saves the move to the run.
TEST(TerminalRenderer, AnEraseStartsAtTheCursorOverBlanksThatAlreadyShow) {
  ScreenImage image;
  put_text(image, 5, 10, "ab", 0x07);
  put_text(image, 5, 13, std::string(18, 'x'), 0x07);
  put_text(image, 5, 40, "|", 0x07);
  TerminalBelief belief;
  Emulator term(25, 80);
  term.feed(refresh(belief, image, 0, false, xterm()));
  put_text(image, 5, 10, "cd", 0x07);
  put_text(image, 5, 13, std::string(18, ' '), 0x07);
  const std::string bytes = refresh(belief, image, 0, false, xterm());
  EXPECT_NE(bytes.find("cd" + xterm().caps.erase_characters(19)), std::string::npos)
      << ::testing::PrintToString(bytes);
  term.feed(bytes);
  term.expect_shows(image, false, "after the erase");
}

// Without REP a run of like glyphs is written only up to cells that show
// it already, and goes on after them.
TEST(TerminalRenderer, ARunWrittenGlyphByGlyphSkipsCellsThatAlreadyShowIt) {
  RenderTarget screen;
  screen.caps = qfn::testing::caps_for("screen-256color");
  ASSERT_TRUE(screen.caps.rep.empty());
  ScreenImage image;
  put_text(image, 5, 10, "---", 0x07);
  put_text(image, 5, 13, std::string(18, '='), 0x07);
  put_text(image, 5, 31, "---", 0x07);
  TerminalBelief belief;
  Emulator term(25, 80, screen);
  term.feed(refresh(belief, image, 0, false, screen));
  put_text(image, 5, 10, std::string(24, '='), 0x07);
  const std::string bytes = refresh(belief, image, 0, false, screen);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '='), 6) << ::testing::PrintToString(bytes);
  term.feed(bytes);
  term.expect_shows(image, false, "after the run");
}

// A dialog row whose blanks could go out as an erase of the rest of the row
// (the frame's edge at column 80 painted again): the erase is weighed with
// what it leaves the next row to pay (the pen back, a move from the edge),
// and costs more with it.
TEST(TerminalRenderer, AnEraseOfTheRowIsWeighedWithWhatItLeavesTheNextRow) {
  RenderTarget screen;
  screen.caps = qfn::testing::caps_for("screen-256color");
  ScreenImage image;
  for (int row = 6; row <= 10; ++row) {
    put_text(image, row, 1, "\xBA", 0x09);
    put_text(image, row, 5, "{" + std::to_string(row) + "} Truncate YEARLY.ANS?    = YES", 0x07);
    put_text(image, row, 80, "\xBA", 0x09);
  }
  TerminalBelief belief;
  Emulator term(25, 80, screen);
  term.feed(refresh(belief, image, 0, false, screen));
  for (int row = 6; row <= 10; ++row) {
    const bool edge = row == 6 || row == 10;
    put_text(image, row, 20,
             edge ? std::string(42, '\xCD') : "\xBA" + std::string(40, ' ') + "\xBA", 0x0C);
  }
  put_text(image, 7, 24, "Save Changes?", 0x0F);
  put_text(image, 9, 24, "{Y/N}", 0x0F);
  const std::string bytes = refresh(belief, image, 0, false, screen);
  EXPECT_EQ(bytes.find(screen.caps.erase_to_line_end), std::string::npos)
      << ::testing::PrintToString(bytes);
  term.feed(bytes);
  term.expect_shows(image, false, "after the box");
}

// Screens of every kind the renderer weighs its ways on: a dense one with a
// few blanks (where cell by cell may beat the screen erase), a sparse one,
// half-filled rows with line drawing, a few edits with blanks before an edge,
// and the dense one again over all that.
std::vector<ScreenImage> sample_screens() {
  std::vector<ScreenImage> screens;
  ScreenImage dense = text_screen();
  for (std::size_t i = 0; i < kScreenCells; i += 9) dense.cells[i].ch = 32;
  dense.row = 3;
  dense.column = 10;
  screens.push_back(dense);

  ScreenImage sparse;
  fill(sparse, Cell{32, 0x17});
  for (std::size_t i = 5; i < kScreenCells; i += 37) {
    sparse.cells[i] =
        Cell{static_cast<std::uint8_t>('a' + i % 26), static_cast<std::uint8_t>((i * 5) & 0x7F)};
  }
  sparse.row = 25;
  sparse.column = 81;
  screens.push_back(sparse);

  ScreenImage rows;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const bool text = c <= 40 && r % 2 == 0;
      rows.at(r, c) = text ? Cell{static_cast<std::uint8_t>('0' + (r + c) % 10), 0x1E}
                           : Cell{c == 41 ? std::uint8_t{0xB3} : std::uint8_t{32}, 0x07};
    }
  }
  for (int c = 1; c <= 41; ++c) rows.at(12, c) = Cell{0xC4, 0x07};
  rows.row = 12;
  rows.column = 1;
  screens.push_back(rows);

  ScreenImage edited = rows;
  put_text(edited, 5, 50, "edge", 0x4F);
  for (int c = 10; c <= 30; ++c) edited.at(8, c) = Cell{32, 0x10};
  edited.at(8, 31) = Cell{0xDB, 0x1F};
  edited.at(20, 3) = Cell{'!', 0x8C};
  screens.push_back(edited);

  screens.push_back(dense);
  return screens;
}

// What the search among ways of painting finds, pinned byte for byte on
// every checked terminal: a faster search must send exactly what this one
// does. Every screen also shows exactly where the emulator reads it.
TEST(TerminalRenderer, TheBytesOfSampleScreensInTurnStayAsTheyAre) {
  const std::vector<ScreenImage> screens = sample_screens();
  const std::vector<std::pair<std::string, std::vector<std::size_t>>> expected = {
      {"xterm_256color", {3202, 774, 782, 64, 3190}},
      {"screen_256color", {3193, 2688, 895, 79, 3186}},
      {"linux", {3342, 864, 941, 72, 3330}},
      {"vt100", {2266, 546, 792, 58, 2254}},
      {"xterm_256color_cp437", {3343, 860, 778, 61, 3331}},
      {"xterm_256color_latin1", {3202, 774, 917, 68, 3190}},
      {"conservative", {3330, 864, 937, 78, 3325}},
  };
  for (const NamedTarget& named : qfn::testing::every_target()) {
    TerminalBelief belief;
    Emulator term(25, 80, named.target);
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const bool visible = i % 2 == 0;
      const std::string bytes = refresh(belief, screens[i], 0, visible, named.target);
      sizes.push_back(bytes.size());
      if (named.target.encoding != GlyphEncoding::kUtf8) continue;
      term.feed(bytes);
      term.expect_shows(screens[i], visible, named.name + " screen " + std::to_string(i));
    }
    const auto want = std::find_if(expected.begin(), expected.end(),
                                   [&](const auto& entry) { return entry.first == named.name; });
    if (want == expected.end()) {
      ADD_FAILURE() << "no byte counts for " << named.name << ": "
                    << ::testing::PrintToString(sizes);
      continue;
    }
    EXPECT_EQ(sizes, want->second) << named.name;
  }
}

}  // namespace
}  // namespace qfn
