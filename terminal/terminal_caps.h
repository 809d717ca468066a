// What the operator's terminal can do, read from its terminfo entry through
// ncurses' low-level terminfo library (the renderer stays ours, as tmux keeps
// its own and asks terminfo only what the terminal understands). Every
// sequence the renderer and the terminal send comes from here: a terminal
// gets only what its entry offers, padding left out.
//
// TERM unset, or naming an entry that is missing or broken: the
// conservative ANSI set, which every ANSI-BBS client and modern emulator
// accepts (cursor addressing and moves, erase to end of line, the screen
// erase, SGR 0/1/5 and 30-37/40-47 with bright as bold, cursor visibility,
// autowrap control, the position query). An entry that cannot address the
// cursor (dumb) gets plain line output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/latin1_glyphs.h"
#include "terminal/sequence_cache.h"

namespace qfn {

enum class ColourDepth {
  kNone,     // no colour: bold, blink and reverse where the entry has them
  kEight,    // 30-37 / 40-47; bright foregrounds as bold
  kSixteen,  // foregrounds 0-15 each its own colour
};

// The colour the programs give the cursor while it is shown, where the
// entry can: the console's light grey, seen on black and on the menu's
// other colours.
inline constexpr char kCursorColour[] = "#aaaaaa";

struct TerminalCaps {
  std::string entry;  // the terminfo entry's name; empty for the conservative set
  ColourDepth colours = ColourDepth::kNone;
  bool erase_in_pen_colour = false;  // bce: erases take the current background
  bool last_column_holds = false;    // xenl: column 80 written, no wrap yet

  // Without parameters; empty when the entry lacks it.
  std::string carriage_return, line_feed, backspace, up_one, right_one, home, clear, scroll_forward;
  std::string erase_to_line_end, cursor_hidden, cursor_shown, autowrap_off, autowrap_on;
  std::string position_query, save_cursor, restore_cursor, bell;
  // The alternate screen and back (smcup, rmcup): both or neither.
  std::string alternate_screen_on, alternate_screen_off;
  // SGR: the reset, bold, blink, reverse and the default colours.
  std::string sgr_reset, sgr_bold, sgr_blink, sgr_reverse, sgr_default_colours;
  LineSet line_set;  // empty where the entry has no usable one
  // The cursor's colour (the extended capabilities Cs, taking a colour's
  // name or "#rrggbb", and Cr, the terminal's own back): both or neither.
  std::string cursor_colour_set, cursor_colour_reset;
  // With parameters, in terminfo's notation (formatted by tparm).
  std::string cup, cuu, cud, cuf, cub, hpa, vpa, csr, ech, rep, setaf, setab;

  bool can_address() const { return !cup.empty(); }
  // The cursor in `colour`; empty without Cs and Cr.
  std::string cursor_colour(const std::string& colour) const;
  // A PC console or ANSI-BBS client: its entry draws lines with code page
  // 437 bytes.
  bool shows_cp437 = false;

  // The formatted sequences; empty when the entry lacks the capability.
  std::string move_to(int row, int column) const;  // 1-based
  std::string up(int rows) const;
  std::string down(int rows) const;  // never sent from the last row
  std::string right(int columns) const;
  std::string left(int columns) const;
  std::string to_column(int column) const;
  std::string to_row(int row) const;
  std::string scroll_region(int top, int bottom) const;
  std::string erase_characters(int count) const;
  // The bytes that, sent after a glyph, repeat it `count` more times.
  std::string repeat_last(int count) const;
  std::string foreground(int colour) const;  // terminfo colour number 0-15
  std::string background(int colour) const;  // 0-7

  // Whether every SGR capability is one plain "CSI n m" (or "CSI m"), so
  // that several may go out joined as one SGR with their fields.
  bool sgr_joins() const;

  // The renderer's pen changes on this terminal, kept by its own key as the
  // formatted sequences are kept.
  mutable SequenceCache pen_changes;

 private:
  enum Param { kCup, kCuu, kCud, kCuf, kCub, kHpa, kVpa, kCsr, kEch, kRep, kSetaf, kSetab };
  std::string format(Param cap, int a, int b = 0) const;
  bool all_sgrs_plain() const;
  // Formatting is asked for the same few values again and again, and
  // whether SGRs join at every change of pen: both are kept as first worked
  // out, the capabilities not being changed once they are in use.
  mutable SequenceCache cache_;
  mutable std::optional<bool> joins_;
};

// The entry named `term` (null or empty: none), or nullopt when terminfo has
// no usable entry for it.
std::optional<TerminalCaps> terminfo_caps(const char* term);

TerminalCaps conservative_caps();

// The caps for the TERM of the environment: its entry, else the
// conservative set.
TerminalCaps environment_caps();

// The SGR field numbers of a complete SGR sequence ("\x1b[1;31m" gives
// 1, 31; "\x1b[m" gives 0), nullopt when `sequence` is not exactly one SGR
// (a leading charset reset "ESC ( B" and a trailing SI are allowed).
std::optional<std::vector<int>> sgr_fields(const std::string& sequence);

}  // namespace qfn
