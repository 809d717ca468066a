// The menu in real X terminals under a private Xvfb, looked at in their
// windows' pictures: the cursor's colour in urxvt (which answers no query
// of it) and in an xterm whose entry cannot set it (which does), put back
// at a stop and at the end; a window that re-wraps its lines (mlterm)
// shrunk and grown again; keys typed on a Latin-1 xterm. Skipped where
// Xvfb, xdotool, xwd or the terminal is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "testing/sample_board.h"
#include "testing/test_support.h"
#include "testing/tmux_pane.h"
#include "testing/x_display.h"
#include "testing/xwd_image.h"

namespace qfn::testing {
namespace {

constexpr char kUrxvt[] = "/usr/bin/urxvt";
constexpr char kXterm[] = "/usr/bin/xterm";
constexpr char kMlterm[] = "/usr/bin/mlterm";
// Fonts without smoothing, so that no glyph's edge comes out in the
// cursor's colour.
constexpr char kFont[] = "Monospace:pixelsize=14:antialias=false";
// The colour the programs give the cursor where they can.
constexpr Rgb kProgramsCursor{0xaa, 0xaa, 0xaa};

// Where the window shows a cursor of `colour`: a patch of it no bigger
// than a cell or two (a block, or the outline of an unfocused window).
std::optional<Box> cursor_in(const Picture& picture, Rgb colour) {
  const std::optional<Box> box = box_of(picture, colour);
  if (!box || count_of(picture, colour) < 12 || box->width() > 24 || box->height() > 32)
    return std::nullopt;
  return box;
}

// The reply to the cursor colour query, asked from the shell in the
// terminal, into the file named by the argument.
const char kAsk[] =
    "ask() { stty raw -echo; printf '\\033]12;?\\007'; a=; "
    "IFS= read -r -s -t 3 -d \"$(printf '\\007')\" a; stty sane; "
    "printf '%s' \"$a\" > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; }\n";

class XTerminals : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = XDisplay::missing();
    if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    display_.emplace(home_.path());
  }

  static void need(const char* terminal) {
    if (access(terminal, X_OK) != 0) GTEST_SKIP() << terminal << " is not installed";
  }

  // A shell script in the board that the terminal runs.
  static std::string script(const SampleBoard& board, const std::string& body) {
    const std::string path = board.file("run.sh");
    write_file(path, "cd '" + board.path() + "' || exit 1\n" + body);
    return path;
  }

  ScratchDir home_;
  std::optional<XDisplay> display_;
};

struct LocaleCase {
  const char* name;
  const char* locale;  // LC_ALL for the terminal and the menu
};
std::ostream& operator<<(std::ostream& out, const LocaleCase& c) { return out << c.name; }

class XTerminalLocales : public XTerminals, public ::testing::WithParamInterface<LocaleCase> {};

// urxvt answers no query of its cursor's colour, and has no way to put its
// own back: the programs leave it as it is, so a urxvt set up with a cursor
// colour shows that colour in the prompt and in an entry field, and has it
// still at the end.
TEST_P(XTerminalLocales, UrxvtKeepsItsOwnCursorColour) {
  need(kUrxvt);
  SampleBoard board;
  const std::string run = script(board, "./rnkshr /C; touch ended; exec sleep 600\n");
  const Rgb own{0x12, 0xab, 0x34};
  const XWindow window =
      display_->start(kUrxvt,
                      {"-cr", "#12ab34", "+sb", "-fn", std::string("xft:") + kFont, "-geometry",
                       "80x25+0+0", "-e", "/bin/sh", run},
                      {{"LC_ALL", GetParam().locale}});
  std::optional<Box> prompt;
  ASSERT_TRUE(display_->settled(window, [&](const Picture& p) {
    prompt = cursor_in(p, own);
    return prompt && count_of(p, kProgramsCursor) == 0;
  })) << "no cursor of urxvt's own colour at the prompt";
  display_->type(window, "7");
  display_->key(window, "Return");
  EXPECT_TRUE(display_->settled(window, [&](const Picture& p) {
    const std::optional<Box> field = cursor_in(p, own);
    return field && field->top < prompt->top;
  })) << "no cursor in the entry field";
  display_->key(window, "Return");
  display_->type(window, "q");
  display_->key(window, "Return");
  display_->type(window, "n");
  ASSERT_TRUE(wait_for_file(board.file("ended")));
  EXPECT_TRUE(display_->settled(window, [&](const Picture& p) {
    return cursor_in(p, own).has_value();
  })) << "the cursor's colour changed";
}

// xterm under an entry without the cursor colour capability: the colour it
// answers at the start is put back at a stop and at the end (asked again
// from the shell then), and the programs' own is set again on continuing.
TEST_P(XTerminalLocales, XtermGetsItsAnsweredCursorColourBack) {
  need(kXterm);
  SampleBoard board;
  const std::string run = script(board, std::string("set -m\n") + kAsk +
                                            "ask before\n"
                                            "bash -c 'echo $$ > menu.pid; exec ./rnkshr /C'\n"
                                            "ask stopped; fg; ask after; exec sleep 600\n");
  const XWindow window =
      display_->start(kXterm,
                      {"-tn", "xterm-color", "-bg", "black", "-fg", "#c0c0c0", "-fa", kFont,
                       "-geometry", "80x25+0+0", "-e", "/bin/bash", run},
                      {{"LC_ALL", GetParam().locale}});
  ASSERT_TRUE(wait_for_file(board.file("before")));
  const std::string answered = read_file(board.file("before"));
  ASSERT_EQ(answered.rfind("\x1b]12;rgb:", 0), 0u) << answered;
  std::optional<Box> prompt;
  ASSERT_TRUE(display_->settled(window, [&](const Picture& p) {
    prompt = cursor_in(p, kProgramsCursor);
    return prompt.has_value();
  })) << "no cursor of the programs' colour at the prompt";
  display_->type(window, "7");
  display_->key(window, "Return");
  std::optional<Box> field;
  ASSERT_TRUE(display_->settled(window, [&](const Picture& p) {
    field = cursor_in(p, kProgramsCursor);
    return field && field->top < prompt->top;
  })) << "no cursor in the entry field";
  ASSERT_TRUE(wait_for_file(board.file("menu.pid")));
  ASSERT_EQ(kill(std::stoi(read_file(board.file("menu.pid"))), SIGTSTP), 0);
  ASSERT_TRUE(wait_for_file(board.file("stopped")));
  EXPECT_EQ(read_file(board.file("stopped")), answered);
  EXPECT_TRUE(display_->settled(window, [&](const Picture& p) {
    const std::optional<Box> again = cursor_in(p, kProgramsCursor);
    return again && again->top == field->top;
  })) << "no cursor in the entry field after continuing";
  display_->key(window, "Return");
  display_->type(window, "q");
  display_->key(window, "Return");
  display_->type(window, "n");
  ASSERT_TRUE(wait_for_file(board.file("after")));
  EXPECT_EQ(read_file(board.file("after")), answered);
}

// Keys typed on the terminal in its own encoding are stored as the same
// code page 437 bytes.
TEST_P(XTerminalLocales, XtermTypedNameIsStoredInCodePage437) {
  need(kXterm);
  SampleBoard board;
  const std::string run = script(board, "./rnkshr /C; touch ended; exec sleep 600\n");
  const XWindow window =
      display_->start(kXterm, {"-fa", kFont, "-geometry", "80x25+0+0", "-e", "/bin/sh", run},
                      {{"LC_ALL", GetParam().locale}});
  ASSERT_TRUE(display_->settled(
      window, [&](const Picture& p) { return cursor_in(p, kProgramsCursor).has_value(); }));
  display_->type(window, "7");
  display_->key(window, "Return");
  display_->type(window, "caf\xc3\xa9\xc2\xa3\xc2\xbd");  // café£½
  display_->key(window, "Return");
  display_->type(window, "q");
  display_->key(window, "Return");
  display_->type(window, "y");
  ASSERT_TRUE(wait_for_file(board.file("ended")));
  const std::string settings = read_file(board.file("rnkshr.cfg"));
  EXPECT_NE(settings.find("\r\ncaf\x82\x9c\xab\r\n"), std::string::npos) << settings;
}

INSTANTIATE_TEST_SUITE_P(Locales, XTerminalLocales,
                         ::testing::Values(LocaleCase{"Utf8", "C.UTF-8"},
                                           LocaleCase{"Latin1", "C"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The menu's window shrunk below 80 x 25 and grown past it looks exactly as
// the menu started in the larger window: mlterm re-wraps its lines on a
// resize, and nothing of what it moved about may stay, outside the menu's
// cells least of all. So it does after a stop in that window, while which
// the shell wrote lines wider and more than the menu's.
TEST_F(XTerminals, MltermGrownAgainShowsTheMenuAsStartedThere) {
  need(kMlterm);
  const auto painted = [](const Picture& p) {
    const std::optional<Box> drawn = box_of_other(p, commonest_colour(p));
    return drawn && drawn->width() > p.width / 2;
  };
  const auto mlterm = [&](const SampleBoard& board, const char* geometry) {
    return display_->start(
        kMlterm,
        {"-O", "none", "-f", "white", "-b", "black", "-g", geometry, "-e", "/bin/bash",
         script(board,
                "set -m\n"
                "bash -c 'echo $$ > menu.pid; exec ./rnkshr /C'\n"
                "seq -f \"shell line %03g $(printf '%090d' 0)\" 1 40; touch printed\n"
                "while [ ! -e go ]; do sleep 0.05; done; fg\n")},
        {{"LC_ALL", "C.UTF-8"}});
  };
  SampleBoard started_large;
  const XWindow large = mlterm(started_large, "100x32+0+0");
  const std::optional<Picture> expected = display_->settled(large, painted);
  ASSERT_TRUE(expected);
  display_->end_last();

  SampleBoard resized;
  const XWindow window = mlterm(resized, "80x25+0+0");
  const std::optional<Picture> menu = display_->settled(window, painted);
  ASSERT_TRUE(menu);
  const Rgb background = commonest_colour(*menu);
  const Box menu_cells = *box_of_other(*menu, background);
  display_->resize(window, 60, 20);
  ASSERT_TRUE(display_->settled(window, [&](const Picture& p) { return p.width < menu->width; }));
  display_->resize(window, 100, 32);
  const std::optional<Picture> grown = display_->settled(window, [&](const Picture& p) {
    return p.width == expected->width && p.height == expected->height;
  });
  ASSERT_TRUE(grown) << "the window did not grow to 100 x 32";
  int outside = 0;
  Box differ{grown->width, grown->height, 0, 0};
  int differing = 0;
  for (int y = 0; y < grown->height; ++y)
    for (int x = 0; x < grown->width; ++x) {
      const bool in_menu = x >= menu_cells.left && x < menu_cells.right && y >= menu_cells.top &&
                           y < menu_cells.bottom;
      if (!in_menu && grown->at(x, y) != background) ++outside;
      if (grown->at(x, y) == expected->at(x, y)) continue;
      ++differing;
      differ = {std::min(differ.left, x), std::min(differ.top, y), std::max(differ.right, x + 1),
                std::max(differ.bottom, y + 1)};
    }
  EXPECT_EQ(outside, 0) << "pixels not " << describe(background) << " outside the menu";
  EXPECT_EQ(differing, 0) << "differing pixels between x " << differ.left << "-" << differ.right
                          << ", y " << differ.top << "-" << differ.bottom;

  ASSERT_EQ(kill(std::stoi(read_file(resized.file("menu.pid"))), SIGTSTP), 0);
  ASSERT_TRUE(wait_for_file(resized.file("printed")));
  write_file(resized.file("go"), "");
  EXPECT_TRUE(display_->settled(window, [&](const Picture& p) { return p == *expected; }))
      << "the shell's lines stay after the continue";
}

}  // namespace
}  // namespace qfn::testing
