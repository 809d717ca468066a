#include "bench/update_cost.h"

#include <stdexcept>
#include <vector>

namespace qfn::bench {
namespace {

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

std::string sgr(const std::vector<std::string>& fields) {
  std::string out = "\x1b[";
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? ";" : "") + fields[i];
  return out + 'm';
}

struct Painter {
  PainterState s;
  const Screen& target;
  const Yardstick& how;
  std::string out;

  const TerminalCaps& caps() const { return how.caps; }

  std::string foreground_field(int index) const {
    if (how.bright_by_bold) return std::to_string(30 + (index & 7));
    return std::to_string(index < 8 ? 30 + index : 90 + index - 8);
  }
  static std::string background_field(int index) { return std::to_string(40 + index); }

  void append_glyph(std::string& bytes, char32_t ch) const {
    if (is_blank_point(ch)) ch = U' ';
    if (how.bytes) {
      bytes += static_cast<char>(ch < 0x100 ? ch : '?');
    } else {
      append_utf8(bytes, ch);
    }
  }

  bool differs(int row, int column) const {
    return !s.cells_known || !looks_same(s.shown.at(row, column), target.at(row, column));
  }

  // Whether writing the cell's glyph with the current pen shows it as wanted.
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
  MonoLook pen_look() const { return {s.pen.bold, s.pen.reverse, s.pen.blink.value_or(false)}; }

  bool pen_paints(const Cell& want) const {
    if (how.monochrome) {
      const MonoLook look = mono_look(want);
      const MonoLook pen = pen_look();
      return !want.other_attributes && !s.pen.other_attributes && s.pen.blink.has_value() &&
             (is_blank_point(want.ch) ? pen.reverse == look.reverse : pen == look);
    }
    if (want.other_attributes || s.pen.other_attributes || s.pen.background != want.background)
      return false;
    return is_blank_point(want.ch) || (s.pen.foreground == want.foreground && s.pen.blink == want.blink);
  }

  // Cells [from, to) of `row` written again, as a way of moving right; they
  // already show the target (they come before the cell moved to).
  std::optional<std::string> rewrite(int row, int from, int to) const {
    std::string bytes;
    for (int column = from; column < to; ++column) {
      const Cell& want = target.at(row, column);
      if (!pen_paints(want)) return std::nullopt;
      append_glyph(bytes, want.ch);
    }
    return bytes;
  }

  std::optional<std::string> rightward(int row, int from, int to) const {
    if (from == to) return std::string();
    std::optional<std::string> best = cap(caps().right(to - from));
    keep_shorter(best, times(caps().right_one, to - from));
    keep_shorter(best, rewrite(row, from, to));
    return best;
  }

  std::optional<std::string> horizontal(int row, int from, int to) const {
    if (from == to) return std::string();
    std::optional<std::string> best = cap(caps().to_column(to));
    if (to > from) {
      keep_shorter(best, rightward(row, from, to));
    } else {
      keep_shorter(best, cap(caps().left(from - to)));
      keep_shorter(best, times(caps().backspace, from - to));
    }
    if (const std::optional<std::string> from_first = rightward(row, 1, to); from_first && !caps().carriage_return.empty()) {
      keep_shorter(best, caps().carriage_return + *from_first);
    }
    return best;
  }

  std::optional<std::string> vertical(int from, int to) const {
    if (from == to) return std::string();
    std::optional<std::string> best = cap(caps().to_row(to));
    if (to > from) {
      keep_shorter(best, times(caps().line_feed, to - from));
      keep_shorter(best, cap(caps().down(to - from)));
    } else {
      keep_shorter(best, times(caps().up_one, from - to));
      keep_shorter(best, cap(caps().up(from - to)));
    }
    return best;
  }

  static std::optional<std::string> joined(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a && b ? std::optional<std::string>(*a + *b) : std::nullopt;
  }

  std::string move(int row, int column) const {
    std::optional<std::string> best = cap(caps().move_to(row, column));
    if (row == 1 && column == 1) keep_shorter(best, cap(caps().home));
    if (s.cursor_known) {
      // From a pending wrap terminals agree only on what CR does.
      if (s.wrap_pending) {
        keep_shorter(best, joined(joined(cap(caps().carriage_return), vertical(s.row, row)),
                                  horizontal(row, 1, column)));
      } else {
        keep_shorter(best, joined(vertical(s.row, row), horizontal(row, s.column, column)));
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

  // Bold, where it makes the bright colours, is on while the pen's
  // foreground is one of them.
  bool pen_bold() const { return how.bright_by_bold && s.pen.foreground && *s.pen.foreground >= 8; }

  // Without colours: bold, reverse and blink on as wanted; off only by a
  // reset.
  void set_mono_pen(const Cell& want) {
    const MonoLook look = mono_look(want);
    const MonoLook pen = pen_look();
    const bool glyph = !is_blank_point(want.ch);
    const bool known = s.pen.blink.has_value() && !s.pen.other_attributes;
    const bool must_reset = !known || (pen.reverse && !look.reverse) ||
                            (glyph && ((pen.bold && !look.bold) || (pen.blink && !look.blink)));
    std::vector<std::string> fields;
    if (must_reset) fields.push_back("0");
    const MonoLook from = must_reset ? MonoLook{false, false, false} : pen;
    if (glyph && look.bold && !from.bold) fields.push_back("1");
    if (look.reverse && !from.reverse) fields.push_back("7");
    if (glyph && look.blink && !from.blink) fields.push_back("5");
    if (!fields.empty()) out += sgr(fields);
    s.pen.other_attributes = false;
    s.pen.reverse = look.reverse;
    if (glyph || must_reset) {
      s.pen.bold = glyph && look.bold;
      s.pen.blink = glyph && look.blink;
    }
  }

  void set_pen(const Cell& want) {
    if (how.monochrome) {
      set_mono_pen(want);
      return;
    }
    const bool glyph = !is_blank_point(want.ch);
    const bool want_bold = glyph && how.bright_by_bold && want.foreground >= 8;
    std::vector<std::string> delta;
    if (glyph && s.pen.foreground != want.foreground)
      delta.push_back(foreground_field(want.foreground));
    if (s.pen.background != want.background) delta.push_back(background_field(want.background));
    if (glyph && s.pen.blink != want.blink && want.blink) delta.push_back("5");
    if (want_bold && !pen_bold()) delta.push_back("1");
    // terminfo has no way to turn bold or blink off alone: a reset does it.
    const bool must_reset = s.pen.other_attributes || (glyph && s.pen.blink == true && !want.blink) ||
                            (glyph && pen_bold() && !want_bold);
    if (delta.empty() && !must_reset) return;
    std::vector<std::string> reset = {"0"};
    if (glyph) reset.push_back(foreground_field(want.foreground));
    reset.push_back(background_field(want.background));
    if (glyph && want.blink) reset.push_back("5");
    if (want_bold) reset.push_back("1");
    const std::string by_delta = sgr(delta);
    const std::string by_reset = sgr(reset);
    if (by_reset.size() < by_delta.size() || must_reset) {
      out += by_reset;
      s.pen.foreground.reset();  // the terminal's own default, not a colour of ours
      s.pen.blink = false;
      s.pen.other_attributes = false;
    } else {
      out += by_delta;
    }
    if (glyph) {
      s.pen.foreground = want.foreground;
      s.pen.blink = want.blink;
    }
    s.pen.background = want.background;
  }

  void paint_cell(int row, int column) {
    const Cell& want = target.at(row, column);
    if (want.other_attributes)
      throw std::invalid_argument("cell attributes the painters cannot make");
    if (!(cursor_at(row, column) && !s.wrap_pending)) out += move(row, column);
    set_pen(want);
    append_glyph(out, want.ch);
    after_glyphs(row, column, 1);
  }

  void after_glyphs(int row, int column, int count) {
    for (int c = column; c < column + count; ++c) s.shown.at(row, c) = target.at(row, c);
    s.cursor_known = true;
    s.row = row;
    const int last = column + count - 1;
    s.wrap_pending = last == kColumns;
    s.column = s.wrap_pending ? kColumns : last + 1;
  }

  // The cells from `column` on that look like it, up to the last that
  // differs.
  int run_length(int row, int column) const {
    int length = 1;
    for (int c = column + 1; c <= kColumns && looks_same(target.at(row, c), target.at(row, column)); ++c) {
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
        if (column + count == kColumns) p.s.cursor_known = false;
        consider(std::move(p), 0);
      }
    }
    if (how.erase && is_blank_point(want.ch) && erases_to(want.background)) {
      const bool to_end = reaches_row_end(row, column);
      for (const std::string& erase : {caps().erase_characters(count), to_end ? caps().erase_to_line_end : std::string()}) {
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
            more ? p.rightward(row, column, column + count).value_or(std::string(8, ' ')).size() : 0;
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

std::string finish(PainterState& state, Painter& painter) {
  state = painter.s;
  state.shown.cursor_row = state.row;
  state.shown.cursor_column = state.column;
  state.shown.cursor_visible = state.cursor_visible;
  return painter.out;
}

}  // namespace

PainterState known_state(const Screen& screen, const Pen& pen) {
  PainterState state;
  state.shown = screen;
  state.cells_known = true;
  state.cursor_known = true;
  state.row = screen.cursor_row;
  state.column = screen.cursor_column;
  state.wrap_pending = screen.cursor_column == kColumns;
  state.pen = pen;
  state.cursor_visible = screen.cursor_visible;
  return state;
}

const Yardstick& xterm_yardstick() {
  static const Yardstick yardstick = [] {
    Yardstick y;
    y.caps = terminfo_caps("xterm-256color").value_or(conservative_caps());
    return y;
  }();
  return yardstick;
}

std::string minimal_update(PainterState& state, const Screen& target, const Yardstick& how) {
  std::optional<Painter> best;
  auto consider = [&](std::optional<int> erase_background) {
    Painter p{state, target, how, {}};
    p.hide_cursor();
    if (erase_background && !p.erase_screen(*erase_background)) return;
    p.paint_differences(true);
    p.place_cursor();
    if (!best || p.out.size() < best->out.size()) best.emplace(std::move(p));
  };
  consider(std::nullopt);
  for (int background = 0; background < 8; ++background) consider(background);
  return finish(state, *best);
}

std::string full_repaint(PainterState& state, const Screen& target, const Yardstick& how) {
  Painter p{state, target, how, {}};
  p.s.cells_known = false;
  p.hide_cursor();
  p.paint_differences(false);
  p.place_cursor();
  return finish(state, p);
}

}  // namespace qfn::bench
