// How text flows out before the first cursor placement, and the edited line is rewritten.
#include "console/flow_output.h"

#include <algorithm>

#include "terminal/cp437.h"

namespace qfn {

void FlowOutput::glyph(std::string& out, const RenderTarget& target, std::uint8_t ch,
                       std::uint8_t attr) {
  mirror_window_scroll(out, target);
  append_pen_change(out, target, pen, attr, PenColours::kTerminalDefaults);
  pen = attr;
  put_glyph(out, target, ch);
}

void FlowOutput::newline(std::string& out, const RenderTarget& target) {
  mirror_window_scroll(out, target);
  end_colour(out, target);
  const bool at_models_last_row = on_models_rows(target) && row == kScrollRows;
  if (model_row > 0) model_row = std::min(model_row + 1, kScrollRows);
  line.fill(Cell{});
  column = 1;
  if (at_models_last_row) {
    scroll_rows_above_last(out, target);
    return;
  }
  const TerminalCaps& caps = target.caps;
  // The next line, scrolling at the bottom: "\r\n" everywhere, the CR left
  // to the terminal where its output processing adds one.
  const std::string& feed = caps.scroll_forward.empty() ? "\n" : caps.scroll_forward;
  if (!(line_feed_returns && feed == "\n"))
    out += caps.carriage_return.empty() ? "\r" : caps.carriage_return;
  out += feed;
  if (row > 0) row = std::min(row + 1, target.window_rows);
}

// Rows 1-24 scroll and row 25 stays, as in the model. A terminal without a
// scroll region scrolls the whole window instead: what row 25 showed moves
// up with the rest, and the flowed text's rows are no longer the model's.
void FlowOutput::scroll_rows_above_last(std::string& out, const RenderTarget& target) {
  const TerminalCaps& caps = target.caps;
  const std::string& feed = caps.scroll_forward.empty() ? "\n" : caps.scroll_forward;
  if (caps.csr.empty()) {
    out += caps.move_to(target.window_rows, 1);
    out += feed;
    out += caps.move_to(target.window_rows, 1);
    row = target.window_rows;
    rows_trusted = false;
    return;
  }
  out += caps.scroll_region(1, kScrollRows);
  out += caps.move_to(kScrollRows, 1);
  out += feed;
  out += caps.scroll_region(1, target.window_rows);
  out += caps.move_to(kScrollRows, 1);
}

void FlowOutput::mirror_window_scroll(std::string& out, const RenderTarget& target) {
  if (!window_scroll_pending) return;
  window_scroll_pending = false;
  if (!rows_trusted || row != kScreenRows) return;
  const int at = std::min(column, kScreenColumns);
  model_row = kScrollRows;
  line.fill(Cell{});
  scroll_rows_above_last(out, target);
  if (rows_trusted) row = kScrollRows;
  if (at > 1) out += target.caps.move_to(row, at);
}

void FlowOutput::hide_cursor(std::string& out, const TerminalCaps& caps) {
  out += caps.cursor_hidden;
  cursor_hidden = !caps.cursor_hidden.empty();
}

void FlowOutput::show_cursor(std::string& out, const TerminalCaps& caps) {
  if (!cursor_hidden) return;
  out += caps.cursor_shown;
  cursor_hidden = false;
}

void FlowOutput::take_screen(const ScreenImage& image) {
  pen = 7;
  column = image.column;
  model_row = image.row;
  std::copy_n(&image.at(image.row, 1), kScreenColumns, line.begin());
}

void FlowOutput::put_glyph(std::string& out, const RenderTarget& target, std::uint8_t ch) {
  // An 80-column terminal that wraps as soon as column 80 is written
  // would add a line of its own before the program's new line.
  const bool last_column = column == kScreenColumns && target.window_columns == kScreenColumns;
  if (last_column) out += target.caps.autowrap_off;
  append_glyphs(out, target, std::span(&ch, 1));
  if (last_column) out += target.caps.autowrap_on;
  if (column <= kScreenColumns) line[column - 1] = Cell{ch, pen};
  ++column;
}

// A new line or an erase takes the current background along.
void FlowOutput::end_colour(std::string& out, const RenderTarget& target) {
  if (background_of(pen) == 0) return;
  const std::uint8_t plain = attribute_of(foreground_of(pen), 0, blinks(pen));
  append_pen_change(out, target, pen, plain, PenColours::kTerminalDefaults);
  pen = plain;
}

// Its cells from the first that differs, an erase where it got shorter,
// the cursor placed.
void FlowOutput::rewrite_line(std::string& out, const RenderTarget& target,
                              const ScreenImage& image) {
  const int at_row = image.row;
  int first = 1;
  while (first <= kScreenColumns && looks_same(line[first - 1], image.at(at_row, first))) ++first;
  if (first <= kScreenColumns) {
    int length = kScreenColumns;
    while (length > 0 && looks_same(image.at(at_row, length), Cell{})) --length;
    move_cursor(out, target.caps, first);
    for (int c = first; c <= length; ++c) {
      const Cell cell = image.at(at_row, c);
      append_pen_change(out, target, pen, cell.attr, PenColours::kTerminalDefaults);
      pen = cell.attr;
      put_glyph(out, target, cell.ch);
    }
    const bool tail_shown = std::any_of(line.begin() + length, line.end(),
                                        [](Cell cell) { return !looks_same(cell, Cell{}); });
    if (tail_shown) {
      end_colour(out, target);
      erase_tail(out, target, length);
      std::fill(line.begin() + length, line.end(), Cell{});
    }
  }
  move_cursor(out, target.caps, std::min(image.column, kScreenColumns));
  column = image.column;
}

// From the cursor to the end of the line, after the first `length` cells.
void FlowOutput::erase_tail(std::string& out, const RenderTarget& target, int length) {
  const TerminalCaps& caps = target.caps;
  if (!caps.erase_to_line_end.empty()) {
    out += caps.erase_to_line_end;
    return;
  }
  int last = kScreenColumns;
  while (last > length && looks_same(line[last - 1], Cell{})) --last;
  const int at = column;
  for (int c = at; c <= last; ++c) put_glyph(out, target, ' ');
  move_cursor(out, caps, at);
}

void FlowOutput::move_cursor(std::string& out, const TerminalCaps& caps, int to) {
  auto right = [&](int n) {
    const std::string counted = caps.right(n);
    if (!counted.empty()) return counted;
    std::string steps;
    for (int i = 0; i < n; ++i) steps += caps.right_one;
    return steps;
  };
  const int at = column;
  if (at > kScreenColumns) {  // after column 80 terminals disagree
    out += caps.carriage_return;
    if (to > 1) out += right(to - 1);
  } else if (to > at) {
    out += right(to - at);
  } else if (to == 1 && at > 1) {
    out += caps.carriage_return;
  } else if (to < at) {
    const std::string counted = caps.left(at - to);
    if (to == at - 1 || counted.empty()) {
      for (int i = to; i < at; ++i) out += caps.backspace;
    } else {
      out += counted;
    }
  }
  column = to;
}

}  // namespace qfn
