// What both yardsticks paint with: moves, glyphs and SGR of a terminal's entry, a painter.
//
// The pieces both yardsticks paint with (bench/update_cost.h): the moves,
// glyphs and SGR a terminal's entry allows, the pen setter, and the painter
// that writes the cells of a screen run by run.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/update_cost.h"

namespace qfn::bench::painting {

void keep_shorter(std::optional<std::string>& best, std::optional<std::string> candidate);
std::optional<std::string> cap(std::string text);
std::optional<std::string> times(const std::string& unit, int count);
std::string sgr(const std::vector<std::string>& fields);
// The glyph's bytes: UTF-8, or one byte on a terminal that shows bytes.
void append_glyph(const Yardstick& how, std::string& bytes, char32_t ch);
std::optional<std::string> vertical_move(const TerminalCaps& caps, int from, int to);
// Moves within a row by the cursor movements alone.
std::optional<std::string> plain_rightward(const TerminalCaps& caps, int from, int to);
std::optional<std::string> plain_horizontal(const TerminalCaps& caps, int from, int to);
std::optional<std::string> joined(const std::optional<std::string>& a,
                                  const std::optional<std::string>& b);

// The SGR that gives the terminal's pen the look a cell wants.
struct PenSetter {
  const Yardstick& how;

  std::string foreground_field(int index) const {
    if (how.bright_by_bold) return std::to_string(30 + (index & 7));
    return std::to_string(index < 8 ? 30 + index : 90 + index - 8);
  }
  static std::string background_field(int index) { return std::to_string(40 + index); }

  // Without colours: what the cell shows of bold, reverse and blink.
  struct MonoLook {
    bool bold, reverse, blink;
    bool operator==(const MonoLook&) const = default;
  };
  static MonoLook mono_look(const Cell& cell) {
    const bool glyph = !is_blank_point(cell.ch);
    return {glyph && cell.foreground >= 8,
            cell.background == 7 && (!glyph || (cell.foreground != 7 && cell.foreground != 15)),
            glyph && cell.blink};
  }
  static MonoLook pen_look(const Pen& pen) {
    return {pen.bold, pen.reverse, pen.blink.value_or(false)};
  }

  // Whether writing the cell's glyph with `pen` shows it as wanted.
  bool paints(const Pen& pen, const Cell& want) const {
    if (how.monochrome) {
      const MonoLook look = mono_look(want);
      const MonoLook current = pen_look(pen);
      return !want.other_attributes && !pen.other_attributes && pen.blink.has_value() &&
             (is_blank_point(want.ch) ? current.reverse == look.reverse : current == look);
    }
    if (want.other_attributes || pen.other_attributes || pen.background != want.background)
      return false;
    return is_blank_point(want.ch) ||
           (pen.foreground == want.foreground && pen.blink == want.blink);
  }

  // Bold, where it makes the bright colours, is on while the pen's
  // foreground is one of them.
  bool bold(const Pen& pen) const {
    return how.bright_by_bold && pen.foreground && *pen.foreground >= 8;
  }

  // Without colours: bold, reverse and blink on as wanted; off only by a
  // reset.
  std::string mono_change(Pen& pen, const Cell& want) const {
    const MonoLook look = mono_look(want);
    const MonoLook current = pen_look(pen);
    const bool glyph = !is_blank_point(want.ch);
    const bool known = pen.blink.has_value() && !pen.other_attributes;
    const bool must_reset =
        !known || (current.reverse && !look.reverse) ||
        (glyph && ((current.bold && !look.bold) || (current.blink && !look.blink)));
    std::vector<std::string> fields;
    if (must_reset) fields.push_back("0");
    const MonoLook from = must_reset ? MonoLook{false, false, false} : current;
    if (glyph && look.bold && !from.bold) fields.push_back("1");
    if (look.reverse && !from.reverse) fields.push_back("7");
    if (glyph && look.blink && !from.blink) fields.push_back("5");
    pen.other_attributes = false;
    pen.reverse = look.reverse;
    if (glyph || must_reset) {
      pen.bold = glyph && look.bold;
      pen.blink = glyph && look.blink;
    }
    return fields.empty() ? std::string() : sgr(fields);
  }

  // The SGR that makes `pen` paint `want` (a blank needs only its
  // background); `pen` becomes the pen after it.
  std::string change(Pen& pen, const Cell& want) const {
    if (how.monochrome) return mono_change(pen, want);
    const bool glyph = !is_blank_point(want.ch);
    const bool want_bold = glyph && how.bright_by_bold && want.foreground >= 8;
    std::vector<std::string> delta;
    if (glyph && pen.foreground != want.foreground)
      delta.push_back(foreground_field(want.foreground));
    if (pen.background != want.background) delta.push_back(background_field(want.background));
    if (glyph && pen.blink != want.blink && want.blink) delta.push_back("5");
    if (want_bold && !bold(pen)) delta.push_back("1");
    // terminfo has no way to turn bold or blink off alone: a reset does it.
    const bool must_reset = pen.other_attributes || (glyph && pen.blink == true && !want.blink) ||
                            (glyph && bold(pen) && !want_bold);
    if (delta.empty() && !must_reset) return "";
    std::vector<std::string> reset = {"0"};
    if (glyph) reset.push_back(foreground_field(want.foreground));
    if (!(how.black_is_default && want.background == 0))
      reset.push_back(background_field(want.background));
    if (glyph && want.blink) reset.push_back("5");
    if (want_bold) reset.push_back("1");
    const std::string by_delta = sgr(delta);
    const std::string by_reset = sgr(reset);
    std::string out;
    if (by_reset.size() < by_delta.size() || must_reset) {
      out = by_reset;
      pen.foreground.reset();  // the terminal's own default, not a colour of ours
      pen.background = how.black_is_default ? std::optional<int>(0) : std::nullopt;
      pen.blink = false;
      pen.other_attributes = false;
    } else {
      out = by_delta;
    }
    if (glyph) {
      pen.foreground = want.foreground;
      pen.blink = want.blink;
    }
    pen.background = want.background;
    return out;
  }
};

struct Painter {
  PainterState s;
  const Screen& target;
  const Yardstick& how;
  std::string out;

  const TerminalCaps& caps() const { return how.caps; }
  PenSetter pens() const { return PenSetter{how}; }

  bool differs(int row, int column) const {
    return !s.cells_known || !looks_same(s.shown.at(row, column), target.at(row, column));
  }

  // Cells [from, to) of `row` written again, as a way of moving right; they
  // already show the target (they come before the cell moved to).
  std::optional<std::string> rewrite(int row, int from, int to) const {
    std::string bytes;
    for (int column = from; column < to; ++column) {
      const Cell& want = target.at(row, column);
      if (!pens().paints(s.pen, want)) return std::nullopt;
      append_glyph(how, bytes, want.ch);
    }
    return bytes;
  }

  std::optional<std::string> rightward(int row, int from, int to) const {
    std::optional<std::string> best = plain_rightward(caps(), from, to);
    if (from != to) keep_shorter(best, rewrite(row, from, to));
    return best;
  }

  std::optional<std::string> horizontal(int row, int from, int to) const {
    std::optional<std::string> best = plain_horizontal(caps(), from, to);
    if (from == to) return best;
    if (to > from) keep_shorter(best, rewrite(row, from, to));
    if (const std::optional<std::string> from_first = rightward(row, 1, to);
        from_first && !caps().carriage_return.empty()) {
      keep_shorter(best, caps().carriage_return + *from_first);
    }
    return best;
  }

  std::string move(int row, int column) const {
    std::optional<std::string> best = cap(caps().move_to(row, column));
    if (row == 1 && column == 1) keep_shorter(best, cap(caps().home));
    if (s.cursor_known) {
      // From a pending wrap terminals agree only on what CR does.
      if (s.wrap_pending) {
        keep_shorter(best,
                     joined(joined(cap(caps().carriage_return), vertical_move(caps(), s.row, row)),
                            horizontal(row, 1, column)));
      } else {
        keep_shorter(best,
                     joined(vertical_move(caps(), s.row, row), horizontal(row, s.column, column)));
      }
    }
    if (!best) throw std::invalid_argument("the terminal cannot place the cursor");
    return *best;
  }

  bool cursor_at(int row, int column) const {
    return s.cursor_known && s.row == row && s.column == column;
  }

  // Where the entry erases in the pen's colour (bce) every background can
  // be erased to; elsewhere only black, shown as the terminal's own
  // background.
  bool erases_to(int background) const { return caps().erase_in_pen_colour || background == 0; }

  void set_pen(const Cell& want) { out += pens().change(s.pen, want); }

  void paint_cell(int row, int column) {
    const Cell& want = target.at(row, column);
    if (want.other_attributes)
      throw std::invalid_argument("cell attributes the painters cannot make");
    if (!(cursor_at(row, column) && !s.wrap_pending)) out += move(row, column);
    set_pen(want);
    append_glyph(how, out, want.ch);
    after_glyphs(row, column, 1);
  }

  void after_glyphs(int row, int column, int count) {
    for (int c = column; c < column + count; ++c) s.shown.at(row, c) = target.at(row, c);
    s.cursor_known = true;
    s.row = row;
    const int last = column + count - 1;
    s.wrap_pending = last == kColumns && !s.autowrap_off;
    s.column = last == kColumns ? kColumns : last + 1;
  }

  // The cells from `column` on that look like it, up to the last that
  // differs.
  int run_length(int row, int column) const {
    int length = 1;
    for (int c = column + 1; c <= kColumns && looks_same(target.at(row, c), target.at(row, column));
         ++c) {
      if (differs(row, c)) length = c - column + 1;
    }
    return length;
  }

  bool reaches_row_end(int row, int column) const {
    for (int c = column + 1; c <= kColumns; ++c) {
      if (!looks_same(target.at(row, c), target.at(row, column))) return false;
    }
    return true;
  }

  // A run of `count` cells from (row, column): the cheapest of its glyphs
  // one by one, the glyph and a repeat, or an erase (the step to the run's
  // end counted with it).
  void paint_run(int row, int column, int count) {
    const Cell& want = target.at(row, column);
    Painter glyphs = *this;
    glyphs.paint_cell(row, column);
    for (int c = column + 1; c < column + count; ++c) glyphs.paint_cell(row, c);
    PainterState best_state = glyphs.s;
    std::string best_out = std::move(glyphs.out);
    auto consider = [&](Painter&& p, std::size_t extra) {
      if (p.out.size() + extra < best_out.size()) {
        best_state = p.s;
        best_out = std::move(p.out);
      }
    };
    if (how.repeat && count > 1) {
      const std::string repeat = caps().repeat_last(count - 1);
      if (!repeat.empty()) {
        Painter p = *this;
        p.paint_cell(row, column);
        p.out += repeat;
        p.after_glyphs(row, column, count);
        // libvterm 0.1 leaves a wrap pending after a repeat that ends in
        // column 79: the next glyph would go to the next row.
        if (column + count == kColumns && !p.s.autowrap_off) p.s.cursor_known = false;
        consider(std::move(p), 0);
      }
    }
    if (how.erase && is_blank_point(want.ch) && erases_to(want.background)) {
      const bool to_end = reaches_row_end(row, column);
      for (const std::string& erase :
           {caps().erase_characters(count), to_end ? caps().erase_to_line_end : std::string()}) {
        if (erase.empty()) continue;
        Painter p = *this;
        if (!(p.cursor_at(row, column) && !p.s.wrap_pending)) p.out += p.move(row, column);
        p.set_pen(want);
        p.out += erase;
        const int last = erase == caps().erase_to_line_end ? kColumns : column + count - 1;
        for (int c = column; c <= last; ++c) p.s.shown.at(row, c) = target.at(row, column);
        p.s.cursor_known = true;
        p.s.row = row;
        p.s.column = column;
        p.s.wrap_pending = false;
        // Where the glyphs would have left the cursor, when more of the row
        // is still to be painted.
        bool more = false;
        for (int c = column + count; c <= kColumns; ++c) more = more || differs(row, c);
        const std::size_t step =
            more ? p.rightward(row, column, column + count).value_or(std::string(8, ' ')).size()
                 : 0;
        consider(std::move(p), step);
      }
    }
    s = best_state;
    out = std::move(best_out);
  }

  void paint_differences(bool runs) {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns;) {
        if (!differs(row, column)) {
          ++column;
          continue;
        }
        if (target.at(row, column).other_attributes)
          throw std::invalid_argument("cell attributes the painters cannot make");
        const int count = runs ? run_length(row, column) : 1;
        if (count == 1) {
          paint_cell(row, column);
        } else {
          paint_run(row, column, count);
        }
        column += count;
      }
    }
    s.cells_known = true;
    s.shown.cells = target.cells;
  }

  void place_cursor() {
    if (!target.cursor_visible) return;
    if (!cursor_at(target.cursor_row, target.cursor_column)) {
      out += move(target.cursor_row, target.cursor_column);
      s.cursor_known = true;
      s.row = target.cursor_row;
      s.column = target.cursor_column;
      s.wrap_pending = false;
    }
    if (!s.cursor_visible) out += caps().cursor_shown;
    s.cursor_visible = true;
  }

  // Autowrap off: the cursor stays in column 80 after a glyph there.
  void autowrap_off() {
    out += caps().autowrap_off;
    s.autowrap_off = true;
    s.wrap_pending = false;
  }

  void hide_cursor() {
    if (target.cursor_visible || !s.cursor_visible || caps().cursor_hidden.empty()) return;
    out += caps().cursor_hidden;
    s.cursor_visible = false;
  }

  // The whole screen blank in `background`; clear homes the cursor.
  bool erase_screen(int background) {
    if (caps().clear.empty() || !erases_to(background)) return false;
    Cell blank;
    blank.background = background;
    set_pen(blank);
    out += caps().clear;
    s.shown.cells.fill(blank);
    s.cells_known = true;
    s.cursor_known = true;
    s.row = s.column = 1;
    s.wrap_pending = false;
    return true;
  }
};

// The painter's bytes, and `state` made what it leaves the terminal showing.
std::string finish(PainterState& state, Painter& painter);

}  // namespace qfn::bench::painting
