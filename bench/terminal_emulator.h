// An 80 x 25 terminal emulated in-process (libvterm): fed the bytes a
// program writes, it tells what the screen then shows and what the terminal
// answers to queries (the cursor position report).
#pragma once

#include <string>
#include <string_view>

#include "bench/screen_model.h"

struct VTerm;
struct VTermScreen;

namespace qfn::bench {

class TerminalEmulator {
 public:
  // `utf8` false: a terminal that shows bytes (code page 437, as far as
  // libvterm goes: it takes 0x80-0x9F as controls).
  // `monochrome`: a terminal without colours, whose bold and reverse stand
  // for colours in snapshot() and pen() (see bench/update_cost.h).
  explicit TerminalEmulator(bool utf8 = true, bool monochrome = false);
  ~TerminalEmulator();
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  void feed(std::string_view bytes);
  // What the terminal has sent back since the last call (to go to the
  // program's input).
  std::string take_replies();
  // The terminal's default colours count as light grey on black.
  Screen snapshot() const;
  Pen pen() const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  bool cursor_visible_ = true;
  bool monochrome_;
};

}  // namespace qfn::bench
