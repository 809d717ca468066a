#include "bench/update_cost.h"

#include <stdexcept>
#include <vector>

namespace qfn::bench {
namespace {

std::string csi_count(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

void keep_shorter(std::optional<std::string>& best, std::optional<std::string> candidate) {
  if (candidate && (!best || candidate->size() < best->size())) best = std::move(candidate);
}

std::string cursor_position(int row, int column) {
  std::string out = "\x1b[";
  if (row != 1) out += std::to_string(row);
  if (column != 1) out += ';' + std::to_string(column);
  return out + 'H';
}

std::string foreground_field(int index) {
  return std::to_string(index < 8 ? 30 + index : 90 + index - 8);
}
std::string background_field(int index) {
  return std::to_string(index < 8 ? 40 + index : 100 + index - 8);
}

std::string sgr(const std::vector<std::string>& fields) {
  std::string out = "\x1b[";
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? ";" : "") + fields[i];
  return out + 'm';
}

struct Painter {
  PainterState s;
  const Screen& target;
  std::string out;

  bool differs(int row, int column) const {
    return !s.cells_known || !looks_same(s.shown.at(row, column), target.at(row, column));
  }

  // Whether writing the cell's glyph with the current pen shows it as wanted.
  bool pen_paints(const Cell& want) const {
    if (want.other_attributes || s.pen.other_attributes || s.pen.background != want.background)
      return false;
    return is_blank(want.ch) || (s.pen.foreground == want.foreground && s.pen.blink == want.blink);
  }

  // Cells [from, to) of `row` written again, as a way of moving right; they
  // already show the target (they come before the cell moved to).
  std::optional<std::string> rewrite(int row, int from, int to) const {
    std::string bytes;
    for (int column = from; column < to; ++column) {
      const Cell& want = target.at(row, column);
      if (!pen_paints(want)) return std::nullopt;
      append_utf8(bytes, is_blank(want.ch) ? U' ' : want.ch);
    }
    return bytes;
  }

  std::string horizontal(int row, int from, int to) const {
    if (from == to) return "";
    std::optional<std::string> best =
        "\x1b[" + (to == 1 ? std::string() : std::to_string(to)) + "G";
    if (to > from) {
      keep_shorter(best, csi_count(to - from, 'C'));
      keep_shorter(best, rewrite(row, from, to));
    } else {
      keep_shorter(best, csi_count(from - to, 'D'));
      keep_shorter(best, std::string(from - to, '\b'));
    }
    std::optional<std::string> from_first = to == 1 ? std::string() : csi_count(to - 1, 'C');
    if (to > 1) keep_shorter(from_first, rewrite(row, 1, to));
    keep_shorter(best, "\r" + *from_first);
    return *best;
  }

  static std::string vertical(int from, int to) {
    if (from == to) return "";
    if (to > from) {
      const std::string lines(to - from, '\n');
      const std::string down = csi_count(to - from, 'B');
      return lines.size() <= down.size() ? lines : down;
    }
    return to == from - 1 ? "\x1bM" : csi_count(from - to, 'A');
  }

  std::string move(int row, int column) const {
    std::optional<std::string> best = cursor_position(row, column);
    if (s.cursor_known) {
      // From a pending wrap terminals agree only on what CR does.
      if (s.wrap_pending) {
        keep_shorter(best, "\r" + vertical(s.row, row) + horizontal(row, 1, column));
      } else {
        keep_shorter(best, vertical(s.row, row) + horizontal(row, s.column, column));
      }
    }
    return *best;
  }

  bool cursor_at(int row, int column) const {
    return s.cursor_known && s.row == row && s.column == column;
  }

  void set_pen(const Cell& want) {
    const bool glyph = !is_blank(want.ch);
    std::vector<std::string> delta;
    if (glyph && s.pen.foreground != want.foreground)
      delta.push_back(foreground_field(want.foreground));
    if (s.pen.background != want.background) delta.push_back(background_field(want.background));
    if (glyph && s.pen.blink != want.blink) delta.push_back(want.blink ? "5" : "25");
    if (delta.empty() && !s.pen.other_attributes) return;
    std::vector<std::string> reset = {"0"};
    if (glyph) reset.push_back(foreground_field(want.foreground));
    reset.push_back(background_field(want.background));
    if (glyph && want.blink) reset.push_back("5");
    const std::string by_delta = sgr(delta);
    const std::string by_reset = sgr(reset);
    if (by_reset.size() < by_delta.size() || s.pen.other_attributes) {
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
    append_utf8(out, is_blank(want.ch) ? U' ' : want.ch);
    s.shown.at(row, column) = want;
    s.cursor_known = true;
    s.row = row;
    s.wrap_pending = column == kColumns;
    s.column = s.wrap_pending ? kColumns : column + 1;
  }

  void paint_differences() {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        if (differs(row, column)) paint_cell(row, column);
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
    if (!s.cursor_visible) out += "\x1b[?25h";
    s.cursor_visible = true;
  }

  void hide_cursor() {
    if (target.cursor_visible || !s.cursor_visible) return;
    out += "\x1b[?25l";
    s.cursor_visible = false;
  }

  // The whole screen blank in `background`.
  void erase_screen(int background) {
    Cell blank;
    blank.background = background;
    set_pen(blank);
    out += "\x1b[2J";
    s.shown.cells.fill(blank);
    s.cells_known = true;
    if (s.wrap_pending) s.cursor_known = false;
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

std::string minimal_update(PainterState& state, const Screen& target) {
  std::optional<Painter> best;
  auto consider = [&](std::optional<int> erase_background) {
    Painter p{state, target, {}};
    p.hide_cursor();
    if (erase_background) p.erase_screen(*erase_background);
    p.paint_differences();
    p.place_cursor();
    if (!best || p.out.size() < best->out.size()) best.emplace(std::move(p));
  };
  consider(std::nullopt);
  for (int background = 0; background < 8; ++background) consider(background);
  return finish(state, *best);
}

std::string full_repaint(PainterState& state, const Screen& target) {
  Painter p{state, target, {}};
  p.s.cells_known = false;
  p.hide_cursor();
  p.paint_differences();
  p.place_cursor();
  return finish(state, p);
}

}  // namespace qfn::bench
