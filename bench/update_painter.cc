// How the yardsticks' painter moves, sets the pen and writes a screen's cells run by run.
#include "bench/update_painter.h"

namespace qfn::bench::painting {

// Builds the shortest byte strings for cursor moves, SGR and glyphs from what a terminal's entry
// offers, for Painter to join and append. An absent optional means the terminal cannot do it,
// while an empty string means nothing needs sending; mixing them up would turn an impossible move
// into a free one. Candidates pass through keep_shorter, where a tie keeps the earlier one, so the
// order of the calls settles equal lengths. finish() then hands the painter's state back to the
// caller.
void keep_shorter(std::optional<std::string>& best, std::optional<std::string> candidate) {
  if (candidate && (!best || candidate->size() < best->size())) best = std::move(candidate);
}

std::optional<std::string> cap(std::string text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

std::optional<std::string> times(const std::string& unit, int count) {
  if (unit.empty()) return std::nullopt;
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

// {"0", "93"} gives ESC[0;93m. No fields give ESC[m, itself a reset, so callers check for an empty
// list.
std::string sgr(const std::vector<std::string>& fields) {
  std::string out = "\x1b[";
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? ";" : "") + fields[i];
  return out + 'm';
}

// The glyph's bytes: UTF-8, or one byte on a terminal that shows bytes.
void append_glyph(const Yardstick& how, std::string& bytes, char32_t ch) {
  if (is_blank_point(ch)) ch = U' ';
  if (how.bytes) {
    // Code points above 0xFF have no single byte and go out as '?'.
    bytes += static_cast<char>(ch < 0x100 ? ch : '?');
  } else {
    append_utf8(bytes, ch);
  }
}

std::optional<std::string> vertical_move(const TerminalCaps& caps, int from, int to) {
  if (from == to) return std::string();
  std::optional<std::string> best = cap(caps.to_row(to));
  if (to > from) {
    // The horizontal part is reckoned from the old column, so a line feed has to keep the column.
    keep_shorter(best, times(caps.line_feed, to - from));
    keep_shorter(best, cap(caps.down(to - from)));
  } else {
    keep_shorter(best, times(caps.up_one, from - to));
    keep_shorter(best, cap(caps.up(from - to)));
  }
  return best;
}

// Moves within a row by the cursor movements alone.
std::optional<std::string> plain_rightward(const TerminalCaps& caps, int from, int to) {
  // `to` must not lie left of `from`: times() returns an empty string for a negative count, which
  // would pass for a free move.
  if (from == to) return std::string();
  std::optional<std::string> best = cap(caps.right(to - from));
  keep_shorter(best, times(caps.right_one, to - from));
  return best;
}

std::optional<std::string> plain_horizontal(const TerminalCaps& caps, int from, int to) {
  if (from == to) return std::string();
  std::optional<std::string> best = cap(caps.to_column(to));
  if (to > from) {
    keep_shorter(best, plain_rightward(caps, from, to));
  } else {
    keep_shorter(best, cap(caps.left(from - to)));
    keep_shorter(best, times(caps.backspace, from - to));
  }
  // From column 60 to 3, a carriage return and two steps right beat 57 backspaces. For column 1
  // the return alone does.
  if (const auto from_first = plain_rightward(caps, 1, to);
      from_first && !caps.carriage_return.empty()) {
    keep_shorter(best, caps.carriage_return + *from_first);
  }
  return best;
}

std::optional<std::string> joined(const std::optional<std::string>& a,
                                  const std::optional<std::string>& b) {
  return a && b ? std::optional<std::string>(*a + *b) : std::nullopt;
}

// The attribute fields a pen change names, and the pen after it.

std::string finish(PainterState& state, Painter& painter) {
  state = painter.s;
  // Painting tracks the cursor in the state's own fields, so the screen recorded as shown gets it
  // only here, after the state is copied.
  state.shown.cursor_row = state.row;
  state.shown.cursor_column = state.column;
  state.shown.cursor_visible = state.cursor_visible;
  return painter.out;
}

}  // namespace qfn::bench::painting
