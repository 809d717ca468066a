// A terminal shared with other programs of this project: what it was found
// to do, the screen a parent hands over, and the terminal lent to a child
// program and taken back.
#pragma once

#include <optional>

#include "terminal/screen_image.h"

namespace qfn {

// What a terminal was found to do at start (console/tty_terminal.h), so
// that a program started through the screen hand-over need not ask again.
struct TerminalFindings {
  bool utf8 = false;          // shows UTF-8 (else bytes)
  bool repeat_works = false;  // repeats a glyph when told to (REP)
  bool latin1 = false;        // the bytes it shows are ISO 8859-1 (else code page 437)
  bool operator==(const TerminalFindings&) const = default;
};

class ChildHandOff {
 public:
  virtual ~ChildHandOff() = default;

  // What this terminal found out, if it probed; and taking a parent's
  // findings instead of probing.
  virtual std::optional<TerminalFindings> findings() const { return std::nullopt; }
  virtual void take_findings(const TerminalFindings&) {}
  // The screen is already showing `image` (handed over by a parent program).
  virtual void adopt(const ScreenImage& image, bool full_screen) = 0;

  // Around a child program: give the terminal back in its ordinary modes
  // (what the terminal found out on the way is in findings() after it),
  // then take it again. `shown` is what the child left on the screen if it
  // reported it, otherwise the screen's contents are unknown.
  // `full_screen`: the screen goes on in full-screen use (the child's or
  // this program's), else flowing.
  virtual void before_child() = 0;
  virtual void after_child(const std::optional<ScreenImage>& shown, bool full_screen) = 0;
  // While on, a child program finds the keyboard in raw mode (signal keys
  // and output as the terminal's own modes have them), so that keys typed
  // while it runs, over a frame it paints, are neither echoed nor changed
  // and wait in order for this program; off (at first), the terminal's own
  // modes.
  virtual void keep_keys_across_children(bool on) = 0;
};

}  // namespace qfn
