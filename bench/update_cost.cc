#include "bench/update_cost.h"

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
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

// The glyph's bytes: UTF-8, or one byte on a terminal that shows bytes.
void append_glyph(const Yardstick& how, std::string& bytes, char32_t ch) {
  if (is_blank_point(ch)) ch = U' ';
  if (how.bytes) {
    bytes += static_cast<char>(ch < 0x100 ? ch : '?');
  } else {
    append_utf8(bytes, ch);
  }
}

std::optional<std::string> vertical_move(const TerminalCaps& caps, int from, int to) {
  if (from == to) return std::string();
  std::optional<std::string> best = cap(caps.to_row(to));
  if (to > from) {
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
  if (const auto from_first = plain_rightward(caps, 1, to); from_first && !caps.carriage_return.empty()) {
    keep_shorter(best, caps.carriage_return + *from_first);
  }
  return best;
}

std::optional<std::string> joined(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b ? std::optional<std::string>(*a + *b) : std::nullopt;
}

// The attribute fields a pen change names, and the pen after it.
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
  static MonoLook pen_look(const Pen& pen) { return {pen.bold, pen.reverse, pen.blink.value_or(false)}; }

  // Whether writing the cell's glyph with `pen` shows it as wanted.
  bool paints(const Pen& pen, const Cell& want) const {
    if (how.monochrome) {
      const MonoLook look = mono_look(want);
      const MonoLook current = pen_look(pen);
      return !want.other_attributes && !pen.other_attributes && pen.blink.has_value() &&
             (is_blank_point(want.ch) ? current.reverse == look.reverse : current == look);
    }
    if (want.other_attributes || pen.other_attributes || pen.background != want.background) return false;
    return is_blank_point(want.ch) || (pen.foreground == want.foreground && pen.blink == want.blink);
  }

  // Bold, where it makes the bright colours, is on while the pen's
  // foreground is one of them.
  bool bold(const Pen& pen) const { return how.bright_by_bold && pen.foreground && *pen.foreground >= 8; }

  // Without colours: bold, reverse and blink on as wanted; off only by a
  // reset.
  std::string mono_change(Pen& pen, const Cell& want) const {
    const MonoLook look = mono_look(want);
    const MonoLook current = pen_look(pen);
    const bool glyph = !is_blank_point(want.ch);
    const bool known = pen.blink.has_value() && !pen.other_attributes;
    const bool must_reset = !known || (current.reverse && !look.reverse) ||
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
    if (glyph && pen.foreground != want.foreground) delta.push_back(foreground_field(want.foreground));
    if (pen.background != want.background) delta.push_back(background_field(want.background));
    if (glyph && pen.blink != want.blink && want.blink) delta.push_back("5");
    if (want_bold && !bold(pen)) delta.push_back("1");
    // terminfo has no way to turn bold or blink off alone: a reset does it.
    const bool must_reset = pen.other_attributes || (glyph && pen.blink == true && !want.blink) ||
                            (glyph && bold(pen) && !want_bold);
    if (delta.empty() && !must_reset) return "";
    std::vector<std::string> reset = {"0"};
    if (glyph) reset.push_back(foreground_field(want.foreground));
    reset.push_back(background_field(want.background));
    if (glyph && want.blink) reset.push_back("5");
    if (want_bold) reset.push_back("1");
    const std::string by_delta = sgr(delta);
    const std::string by_reset = sgr(reset);
    std::string out;
    if (by_reset.size() < by_delta.size() || must_reset) {
      out = by_reset;
      pen.foreground.reset();  // the terminal's own default, not a colour of ours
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
    if (const std::optional<std::string> from_first = rightward(row, 1, to); from_first && !caps().carriage_return.empty()) {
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
        keep_shorter(best, joined(joined(cap(caps().carriage_return), vertical_move(caps(), s.row, row)),
                                  horizontal(row, 1, column)));
      } else {
        keep_shorter(best, joined(vertical_move(caps(), s.row, row), horizontal(row, s.column, column)));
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


// The search: row by row, a dynamic programme over the columns whose states
// are where the cursor is, the pen, and whether the rest of the row has been
// erased (EL); each step writes a glyph (after the shortest move and pen
// change), repeats it (REP), erases a run (ECH) or the rest of the row (EL),
// or passes a cell that already looks right. A state is dropped only when
// another of its column costs so much less that it could reach the same
// state (a move, a pen change and an erase) and still be cheaper.
class Search {
 public:
  Search(const PainterState& start, const Screen& target, const Yardstick& how)
      : start_(start), target_(target), how_(how) {
    const TerminalCaps& caps = how.caps;
    move_slack_ = caps.move_to(kRows, kColumns).size();
    slack_ = move_slack_ + caps.erase_to_line_end.size() + 24;
    steps_.push_back(Step{0, -1, "", Where{start.cursor_known ? start.row : 0, start.column, start.wrap_pending},
                          start.pen, -1});
  }

  // The bytes of the cheapest way, and the state after them.
  std::string run(PainterState& state) {
    std::vector<int> layer{0};
    for (int row = 1; row <= kRows; ++row) layer = paint_row(row, layer);
    int best = layer[0];
    for (int index : layer) {
      if (steps_[index].cost < steps_[best].cost) best = index;
    }
    std::string bytes;
    for (int index = best; index >= 0; index = steps_[index].parent) bytes.insert(0, steps_[index].bytes);
    const Step& last = steps_[best];
    state = start_;
    state.shown.cells = target_.cells;
    state.cells_known = true;
    state.cursor_known = last.where.row != 0;
    state.row = last.where.row;
    state.column = last.where.column;
    state.wrap_pending = last.where.pending;
    state.pen = last.pen;
    return bytes;
  }

 private:
  struct Where {
    int row = 0;  // 0: not known
    int column = 1;
    bool pending = false;  // written into column 80, a wrap may be pending
  };
  struct Step {
    std::size_t cost;
    int parent;
    std::string bytes;
    Where where;
    Pen pen;
    int erased;  // the rest of the row erased to this background; -1 not
  };

  static std::uint64_t pen_key(const Pen& pen) {
    std::uint64_t key = pen.foreground.value_or(-1) + 1;
    key = key * 17 + static_cast<std::uint64_t>(pen.background.value_or(-1) + 1);
    key = key * 3 + (pen.blink ? 1 + *pen.blink : 0);
    return key * 8 + pen.other_attributes * 4 + pen.bold * 2 + pen.reverse;
  }
  static std::uint64_t kind(const Step& step) {
    return static_cast<std::uint64_t>(step.erased + 1) * 100000 + pen_key(step.pen);
  }
  static std::uint64_t key(const Step& step) {
    std::uint64_t where = static_cast<std::uint64_t>(step.where.row) * 82 + step.where.column;
    where = where * 2 + step.where.pending;
    return (where * 9 + static_cast<std::uint64_t>(step.erased + 1)) * 100000 + pen_key(step.pen);
  }

  using Layer = std::unordered_map<std::uint64_t, int>;
  void add(Layer& layer, Step&& step) {
    const std::uint64_t k = key(step);
    const auto found = layer.find(k);
    if (found != layer.end() && steps_[found->second].cost <= step.cost) return;
    steps_.push_back(std::move(step));
    if (found != layer.end()) {
      found->second = static_cast<int>(steps_.size() - 1);
    } else {
      layer.emplace(k, static_cast<int>(steps_.size() - 1));
    }
  }

  bool shows(const Step& step, int row, int column) const {
    const Cell& want = target_.at(row, column);
    if (step.erased >= 0) return is_blank_point(want.ch) && want.background == step.erased;
    return start_.cells_known && looks_same(start_.shown.at(row, column), want);
  }

  std::optional<std::string> move(const Where& from, int row, int column) const {
    const TerminalCaps& caps = how_.caps;
    if (from.row == row && from.column == column && !from.pending) return std::string();
    std::optional<std::string> best = cap(caps.move_to(row, column));
    if (row == 1 && column == 1) keep_shorter(best, cap(caps.home));
    if (from.row != 0 && from.pending) {
      keep_shorter(best, joined(joined(cap(caps.carriage_return), vertical_move(caps, from.row, row)),
                                plain_horizontal(caps, 1, column)));
    } else if (from.row != 0) {
      keep_shorter(best, joined(vertical_move(caps, from.row, row), plain_horizontal(caps, from.column, column)));
    }
    return best;
  }

  // A step from `parent` at (row, column): the move there, the pen for
  // `want`, then `tail`.
  std::optional<Step> step_at(int parent, int row, int column, const Cell& want) {
    const Step& from = steps_[parent];
    const std::optional<std::string> there = move(from.where, row, column);
    if (!there) return std::nullopt;
    Step step{0, parent, *there, Where{row, column, false}, from.pen, from.erased};
    step.bytes += PenSetter{how_}.change(step.pen, want);
    return step;
  }

  void finish_step(Layer& layer, Step&& step) {
    step.cost = steps_[step.parent].cost + step.bytes.size();
    add(layer, std::move(step));
  }

  // The last column of the run from `column` whose cells look like it, and
  // the last of them the terminal does not show yet.
  std::pair<int, int> run_end(const Step& step, int row, int column, bool blanks) const {
    const Cell& want = target_.at(row, column);
    int end = column, last_needed = column;
    for (int c = column + 1; c <= kColumns; ++c) {
      const Cell& cell = target_.at(row, c);
      const bool alike = blanks ? is_blank_point(cell.ch) && cell.background == want.background : looks_same(cell, want);
      if (!alike) break;
      end = c;
      if (!shows(step, row, c)) last_needed = c;
    }
    return {end, last_needed};
  }

  // The state goes on past a cell that looks right.
  void pass(Layer& next, int index) {
    const std::uint64_t k = key(steps_[index]);
    const auto found = next.find(k);
    if (found == next.end()) {
      next.emplace(k, index);
    } else if (steps_[found->second].cost > steps_[index].cost) {
      found->second = index;
    }
  }

  void expand(std::vector<Layer>& layers, int index, int row, int column) {
    const Step& step = steps_[index];
    const Cell& want = target_.at(row, column);
    if (want.other_attributes) throw std::invalid_argument("cell attributes the painters cannot make");
    const TerminalCaps& caps = how_.caps;
    const bool needed = !shows(step, row, column);
    if (!needed) pass(layers[column + 1], index);
    // The glyph, and the glyph repeated.
    if (std::optional<Step> written = step_at(index, row, column, want)) {
      append_glyph(how_, written->bytes, want.ch);
      if (needed && how_.repeat && !caps.rep.empty() && column < kColumns) {
        const auto [end, last_needed] = run_end(steps_[index], row, column, false);
        for (const int last : {end, last_needed}) {
          if (last == column) continue;
          Step repeated = *written;
          repeated.bytes += caps.repeat_last(last - column);
          repeated.where = after_glyph(row, last);
          // libvterm 0.1 leaves a wrap pending after a repeat that ends in
          // column 79: the next glyph would go to the next row.
          if (last == kColumns - 1) repeated.where = Where{};
          finish_step(layers[last + 1], std::move(repeated));
        }
      }
      written->where = after_glyph(row, column);
      finish_step(layers[column + 1], std::move(*written));
    }
    // Erases start at a cell to paint: one that looks right needs none.
    if (!needed || !how_.erase || !is_blank_point(want.ch) || !(caps.erase_in_pen_colour || want.background == 0)) {
      return;
    }
    // A run of blanks erased; the rest of the row erased.
    const auto [end, last_needed] = run_end(steps_[index], row, column, true);
    if (!caps.erase_characters(1).empty()) {
      for (const int last : {end, last_needed}) {
        std::optional<Step> erased = step_at(index, row, column, want);
        if (!erased) break;
        erased->bytes += caps.erase_characters(last - column + 1);
        finish_step(layers[last + 1], std::move(*erased));
        if (end == last_needed) break;
      }
    }
    if (!caps.erase_to_line_end.empty()) {
      if (std::optional<Step> erased = step_at(index, row, column, want)) {
        erased->bytes += caps.erase_to_line_end;
        erased->erased = want.background;
        finish_step(layers[column + 1], std::move(*erased));
      }
    }
  }

  static Where after_glyph(int row, int column) {
    return column == kColumns ? Where{row, kColumns, true} : Where{row, column + 1, false};
  }

  std::vector<int> paint_row(int row, const std::vector<int>& entry) {
    int last = 0;
    for (int column = 1; column <= kColumns; ++column) {
      if (!shows(steps_[entry[0]], row, column)) last = column;
    }
    if (last == 0) return entry;
    // From the row's first column: a cell before the first to paint may be
    // written again as the cheapest way past it.
    std::vector<Layer> layers(kColumns + 2);
    for (int index : entry) layers[1].emplace(key(steps_[index]), index);
    // Past the last cell to paint a state goes on as it is, unless it
    // erased the rest of the row: then what the erase took must come back.
    for (int column = 1; column <= kColumns; ++column) {
      // A state costing more than another with the same pen and erase by
      // more than a move, or than any other by more than a move, a pen
      // change and an erase, can do nothing the cheaper one cannot.
      std::size_t best = SIZE_MAX;
      std::unordered_map<std::uint64_t, std::size_t> best_of_kind;
      for (const auto& [k, index] : layers[column]) {
        best = std::min(best, steps_[index].cost);
        auto [at, fresh] = best_of_kind.emplace(kind(steps_[index]), steps_[index].cost);
        if (!fresh) at->second = std::min(at->second, steps_[index].cost);
      }
      std::vector<int> alive;
      for (const auto& [k, index] : layers[column]) {
        const std::size_t cost = steps_[index].cost;
        if (cost <= best + slack_ && cost <= best_of_kind[kind(steps_[index])] + move_slack_) alive.push_back(index);
      }
      for (int index : alive) {
        if (column <= last || steps_[index].erased >= 0) {
          expand(layers, index, row, column);
        } else {
          pass(layers[column + 1], index);
        }
      }
    }
    // The next row is not erased.
    Layer merged;
    for (const auto& [k, index] : layers[kColumns + 1]) {
      Step step = steps_[index];
      if (step.erased >= 0) step = Step{step.cost, index, "", step.where, step.pen, -1};
      add(merged, std::move(step));
    }
    std::vector<int> out;
    for (const auto& [k, index] : merged) out.push_back(index);
    return out;
  }

  const PainterState& start_;
  const Screen& target_;
  const Yardstick& how_;
  std::size_t move_slack_ = 0;
  std::size_t slack_ = 0;
  std::vector<Step> steps_;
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

std::string cheapest_update(PainterState& state, const Screen& target, const Yardstick& how) {
  std::optional<std::pair<std::string, PainterState>> best;
  auto consider = [&](std::optional<int> erase_background) {
    Painter p{state, target, how, {}};
    p.hide_cursor();
    if (erase_background && !p.erase_screen(*erase_background)) return;
    PainterState after;
    std::string bytes = p.out + Search(p.s, target, how).run(after);
    Painter end{after, target, how, {}};
    end.place_cursor();
    bytes += end.out;
    if (!best || bytes.size() < best->first.size()) best.emplace(std::move(bytes), end.s);
  };
  consider(std::nullopt);
  for (int background = 0; background < 8; ++background) consider(background);
  state = best->second;
  state.shown.cursor_row = state.row;
  state.shown.cursor_column = state.column;
  state.shown.cursor_visible = state.cursor_visible;
  return best->first;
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
