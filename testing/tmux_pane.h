// Running a program in a real terminal: a private tmux server with one pane,
// keys sent to it, and what it shows parsed into cells (character and
// colours) to compare with a screen the program's own model holds.
#pragma once

#include <string>
#include <vector>

#include "terminal/terminal.h"
#include "testing/test_support.h"

namespace qfn::testing {

inline constexpr char kTmux[] = "/usr/bin/tmux";

// A cell as the terminal shows it.
struct Seen {
  std::string glyph;  // UTF-8; empty in an expected screen: any cell will do
  int foreground = 7;
  int background = 0;
  bool blink = false;
  bool bold = false;  // only while parsing: a shown cell has it in its foreground
};
using SeenScreen = std::vector<std::vector<Seen>>;

// The foreground and blinking of a blank cannot be seen, so only its
// background counts.
bool matches(const Seen& shown, const Seen& expected);
bool same(const SeenScreen& shown, const SeenScreen& expected);
std::string describe(const Seen& seen);

// The model's screen in the same terms, `width` x `height`: the rest of a
// larger pane blank, a smaller pane its top-left part. Cells the model does not know may show
// anything (the terminal keeps what it had there).
SeenScreen seen_from_model(const ScreenImage& image, int width, int height);
// What `tmux capture-pane -p -e` printed.
SeenScreen parse_capture(const std::string& captured, int width, int height);

// Asserts cell by cell (gtest), naming `step` and the first differing cell.
void expect_seen(const SeenScreen& shown, const SeenScreen& expected, const std::string& step);

// What a pane shows, as a screen image every cell of which is known (a
// glyph of more than one byte reads as '?'), the cursor at `row`, `column`.
ScreenImage image_from_seen(const SeenScreen& seen, int row, int column);

// Polls for a file the pane's shell writes (its status); false after 10 s.
bool wait_for_file(const std::string& path);

class TmuxPane {
 public:
  // Starts `command` (run by the shell) in a `width` x `height` pane in `cwd`.
  TmuxPane(int width, int height, const std::string& cwd, const std::string& command);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  void send_literal(const std::string& keys);
  // Keys by tmux name (Enter, Left, C-c, ...).
  void send_key(const std::string& key);
  SeenScreen capture();
  // Polls the pane until it shows `expected`, or 10 seconds pass; returns the
  // last screen seen.
  SeenScreen wait_for(const SeenScreen& expected);
  // Polls until the pane's text holds `text`; false at the deadline.
  bool wait_for_text(const std::string& text);
  std::string text();
  // The window takes a new size (the program gets SIGWINCH).
  void resize(int width, int height);
  // A tmux format expanded for the pane ("#{cursor_flag} #{wrap_flag}").
  std::string display(const std::string& format);

 private:
  RunResult tmux(std::vector<std::string> args);
  ScratchDir scratch_;
  int width_, height_;
};

}  // namespace qfn::testing
