// Tests of the deferred terminal: nothing set up for a rename, all forwarded once it is.
#include "console/deferred_terminal.h"

#include <gtest/gtest.h>

#include <memory>

#include "console/screen.h"
#include "testing/fake_terminal.h"

namespace qfn {
namespace {

// The fake, with what it was told of findings and keyboard modes.
struct TellingTerminal : testing::FakeTerminal {
  std::optional<TerminalFindings> taken;
  bool keys_kept = false;
  void take_findings(const TerminalFindings& findings) override { taken = findings; }
  void keep_keys_across_children(bool on) override { keys_kept = on; }
};

// Counts the openings and keeps a plain pointer to the fake, which the deferred terminal owns.
// real_ is null until the opening, so tests check opens_ before they follow it.
class DeferredTerminalTest : public ::testing::Test {
 protected:
  DeferredTerminalTest()
      : terminal_(defer_terminal([this] {
          ++opens_;
          auto made = std::make_unique<TellingTerminal>();
          real_ = made.get();
          return made;
        })) {
    // One marked cell and a cursor away from the corner, so that an adopted screen can be told
    // from a blank one.
    handed_.at(3, 4) = Cell{'H', 0x1E};
    handed_.row = 5;
    handed_.column = 7;
    findings_.utf8 = true;
    findings_.repeat_works = true;
  }

  // As a program starts on a screen handed to it.
  void start_on_handed_screen() {
    terminal_->take_findings(findings_);
    start_console(console_, *terminal_, handed_, true);
  }

  // Initialised before real_ and opens_, whose initialisers run after it; this works because the
  // opener is stored in the constructor, not called.
  std::unique_ptr<Terminal> terminal_;
  TellingTerminal* real_ = nullptr;
  int opens_ = 0;
  Console console_;
  ScreenImage handed_;
  TerminalFindings findings_;
};

TEST_F(DeferredTerminalTest, AHandedScreenLeftAsItWasSetsNoTerminalUp) {
  start_on_handed_screen();
  EXPECT_EQ(terminal_->findings(), findings_);
  sync_console(console_);
  terminal_->before_child();
  // The child reports the screen as it already was, so the sync after it again finds nothing
  // changed.
  terminal_->after_child(console_.image, true);
  sync_console(console_);
  terminal_->finish();
  EXPECT_EQ(opens_, 0);
  EXPECT_EQ(terminal_->findings(), findings_);
}

TEST_F(DeferredTerminalTest, TheFirstOutputSetsItUpToldWhatItWasToldBefore) {
  start_on_handed_screen();
  terminal_->keep_keys_across_children(true);
  // The first call that needs the real terminal; the findings, the keyboard mode and the screen
  // were all told before it.
  print_line(console_, "Hi");
  // ASSERT, not EXPECT: without an opening real_ is null and the lines below would follow it.
  ASSERT_EQ(opens_, 1);
  EXPECT_EQ(real_->taken, findings_);
  EXPECT_TRUE(real_->keys_kept);
  EXPECT_EQ(real_->adopted, handed_);
  EXPECT_TRUE(real_->adopted_full_screen);
  sync_console(console_);
  // The text goes on from the handed cursor, row 5, column 7, and the cell marked at 3, 4 is still
  // there.
  EXPECT_EQ(real_->image.at(5, 7).ch, 'H');
  EXPECT_EQ(real_->image.at(3, 4), (Cell{'H', 0x1E}));
  terminal_->finish();
  EXPECT_EQ(real_->finishes, 1);
  EXPECT_EQ(opens_, 1);
}

TEST_F(DeferredTerminalTest, AScreenAChildLeftIsTheOneTheTerminalTakesOver) {
  start_on_handed_screen();
  ScreenImage left = handed_;
  left.at(10, 10) = Cell{'C', 0x07};
  terminal_->before_child();
  // `left` and false both differ from what was handed over at the start, so the checks below show
  // that the child's screen replaced both parts.
  terminal_->after_child(left, false);
  EXPECT_EQ(opens_, 0);
  EXPECT_FALSE(terminal_->input_is_terminal());  // any question sets it up
  ASSERT_EQ(opens_, 1);
  EXPECT_EQ(real_->adopted, left);
  EXPECT_FALSE(real_->adopted_full_screen);
  // The child came and went before the opening, so the real terminal hears of its screen through
  // adopt alone.
  EXPECT_EQ(real_->children, 0);
}

TEST_F(DeferredTerminalTest, AChangedScreenSetsItUp) {
  start_on_handed_screen();
  // An X at 1, 1 makes the image differ from the handed one, so the sync is forwarded.
  locate(console_, 1, 1);
  print_characters(console_, "X");
  sync_console(console_);
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(real_->syncs, 1);
  EXPECT_EQ(real_->image.at(1, 1).ch, 'X');
}

TEST_F(DeferredTerminalTest, AskingWhereTheCursorIsSetsItUp) {
  // No screen was handed over here; the question alone is enough to open the terminal, and its
  // answer is passed back.
  EXPECT_FALSE(terminal_->start_position());
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(real_->positions_asked, 1);
}

}  // namespace
}  // namespace qfn
