// The start-up question where the terminal's cursor is, and the probe of what it shows.
//
// The question a terminal is asked at start: where its cursor is. It may go
// with a probe of what the terminal shows: a glyph sent as UTF-8 and the
// position asked again tells a UTF-8 terminal (it moved one column, or two
// when REP repeated it) from one that shows bytes (three columns, or four).
// The probe leaves its glyph on the terminal: it is asked only where the
// program's own output covers its 4 cells next. A terminal that does not
// answer in time is not asked again; its answer, should it still come, is
// taken out of the keys, or read and dropped before the program ends, so
// that it never reaches the shell as typed text.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "console/key_input.h"
#include "terminal/terminal.h"
#include "terminal/terminal_caps.h"

namespace qfn {

// Where the probe's glyph goes.
enum class ProbePlace {
  kCovered,    // at the cursor: the caller's output covers its 4 cells next
  kOffScreen,  // on the alternate screen, from its first column (the entry has one): no trace
  kErased,     // at the cursor, its 4 cells erased after it (they must fit in the row)
};

// What goes with the position query.
struct Asking {
  bool probe = false;  // the probe, where the entry can save or place the cursor
  ProbePlace place = ProbePlace::kCovered;
  // The probe's answer (or this one when a probe is to follow it) says what
  // the terminal shows where the locale does not say UTF-8: a slow link is
  // worth a longer wait.
  bool probe_decides = false;
  bool cursor_colour = false;  // the cursor's colour asked first (console/cursor_colour.h)
};

struct PositionAnswer {
  CursorPosition at;                         // as the terminal counts it
  std::optional<TerminalFindings> findings;  // when the probe went along and told
  std::optional<std::string> cursor_colour;  // when it was asked and the terminal told
};

class PositionQuestion {
 public:
  // Asks through `keys`, the bytes going out by `send`. The answer is
  // waited for 150 ms, or a second where the probe decides. nullopt when the
  // input is no terminal, the entry has no cursor report, or no answer came
  // (this time or before). Keys typed meanwhile stay keys; answers that
  // come late are taken out of them.
  std::optional<PositionAnswer> ask(KeyInput& keys, const TerminalCaps& caps, const Asking& asking,
                                    const std::function<void(std::string_view)>& send);
  bool answered() const { return state_ == State::kAnswered; }
  // Reads and drops an answer that is still to come, waiting until at
  // most a second after the question (the wait for the answer included).
  void drop_late_answers(KeyInput& keys) const;

 private:
  enum class State { kNotAsked, kAnswered, kUnanswered };
  State state_ = State::kNotAsked;
  long asked_at_ms_ = 0;
};

}  // namespace qfn
