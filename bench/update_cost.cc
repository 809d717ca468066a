// How the yardsticks are painted: the cheapest way row by row, and the full repaint.
#include "bench/update_cost.h"

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "bench/update_painter.h"

namespace qfn::bench {
namespace {

using namespace painting;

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
    steps_.push_back(
        Step{0, -1, "", Where{start.cursor_known ? start.row : 0, start.column, start.wrap_pending},
             start.pen, -1});
  }

  // The bytes of the cheapest way, and the state after them.
  std::string run(PainterState& state) {
    std::vector<int> layer{0};
    for (int row = 1; row <= kRows; ++row) layer = paint_row(row, layer);
    // Ranked with the move to where the cursor is shown last.
    const auto total = [&](int index) {
      const Step& step = steps_[index];
      if (!target_.cursor_visible) return step.cost;
      const std::optional<std::string> there =
          move(step.where, target_.cursor_row, target_.cursor_column);
      return step.cost + (there ? there->size() : move_slack_);
    };
    int best = layer[0];
    for (int index : layer) {
      if (total(index) < total(best)) best = index;
    }
    std::string bytes;
    for (int index = best; index >= 0; index = steps_[index].parent)
      bytes.insert(0, steps_[index].bytes);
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
      keep_shorter(best,
                   joined(joined(cap(caps.carriage_return), vertical_move(caps, from.row, row)),
                          plain_horizontal(caps, 1, column)));
    } else if (from.row != 0) {
      keep_shorter(best, joined(vertical_move(caps, from.row, row),
                                plain_horizontal(caps, from.column, column)));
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
      const bool alike = blanks ? is_blank_point(cell.ch) && cell.background == want.background
                                : looks_same(cell, want);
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
    if (want.other_attributes)
      throw std::invalid_argument("cell attributes the painters cannot make");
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
          // column 79: the next glyph would go to the next row, where
          // autowrap is on.
          if (last == kColumns - 1 && !start_.autowrap_off) repeated.where = Where{};
          finish_step(layers[last + 1], std::move(repeated));
        }
      }
      written->where = after_glyph(row, column);
      finish_step(layers[column + 1], std::move(*written));
    }
    // Erases start at a blank to paint, or at one that looks right already
    // where the cursor stands (which saves the move to the first to paint).
    const Where& at = steps_[index].where;
    const bool cursor_here = at.row == row && at.column == column && !at.pending;
    if (!(needed || cursor_here) || !how_.erase || !is_blank_point(want.ch) ||
        !(caps.erase_in_pen_colour || want.background == 0)) {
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

  Where after_glyph(int row, int column) const {
    return column == kColumns ? Where{row, kColumns, !start_.autowrap_off}
                              : Where{row, column + 1, false};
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
        if (cost <= best + slack_ && cost <= best_of_kind[kind(steps_[index])] + move_slack_)
          alive.push_back(index);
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

}  // namespace

PainterState known_state(const Screen& screen, const Pen& pen, bool autowrap_off) {
  PainterState state;
  state.shown = screen;
  state.cells_known = true;
  state.cursor_known = true;
  state.row = screen.cursor_row;
  state.column = screen.cursor_column;
  state.autowrap_off = autowrap_off;
  state.wrap_pending = screen.cursor_column == kColumns && !autowrap_off;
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
  auto consider = [&](std::optional<int> erase_background, bool autowrap_off) {
    Painter p{state, target, how, {}};
    if (autowrap_off) p.autowrap_off();
    p.hide_cursor();
    if (erase_background && !p.erase_screen(*erase_background)) return;
    PainterState after;
    std::string bytes = p.out + Search(p.s, target, how).run(after);
    Painter end{after, target, how, {}};
    end.place_cursor();
    bytes += end.out;
    if (!best || bytes.size() < best->first.size()) best.emplace(std::move(bytes), end.s);
  };
  const bool may_turn_off = !state.autowrap_off && !how.caps.autowrap_off.empty();
  for (const bool autowrap_off : {false, may_turn_off}) {
    consider(std::nullopt, autowrap_off);
    for (int background = 0; background < 8; ++background) consider(background, autowrap_off);
    if (!may_turn_off) break;
  }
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
