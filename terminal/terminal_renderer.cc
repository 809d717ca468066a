// How the renderer paints several ways to the new screen and keeps the cheapest.
//
// Several ways of reaching the target are painted and the cheapest kept:
// cell by cell over what is believed shown, after the terminal's own erase,
// and after a terminal scroll where the model scrolled. Within a row a run
// of cells that look alike goes out as one glyph and a repeat (where the
// probe saw REP work), a run of blanks as an erase (ECH, or EL to the end of
// the row) where the terminal erases in the pen's colour. A line feed is
// never sent from row 25, so nothing scrolls but on purpose.
#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "terminal/terminal_codes.h"
#include "terminal/window_view.h"

namespace qfn {
namespace {

// Longer runs of a one-byte move than this never beat its counted form.
constexpr int kMaxRepeatedMove = 8;
// The most cells rewritten as a way of moving right (see write_through).
constexpr int kMaxWrittenThrough = 4;

bool is_blank(std::uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }
// A glyph in the colour of its own background shows nothing but that
// background (a text-entry field's black full blocks on black): it goes out
// as a blank, so that a block cursor over it can be seen.
bool looks_blank(Cell cell) {
  return is_blank(cell.ch) || foreground_of(cell.attr) == background_of(cell.attr);
}
// Whether two cells look the same (looks_same), the common case of equal
// cells first.
bool same_look(Cell a, Cell b) {
  return a == b ||
         (looks_blank(a) && looks_blank(b) && background_of(a.attr) == background_of(b.attr));
}
std::uint8_t glyph_sent(Cell cell) {
  return looks_blank(cell) && !is_blank(cell.ch) ? 32 : cell.ch;
}
// A candidate sequence; nullopt when the terminal has no way to send it.
using Way = std::optional<std::string>;

Way cap(std::string text) { return text.empty() ? Way() : Way(std::move(text)); }

// The byte count of a candidate way; nullopt when the terminal has none.
// Moves are weighed by their counts alone, and only the one chosen is made.
using Size = std::optional<std::size_t>;

Size size_of(const std::string& text) { return text.empty() ? Size() : Size(text.size()); }

Size repeated_size(const std::string& unit, int count) {
  if (unit.empty() || count > kMaxRepeatedMove) return std::nullopt;
  return unit.size() * static_cast<std::size_t>(count);
}

void append_repeated(std::string& out, const std::string& unit, int count) {
  for (int i = 0; i < count; ++i) out += unit;
}

Size plus(Size a, Size b) { return a && b ? Size(*a + *b) : Size(); }

// The shortest of the ways the terminal has (the first of equal ones): its
// place in `sizes`, -1 when there is none.
template <std::size_t N>
int cheapest(const std::array<Size, N>& sizes) {
  int best = -1;
  for (std::size_t i = 0; i < N; ++i) {
    if (sizes[i] && (best < 0 || *sizes[i] < *sizes[static_cast<std::size_t>(best)]))
      best = static_cast<int>(i);
  }
  return best;
}

template <std::size_t N>
Size cheapest_size(const std::array<Size, N>& sizes) {
  const int best = cheapest(sizes);
  return best < 0 ? Size() : sizes[static_cast<std::size_t>(best)];
}

// The byte counts of the terminal's counted moves and of a lone glyph, each
// worked out when first weighed in a render and kept for the rest of it.
class CountedSizes {
 public:
  explicit CountedSizes(const RenderTarget& how) : how_(how), caps_(how.caps) {
    for (auto* sizes : {&right_, &left_, &to_column_}) sizes->fill(kNotYet);
    for (auto* sizes : {&up_, &down_, &to_row_}) sizes->fill(kNotYet);
    move_to_.fill(kNotYet);
    glyph_.fill(kNotYet);
  }
  std::size_t glyph(std::uint8_t code) {
    std::int16_t& size = glyph_[code];
    if (size == kNotYet) {
      std::string bytes;
      append_glyphs(bytes, how_, std::span(&code, 1));
      size = static_cast<std::int16_t>(std::min<std::size_t>(bytes.size(), 32767));
    }
    return static_cast<std::size_t>(size);
  }
  Size right(int n) {
    return kept(right_, n, [&] { return caps_.right(n); });
  }
  Size left(int n) {
    return kept(left_, n, [&] { return caps_.left(n); });
  }
  Size to_column(int column) {
    return kept(to_column_, column, [&] { return caps_.to_column(column); });
  }
  Size up(int n) {
    return kept(up_, n, [&] { return caps_.up(n); });
  }
  Size down(int n) {
    return kept(down_, n, [&] { return caps_.down(n); });
  }
  Size to_row(int row) {
    return kept(to_row_, row, [&] { return caps_.to_row(row); });
  }
  Size move_to(int row, int column) {
    if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns + 1)
      return size_of(caps_.move_to(row, column));
    return kept(move_to_, (row - 1) * (kScreenColumns + 1) + column,
                [&] { return caps_.move_to(row, column); });
  }

 private:
  static constexpr std::int16_t kNotYet = -1;
  template <std::size_t N, typename Format>
  static Size kept(std::array<std::int16_t, N>& sizes, int at, Format format) {
    if (at < 0 || static_cast<std::size_t>(at) >= N) return size_of(format());
    std::int16_t& size = sizes[static_cast<std::size_t>(at)];
    if (size == kNotYet)
      size = static_cast<std::int16_t>(std::min<std::size_t>(format().size(), 32767));
    return size == 0 ? Size() : Size(static_cast<std::size_t>(size));
  }

  const RenderTarget& how_;
  const TerminalCaps& caps_;
  std::array<std::int16_t, 256> glyph_;
  std::array<std::int16_t, kScreenColumns + 2> right_, left_, to_column_;
  std::array<std::int16_t, kScreenRows + 2> up_, down_, to_row_;
  std::array<std::int16_t, kScreenRows*(kScreenColumns + 1) + 1> move_to_;
};

// Paints one candidate way of reaching the target; the cheapest is kept.
struct Painter {
  TerminalBelief belief;
  const ScreenImage& target;
  const RenderTarget& how;
  CountedSizes& counted;
  WindowView view;
  std::string out;
  bool wrote_glyph = false;
  // No fewer bytes than this are still to come for rows r to the last, from
  // the start of row r (see count_least_from()); none where not counted.
  std::array<std::size_t, kScreenRows + 2> least_from{};
  bool trying = false;  // painting the rest of a row to weigh two ways

  // Cells nobody wrote keep what the terminal shows; nothing goes past the
  // window's last row or column.
  static std::size_t index_of(int row, int column) {
    return static_cast<std::size_t>(row - 1) * kScreenColumns +
           static_cast<std::size_t>(column - 1);
  }
  bool paintable(int row, int column) const {
    return row <= view.rows && column <= view.columns && !target.unknown[index_of(row, column)];
  }
  bool sure(int row, int column) const { return !belief.unsure[index_of(row, column)]; }
  bool shows_at(std::size_t index) const {
    return !belief.unsure[index] && same_look(belief.cells[index], target.cells[index]);
  }
  bool shows(int row, int column) const { return shows_at(index_of(row, column)); }
  // The first column from `column` on that is to be painted; past the row
  // when none is.
  int next_to_paint(int row, int column) const {
    if (row > view.rows) return kScreenColumns + 1;
    const std::size_t first = index_of(row, 1);
    for (int c = column; c <= view.columns; ++c) {
      const std::size_t index = first + static_cast<std::size_t>(c - 1);
      if (!target.unknown[index] && !shows_at(index)) return c;
    }
    return kScreenColumns + 1;
  }
  // A cell that looks as wanted is kept as the wanted one, so that a row
  // that looks right compares equal to the target byte for byte.
  Cell as_shown(std::size_t index, Cell cell) const {
    return same_look(cell, target.cells[index]) ? target.cells[index] : cell;
  }
  void now_shows(int row, int column, Cell cell) {
    const std::size_t index = index_of(row, column);
    belief.cells[index] = as_shown(index, cell);
    belief.unsure.reset(index);
  }

  // Every cell of the row sure and the same as wanted: the row needs no
  // cell looked at (most rows of most refreshes).
  bool row_shown(int row) const {
    const std::size_t first = static_cast<std::size_t>(row - 1) * kScreenColumns;
    static const std::bitset<kScreenCells> kFirstRow{
        (std::string(kScreenCells - kScreenColumns, '0') + std::string(kScreenColumns, '1'))};
    return std::memcmp(&belief.cells[first], &target.cells[first], kScreenColumns * sizeof(Cell)) ==
               0 &&
           ((belief.unsure >> first) & kFirstRow).none();
  }

  const TerminalCaps& caps() const { return how.caps; }
  const Cell& wanted(int row, int column) const { return target.cells[index_of(row, column)]; }

  // Rewrites cells [from, to) of `row` with the current pen, as a way of
  // moving right; only possible where that leaves them looking as wanted
  // (they are already painted: they come before the cell moved to). A move
  // costs a few bytes, so longer runs are not tried.
  Way write_through(int row, int from, int to) const {
    if (!belief.pen || to - from > kMaxWrittenThrough) return std::nullopt;
    std::array<std::uint8_t, kMaxWrittenThrough> codes;
    for (int c = from; c < to; ++c) {
      const Cell cell = wanted(row, c);
      if (!paintable(row, c) || !sure(row, c) ||
          !looks_same(Cell{glyph_sent(cell), *belief.pen}, cell))
        return std::nullopt;
      codes[static_cast<std::size_t>(c - from)] = glyph_sent(cell);
    }
    std::string bytes;
    append_glyphs(bytes, how, std::span(codes.data(), static_cast<std::size_t>(to - from)));
    return bytes;
  }

  // write_through(row, from, to)->size(), glyph by glyph where each glyph
  // is its own bytes.
  Size write_through_size(int row, int from, int to) const {
    if (how.encoding == GlyphEncoding::kLatin1) {
      const Way through = write_through(row, from, to);
      return through ? Size(through->size()) : Size();
    }
    if (!belief.pen || to - from > kMaxWrittenThrough) return std::nullopt;
    std::size_t size = 0;
    for (int c = from; c < to; ++c) {
      const Cell cell = wanted(row, c);
      if (!paintable(row, c) || !sure(row, c) ||
          !same_look(Cell{glyph_sent(cell), *belief.pen}, cell))
        return std::nullopt;
      size += counted.glyph(glyph_sent(cell));
    }
    return size;
  }
  std::array<Size, 4> forward_ways(int row, int from, int to) const {
    const int n = to - from;
    return {repeated_size(caps().right_one, n), counted.right(n), counted.to_column(to),
            write_through_size(row, from, to)};
  }
  Size forward_size(int row, int from, int to) const {
    return from == to ? Size(0) : cheapest_size(forward_ways(row, from, to));
  }
  void append_forward(int row, int from, int to) {
    if (from == to) return;
    switch (cheapest(forward_ways(row, from, to))) {
      case 0:
        append_repeated(out, caps().right_one, to - from);
        break;
      case 1:
        out += caps().right(to - from);
        break;
      case 2:
        out += caps().to_column(to);
        break;
      case 3:
        out += *write_through(row, from, to);
        break;
    }
  }

  std::array<Size, 4> backward_ways(int row, int from, int to) const {
    const int n = from - to;
    return {repeated_size(caps().backspace, n), counted.left(n), counted.to_column(to),
            plus(size_of(caps().carriage_return), forward_size(row, 1, to))};
  }
  Size sideways_size(int row, int from, int to) const {
    return to >= from ? forward_size(row, from, to) : cheapest_size(backward_ways(row, from, to));
  }
  void append_sideways(int row, int from, int to) {
    if (to >= from) return append_forward(row, from, to);
    switch (cheapest(backward_ways(row, from, to))) {
      case 0:
        append_repeated(out, caps().backspace, from - to);
        break;
      case 1:
        out += caps().left(from - to);
        break;
      case 2:
        out += caps().to_column(to);
        break;
      case 3:
        out += caps().carriage_return;
        append_forward(row, 1, to);
        break;
    }
  }

  // Output processing that sends every LF as CR LF takes a line feed to
  // the row's start.
  bool line_feed_returns() const { return how.line_feed_returns && caps().line_feed == "\n"; }

  // Keeps the column: one at a time, counted, or to the row.
  std::array<Size, 3> vertical_ways(int from, int to) const {
    if (to < from)
      return {repeated_size(caps().up_one, from - to), counted.up(from - to), counted.to_row(to)};
    return {line_feed_returns() ? Size() : repeated_size(caps().line_feed, to - from),
            counted.down(to - from), counted.to_row(to)};
  }
  Size vertical_size(int from, int to) const {
    return from == to ? Size(0) : cheapest_size(vertical_ways(from, to));
  }
  void append_vertical(int from, int to) {
    if (from == to) return;
    const int way = cheapest(vertical_ways(from, to));
    if (way == 0) {
      append_repeated(out, to < from ? caps().up_one : caps().line_feed,
                      to < from ? from - to : to - from);
    }
    if (way == 1) out += to < from ? caps().up(from - to) : caps().down(to - from);
    if (way == 2) out += caps().to_row(to);
  }

  // The cheapest way from (from_row, from_column) to (row, column), of
  // the address, home, down or up then sideways, a return then down and
  // right, and line feeds that return then right, weighed in that order
  // (the first of equal ones kept); a way is given up once a part of it
  // costs as much as the best so far. Its place in that list (-1: none)
  // and its byte count.
  struct Move {
    int way = -1;
    std::size_t size = 0;
  };
  Move best_move(int from_row, int from_column, int row, int column) const {
    Move best;
    const auto worth = [&best](Size part) { return part && (best.way < 0 || *part < best.size); };
    const auto offer = [&](int way, Size size) {
      if (worth(size)) best = Move{way, *size};
    };
    const auto returned = [&] {
      const Size down = plus(size_of(caps().carriage_return), vertical_size(from_row, row));
      if (worth(down)) offer(3, plus(down, forward_size(row, 1, column)));
    };
    offer(0, counted.move_to(row, column));
    if (row == 1 && column == 1) offer(1, size_of(caps().home));
    if (from_row != 0 && from_column > how.window_columns) {
      // From a wrap pending terminals agree only on what CR does.
      returned();
    } else if (from_row != 0) {
      const Size vertical = vertical_size(from_row, row);
      if (worth(vertical)) offer(2, plus(vertical, sideways_size(row, from_column, column)));
      if (row > from_row) returned();
    }
    // Output processing sends a CR before every LF, which also takes a
    // pending wrap to the row's start.
    if (from_row != 0 && row > from_row && line_feed_returns()) {
      const Size feeds = repeated_size(caps().line_feed, row - from_row);
      if (worth(feeds)) offer(4, plus(feeds, forward_size(row, 1, column)));
    }
    return best;
  }
  Size move_size(int from_row, int from_column, int row, int column) const {
    if (from_row == row && from_column == column) return 0;
    const Move best = best_move(from_row, from_column, row, column);
    return best.way < 0 ? Size() : Size(best.size);
  }

  void move_to(int row, int column) {
    const int from_row = belief.cursor_row;
    const int from_column = belief.cursor_column;
    if (from_row != row || from_column != column) {
      switch (best_move(from_row, from_column, row, column).way) {
        case 0:
          out += caps().move_to(row, column);
          break;
        case 1:
          out += caps().home;
          break;
        case 2:
          append_vertical(from_row, row);
          append_sideways(row, from_column, column);
          break;
        case 3:
          out += caps().carriage_return;
          append_vertical(from_row, row);
          append_forward(row, 1, column);
          break;
        case 4:
          append_repeated(out, caps().line_feed, row - from_row);
          append_forward(row, 1, column);
          break;
      }
    }
    belief.cursor_row = row;
    belief.cursor_column = column;
  }

  void set_pen(std::uint8_t attr) {
    append_pen_change(out, how, belief.pen, attr, PenColours::kExact);
    belief.pen = attr;
  }

  bool repeat_usable() const { return how.repeat_works && !caps().rep.empty(); }

  bool erase_usable(Cell want) const { return erase_gives(how, belief.pen, want); }

  void cursor_after_write(int row, int column) {
    if (column < view.columns) {
      belief.cursor_row = row;
      belief.cursor_column = column + 1;
    } else if (!caps().autowrap_off.empty() && column == how.window_columns) {
      // Glyphs go out with autowrap off: the cursor stays in the window's
      // last column.
      belief.cursor_row = row;
      belief.cursor_column = column;
    } else if (caps().last_column_holds && column == how.window_columns) {
      // A wrap pending past the window's last column (xenl), which a CR
      // still takes to the row's start.
      belief.cursor_row = row;
      belief.cursor_column = column + 1;
    } else {
      belief.cursor_row = 0;  // at the last column terminals disagree where it is
    }
  }

  // The bytes of cells [column, column + count) of `row`, which all look
  // like the first: its glyphs, or the first and a repeat.
  std::string run_bytes(int row, int column, int count, bool* repeated = nullptr) const {
    const std::uint8_t sent = glyph_sent(wanted(row, column));
    std::string first, run;
    append_glyphs(first, how, std::span(&sent, 1));
    std::array<std::uint8_t, kScreenColumns> codes;
    codes.fill(sent);
    append_glyphs(run, how, std::span(codes.data(), static_cast<std::size_t>(count)));
    // REP repeats the glyph alone, not the line-drawing set it was drawn in.
    const bool lone_glyph = how.encoding != GlyphEncoding::kLatin1 || first.size() == 1;
    const Way repeat =
        count > 1 && lone_glyph && repeat_usable() ? cap(caps().repeat_last(count - 1)) : Way();
    const bool repeats = repeat && first.size() + repeat->size() < run.size();
    if (repeated) *repeated = repeats;
    return repeats ? first + *repeat : run;
  }

  // Writes cells [column, column + count) of `row`, which all look like the
  // first.
  void write_run(int row, int column, int count) {
    const std::uint8_t sent = glyph_sent(wanted(row, column));
    bool repeated = false;
    out += run_bytes(row, column, count, &repeated);
    wrote_glyph = true;
    for (int c = column; c < column + count; ++c) now_shows(row, c, Cell{sent, *belief.pen});
    cursor_after_write(row, column + count - 1);
    // A repeat that ends next to the last column leaves a wrap pending on
    // some terminals (libvterm), where autowrap cannot be put off.
    if (repeated && column + count == how.window_columns && caps().autowrap_off.empty())
      belief.cursor_row = 0;
  }

  // Paints the run of cells from (row, column) that look like that cell and
  // returns the column after it.
  int paint_run(int row, int column) {
    const Cell want = wanted(row, column);
    int last_changed = column;
    int end = column + 1;
    // paintable() and shows() by the cell's place in the row.
    const std::size_t first = index_of(row, 1);
    for (; end <= view.columns; ++end) {
      const std::size_t index = first + static_cast<std::size_t>(end - 1);
      if (target.unknown[index] || !same_look(target.cells[index], want)) break;
      if (!shows_at(index)) last_changed = end;
    }
    int count = last_changed - column + 1;
    // A repeat may go on over cells that already look right, up to the
    // next cell to paint, where a move there costs more.
    if (repeat_usable() && end <= view.columns && end > last_changed + 1 && paintable(row, end) &&
        !shows(row, end)) {
      const Size hop = move_size(row, last_changed + 1, row, end);
      if (hop && run_bytes(row, column, end - column).size() <
                     run_bytes(row, column, count).size() + *hop) {
        count = end - column;
        last_changed = end - 1;
      }
    }
    // An erase to the end of the line must not reach past the model.
    const bool to_row_end = end > view.columns && view.columns == how.window_columns;
    if (row == how.window_rows && last_changed == how.window_columns &&
        caps().autowrap_off.empty() && !caps().last_column_holds) {
      // Writing the last cell would scroll the whole screen.
      now_shows(row, last_changed, wanted(row, last_changed));
      if (count == 1) return end;
      return paint_run_of(row, column, count - 1, false);
    }
    return paint_run_of(row, column, count, to_row_end);
  }

  // What painting within one row changes besides the bytes: its cells, the
  // cursor and the pen. Kept to paint the rest of the row another way.
  struct RowMark {
    std::array<Cell, kScreenColumns> cells;
    std::bitset<kScreenColumns> unsure;
    int cursor_row, cursor_column;
    std::optional<std::uint8_t> pen;
    bool wrote_glyph;
    std::size_t out_size;
  };
  RowMark mark(int row) const {
    RowMark m{{}, {}, belief.cursor_row, belief.cursor_column, belief.pen, wrote_glyph, out.size()};
    const std::size_t first = static_cast<std::size_t>(row - 1) * kScreenColumns;
    std::copy_n(belief.cells.begin() + static_cast<std::ptrdiff_t>(first), kScreenColumns,
                m.cells.begin());
    for (std::size_t c = 0; c < kScreenColumns; ++c) m.unsure[c] = belief.unsure[first + c];
    return m;
  }
  void back_to(int row, const RowMark& m) {
    const std::size_t first = static_cast<std::size_t>(row - 1) * kScreenColumns;
    std::copy_n(m.cells.begin(), kScreenColumns,
                belief.cells.begin() + static_cast<std::ptrdiff_t>(first));
    for (std::size_t c = 0; c < kScreenColumns; ++c) belief.unsure[first + c] = m.unsure[c];
    belief.cursor_row = m.cursor_row;
    belief.cursor_column = m.cursor_column;
    belief.pen = m.pen;
    wrote_glyph = m.wrote_glyph;
  }

  // The move to the next cell to paint below `row` and the pen it needs,
  // from the cursor and pen as they are: what one way of painting the row
  // leaves the next to pay.
  std::size_t next_cell_cost(int row) const {
    for (int r = row + 1; r <= kScreenRows; ++r) {
      if (row_shown(r)) continue;
      for (int c = 1; c <= kScreenColumns; ++c) {
        if (!paintable(r, c) || shows(r, c)) continue;
        const Cell want = wanted(r, c);
        std::string pen;
        append_pen_change(pen, how, belief.pen,
                          looks_blank(want) && belief.pen
                              ? with_background(*belief.pen, background_of(want.attr))
                              : want.attr,
                          PenColours::kExact);
        return move_size(belief.cursor_row, belief.cursor_column, r, c).value_or(0) + pen.size();
      }
    }
    return 0;
  }

  // A run of blanks short of the row's end may also go out as an erase of
  // the whole rest of the row, the cells after it painted again (a closed
  // dialog's blanks up to the frame's right edge): both ways are painted to
  // the end of the row and the cheaper kept, with what each leaves the next
  // cell to pay, the erasing one given up as soon as it costs as much as
  // the other.
  int paint_run_of(int row, int column, int count, bool to_row_end) {
    const Cell want = wanted(row, column);
    if (trying || to_row_end || !looks_blank(want) || caps().erase_to_line_end.empty() ||
        view.columns != how.window_columns) {
      return paint_run_plainly(row, column, count, to_row_end);
    }
    for (int c = column; c <= view.columns; ++c) {
      if (!paintable(row, c)) return paint_run_plainly(row, column, count, to_row_end);
    }
    trying = true;
    const RowMark start = mark(row);
    paint_row_from(row, paint_run_plainly(row, column, count, to_row_end));
    const RowMark plainly = mark(row);
    const std::size_t plain_cost = plainly.out_size + next_cell_cost(row);
    const std::string plain_bytes = out.substr(start.out_size);
    back_to(row, start);
    out.resize(start.out_size);
    // The erase, and at least a byte for each run of cells after it that a
    // blank does not stand for: no cheaper than that.
    const Cell blank{32, want.attr};
    std::size_t least = caps().erase_to_line_end.size();
    for (int c = column + count; c <= view.columns; ++c) {
      least += !looks_same(wanted(row, c), blank) &&
               (c == column + count || looks_same(wanted(row, c - 1), blank));
    }
    bool erased = false;
    const bool may_win = start.out_size + least < plain_cost;
    if (may_win) {
      move_to(row, column);
      set_pen(belief.pen ? with_background(*belief.pen, background_of(want.attr)) : want.attr);
    }
    if (may_win && erase_usable(want) && out.size() < plain_cost) {
      out += caps().erase_to_line_end;
      for (int c = column; c <= view.columns; ++c) now_shows(row, c, Cell{32, *belief.pen});
      erased = paint_row_from(row, column + count, plain_cost);
    }
    trying = false;
    if (!erased || out.size() + next_cell_cost(row) >= plain_cost) {
      back_to(row, plainly);
      out.resize(start.out_size);
      out += plain_bytes;
    }
    return kScreenColumns + 1;
  }

  // False, and the row left unfinished, once the bytes reach `bound`.
  bool paint_row_from(int row, int column, std::size_t bound = std::string::npos) {
    // The bound is looked at before each run painted: a way that reaches
    // it is not kept whether or not it goes on.
    for (int c = next_to_paint(row, column); c <= kScreenColumns; c = next_to_paint(row, c)) {
      if (out.size() >= bound) return false;
      c = paint_run(row, c);
    }
    return out.size() < bound;
  }

  // How many blanks from the cursor up to `column` of its row already show
  // as `want`: an erase of `want` may start at the cursor over them.
  int shown_blanks_before(int row, int column, Cell want) const {
    if (belief.cursor_row != row || belief.cursor_column >= column) return 0;
    for (int c = belief.cursor_column; c < column; ++c) {
      if (!paintable(row, c) || !shows(row, c) || !looks_same(wanted(row, c), want)) return 0;
    }
    return column - belief.cursor_column;
  }

  int paint_run_plainly(int row, int column, int count, bool to_row_end) {
    const Cell want = wanted(row, column);
    const int cursor_column = belief.cursor_column;
    const int back = looks_blank(want) ? shown_blanks_before(row, column, want) : 0;
    const std::size_t move_at = out.size();
    move_to(row, column);
    const std::size_t move_size = out.size() - move_at;
    // A blank needs only its background; the rest of the pen can stay.
    if (looks_blank(want) && belief.pen) {
      set_pen(with_background(*belief.pen, background_of(want.attr)));
    } else {
      set_pen(want.attr);
    }
    if (looks_blank(want) && erase_usable(want)) {
      const Size erase_line = to_row_end ? size_of(caps().erase_to_line_end) : Size();
      const std::size_t written = repeat_usable() && count > 1
                                      ? 1 + caps().repeat_last(count - 1).size()
                                      : static_cast<std::size_t>(count);
      // After an erase the cursor has not moved: count a step right, where
      // more of the row is to be painted.
      const bool more = next_to_paint(row, column + count) <= view.columns;
      // The erase from `from` on, `back` cells before the run: its bytes,
      // with the step after it where more of the row is to be painted.
      struct Erase {
        Size counted;
        bool whole_line;
      };
      const auto erase_from = [&](int from) {
        const Size erase_count = size_of(caps().erase_characters(column + count - from));
        const Size erase_and_step =
            to_row_end || !more ? erase_count
                                : plus(erase_count, forward_size(row, from, column + count));
        const bool whole_line = erase_line && (!erase_and_step || *erase_line <= *erase_and_step);
        return whole_line ? Erase{erase_line, true} : Erase{erase_and_step, false};
      };
      Erase erase = erase_from(column);
      const std::size_t here =
          move_size + (erase.counted ? std::min(*erase.counted, written) : written);
      // No move, where erasing from the cursor costs less.
      int from = column;
      if (back > 0) {
        if (const Erase at_cursor = erase_from(column - back);
            at_cursor.counted && *at_cursor.counted < here) {
          out.erase(move_at, move_size);
          belief.cursor_column = cursor_column;
          erase = at_cursor;
          from = column - back;
        }
      }
      if (erase.counted && (from < column || *erase.counted < written)) {
        out += erase.whole_line ? caps().erase_to_line_end
                                : caps().erase_characters(column + count - from);
        const int last = erase.whole_line ? view.columns : column + count - 1;
        for (int c = from; c <= last; ++c) now_shows(row, c, Cell{32, *belief.pen});
        return column + count;
      }
    }
    // Written glyph by glyph, the run stops before cells that already show
    // it: the move past them costs no more than writing them again.
    if (bool repeated = false; (run_bytes(row, column, count, &repeated), !repeated)) {
      for (int c = column + 1; c < column + count; ++c) {
        if (shows(row, c)) {
          count = c - column;
          break;
        }
      }
    }
    write_run(row, column, count);
    return column + count;
  }

  // False, and the painting left unfinished, once the bytes reach `bound`:
  // this way can no longer be the cheapest.
  bool paint_differences(std::size_t bound) {
    for (int r = 1; r <= kScreenRows; ++r) {
      if (bound != std::string::npos &&
          out.size() + least_from[static_cast<std::size_t>(r)] >= bound)
        return false;
      if (row_shown(r)) continue;
      for (int c = next_to_paint(r, 1); c <= kScreenColumns; c = next_to_paint(r, c)) {
        if (out.size() >= bound) return false;
        c = paint_run(r, c);
      }
    }
    return true;
  }

  // For a screen where nothing is believed shown and every cell is to be
  // painted: what rows r to the last cost at least, from the start of row r,
  // in least_from. Each run of glyphs that look alike takes the bytes of its
  // first glyph, a byte more where it is longer, and the pen change to its
  // attribute from the run before's, or from that with the background of a
  // blank painted between them (the only pens painting goes through). A
  // row's blanks take a byte for each of their backgrounds, or, where more,
  // what getting past each stretch of them before a glyph takes at least
  // (see passing()), the stretches' bytes apart from each other's. Getting to each row after the
  // first takes a byte. The window's last cell, which may be left as it is, is not counted.
  void count_least_from() {
    const bool last_cell_free = caps().autowrap_off.empty() && !caps().last_column_holds;
    std::optional<std::uint8_t> run_attr;  // the last run of glyphs before
    std::bitset<8> between;                // blank backgrounds since it
    std::string change;
    const Passing bytes = passing_bytes();
    std::array<std::size_t, kScreenRows + 2> row_least{};
    for (int r = 1; r <= view.rows; ++r) {
      std::size_t least = r > 1;
      std::bitset<8> blanks;
      std::size_t passed = 0;         // getting past stretches of blanks
      int stretch = 0;                // the first column of the stretch of blanks going on
      std::bitset<8> stretch_blanks;  // and its backgrounds
      bool glyph_before = false;      // in the row
      int run = 0;                    // cells so far of the run of glyphs going on
      for (int c = 1; c <= view.columns; ++c) {
        if (last_cell_free && r == how.window_rows && c == how.window_columns) break;
        const Cell cell = wanted(r, c);
        if (looks_blank(cell)) {
          blanks.set(static_cast<std::size_t>(background_of(cell.attr)));
          between.set(static_cast<std::size_t>(background_of(cell.attr)));
          if (run > 0 || c == 1) {
            stretch = c;
            stretch_blanks.reset();
          }
          stretch_blanks.set(static_cast<std::size_t>(background_of(cell.attr)));
          run = 0;
          continue;
        }
        if (run > 0 && same_look(wanted(r, c - 1), cell)) {
          least += ++run == 2;
          continue;
        }
        if (c > 1 && run == 0)
          passed += passing(bytes, r, stretch, c, glyph_before, stretch_blanks.count() > 1);
        glyph_before = true;
        run = 1;
        least += counted.glyph(cell.ch);
        if (run_attr && *run_attr != cell.attr) {
          std::size_t pen = std::string::npos;
          for (int bg = -1; bg < 8 && pen != 0; ++bg) {
            if (bg >= 0 && !between[static_cast<std::size_t>(bg)]) continue;
            const std::uint8_t from = bg < 0 ? *run_attr : with_background(*run_attr, bg);
            change.clear();
            if (from != cell.attr)
              append_pen_change(change, how, from, cell.attr, PenColours::kExact);
            pen = std::min(pen, change.size());
          }
          least += pen;
        }
        run_attr = cell.attr;
        between.reset();
      }
      row_least[static_cast<std::size_t>(r)] = least + std::max(blanks.count(), passed);
    }
    for (int r = view.rows; r >= 1; --r) {
      least_from[static_cast<std::size_t>(r)] =
          least_from[static_cast<std::size_t>(r) + 1] + row_least[static_cast<std::size_t>(r)];
    }
  }

  // What getting past the blanks from `from` to the glyph at `to` in `row`
  // takes at least, every one of them to be painted: writing them all (a
  // byte each, or one and a repeat); an erase among them and a move; or,
  // after a glyph in the row, a move over what an erase before it left
  // (from `from`: a step right per cell, a count, the column, the address,
  // rewriting cells), or with blanks of two backgrounds that move and a
  // blank written.
  struct Passing {
    std::size_t fewest_repeat;  // npos: no repeat
    std::size_t fewest_erase;   // npos: no erase
  };
  Passing passing_bytes() const {
    Passing bytes{std::string::npos, caps().erase_to_line_end.empty()
                                         ? std::string::npos
                                         : caps().erase_to_line_end.size()};
    for (int n = 1; n <= kScreenColumns; ++n) {
      if (const std::string erase = caps().erase_characters(n); !erase.empty())
        bytes.fewest_erase = std::min(bytes.fewest_erase, erase.size());
      if (n == kScreenColumns || !repeat_usable()) continue;
      if (const std::string repeat = caps().repeat_last(n); !repeat.empty())
        bytes.fewest_repeat = std::min(bytes.fewest_repeat, repeat.size());
    }
    return bytes;
  }
  std::size_t passing(const Passing& bytes, int row, int from, int to, bool after_glyph,
                      bool two_backgrounds) {
    const std::size_t n = static_cast<std::size_t>(to - from);
    std::size_t least = n;
    if (bytes.fewest_repeat != std::string::npos) least = std::min(least, 1 + bytes.fewest_repeat);
    if (bytes.fewest_erase != std::string::npos) least = std::min(least, bytes.fewest_erase + 1);
    if (!after_glyph) return least;
    if (two_backgrounds) least = std::min<std::size_t>(least, 2);
    std::size_t move = std::string::npos;
    if (!caps().right_one.empty() && n <= kMaxRepeatedMove)
      move = std::min(move, caps().right_one.size() * n);
    if (n <= kMaxWrittenThrough) move = std::min(move, n);
    for (const Size way :
         {counted.move_to(row, to), counted.to_column(to), counted.right(to - from)}) {
      if (way) move = std::min(move, *way);
    }
    return std::min(least, move);
  }

  void show_notice() {
    if (view.notice_row == 0 || belief.notice_row == view.notice_row) return;
    move_to(view.notice_row, 1);
    set_pen(0x70);
    out += notice_text(how);
    wrote_glyph = true;
    belief.notice_row = view.notice_row;
    belief.cursor_row = 0;
  }

  void place_cursor(bool visible) {
    if (!visible) return;
    move_to(target.row, std::min(target.column, kScreenColumns));
    if (belief.cursor_shown != true) out += caps().cursor_shown;
    belief.cursor_shown = true;
  }

  // The terminal's own erase: the whole screen in the most used background.
  // Only where the window shows the model and nothing else, and every cell
  // of it is known. False as well where it would cost `bound` bytes or more.
  bool erase_screen(std::size_t bound = std::string::npos) {
    if (caps().clear.empty()) return false;
    if (view.rows != how.window_rows || view.columns != how.window_columns) return false;
    // Each blank counted by its pen, blinking not being seen on a blank.
    std::array<int, 128> pens{};
    // After the erase each run of glyphs that look alike takes at least the
    // bytes of its first glyph, a byte more where it is longer, and a byte
    // for getting to it where it does not follow the run before in its row
    // (the erase leaves the cursor at the first cell); the window's last
    // cell, which may be left as it is, is not counted.
    std::size_t least = 0;
    const bool some_unknown = target.unknown.any();
    for (int r = 1; r <= view.rows; ++r) {
      const std::size_t first = static_cast<std::size_t>(r - 1) * kScreenColumns;
      const std::size_t end = first + static_cast<std::size_t>(view.columns);
      for (std::size_t i = first; i < end; ++i) {
        if (some_unknown && target.unknown[i]) return false;
        const Cell cell = target.cells[i];
        if (looks_blank(cell)) {
          ++pens[cell.attr & 0x7F];
          continue;
        }
        const bool starts = i == first || !looks_same(target.cells[i - 1], cell);
        if (r == view.rows && i + 1 == end) continue;
        if (!starts) {
          // The second cell of a run.
          least += i - 1 == first || !looks_same(target.cells[i - 2], cell);
          continue;
        }
        const bool follows = i == 0 || (i != first && !looks_blank(target.cells[i - 1]));
        least += counted.glyph(cell.ch) + !follows;
      }
    }
    std::array<int, 8> blanks{};
    for (std::size_t i = 0; i < pens.size(); ++i) blanks[i >> 4] += pens[i];
    int bg = 0;
    for (int i = 1; i < 8; ++i) {
      if (blanks[i] > blanks[bg]) bg = i;
    }
    if (blanks[bg] == 0) return false;
    // The erase goes out in the blanks' own colours (the clear's), not in
    // whatever pen was last: some terminals show the cursor over an erased
    // cell in its foreground.
    int pen = bg << 4;
    for (int i = pen + 1; i < (bg + 1) << 4; ++i) {
      if (pens[i] > pens[pen]) pen = i;
    }
    if (belief.pen != pen) set_pen(static_cast<std::uint8_t>(pen));
    if (!erase_usable(Cell{32, *belief.pen})) return false;
    out += caps().clear;
    if (bound != std::string::npos && out.size() + least >= bound) return false;
    // A wanted blank in the erase's background is kept as the wanted cell.
    const Cell blank{32, *belief.pen};
    for (std::size_t i = 0; i < kScreenCells; ++i) {
      const Cell cell = target.cells[i];
      belief.cells[i] =
          looks_blank(cell) && background_of(cell.attr) == background_of(blank.attr) ? cell : blank;
    }
    belief.unsure.reset();
    belief.screen_known = true;
    belief.cursor_row = belief.cursor_column = 1;  // clear homes the cursor
    return true;
  }

  // Scrolls rows 1-24 (as far as the window shows them) up by `count` as
  // the model did, new rows blank in the pen's background (not known where
  // the terminal erases otherwise).
  bool scroll_window(int count) {
    if (caps().csr.empty() || caps().scroll_forward.empty()) return false;
    const int bottom = scroll_bottom(view);
    if (!belief.pen) set_pen(wanted(bottom, 1).attr);
    out += caps().scroll_region(1, bottom);
    belief.cursor_row = 0;  // setting the region moves the cursor
    move_to(bottom, 1);
    for (int i = 0; i < count; ++i) out += caps().scroll_forward;
    out += caps().scroll_region(1, how.window_rows);
    auto first = belief.cells.begin();
    auto window_end = first + bottom * kScreenColumns;
    std::copy(first + count * kScreenColumns, window_end, first);
    const int moved = (bottom - count) * kScreenColumns;
    for (int i = 0; i < moved; ++i) belief.unsure[i] = belief.unsure[i + count * kScreenColumns];
    const bool blank_known = erase_usable(Cell{32, *belief.pen});
    for (int i = moved; i < bottom * kScreenColumns; ++i) {
      belief.cells[i] = as_shown(static_cast<std::size_t>(i), Cell{32, *belief.pen});
      belief.unsure[i] = !blank_known;
    }
    belief.cursor_row = 0;
    return true;
  }
};

// Cells nobody wrote that a scroll of the model moved: only a scroll of the
// terminal keeps them where the model has them.
bool scroll_moves_unknown_cells(const ScreenImage& image, const WindowView& view, int scrolled) {
  for (int r = 1; r <= scroll_bottom(view) - scrolled; ++r) {
    for (int c = 1; c <= view.columns; ++c) {
      if (!image.known(r, c)) return true;
    }
  }
  return false;
}

}  // namespace

void append_glyphs(std::string& out, const RenderTarget& target,
                   std::span<const std::uint8_t> codes) {
  if (target.encoding == GlyphEncoding::kLatin1) {
    append_latin1_glyphs(out, codes, target.caps.line_set);
    return;
  }
  for (const std::uint8_t code : codes) append_glyph(out, code, target.encoding);
}

bool looks_same(Cell a, Cell b) { return same_look(a, b); }

std::string render_screen(TerminalBelief& belief, const ScreenImage& image, int scrolled,
                          bool cursor_visible, const RenderTarget& target) {
  const TerminalCaps& caps = target.caps;
  const WindowView view = view_of(target, image);
  // A cursor outside the window is not shown.
  cursor_visible = cursor_visible && image.row <= view.rows &&
                   std::min(image.column, kScreenColumns) <= view.columns;
  std::string prefix;
  const bool can_hide = !caps.cursor_hidden.empty();
  const bool hiding = !cursor_visible && can_hide && belief.cursor_shown != false;
  TerminalBelief start = belief;
  start.cursor_shown = cursor_visible || !can_hide ? belief.cursor_shown : false;
  if (!can_hide) start.cursor_shown = true;
  // The notice came or went: its row shows something else now.
  const bool known = start.screen_known && start.notice_row == view.notice_row;
  if (!known) {
    // Whatever was there may have left a scroll region behind.
    if (!start.whole_screen_scrolls && !caps.csr.empty()) {
      prefix += caps.scroll_region(1, target.window_rows);
      start.cursor_row = 0;
    }
    start.whole_screen_scrolls = true;
    start.notice_row = 0;
    start.unsure.set();
    start.screen_known = true;
  }

  // The ways are weighed in a fixed order, an earlier one kept when a later
  // costs the same; a way is given up once it costs more than the best so
  // far (as much, where it would be kept at the same cost).
  std::optional<Painter> best;
  auto consider = [&](Painter&& p, bool wins_ties = false) {
    const std::size_t bound = best ? best->out.size() + wins_ties : std::string::npos;
    if (!p.paint_differences(bound)) return;
    p.show_notice();
    p.place_cursor(cursor_visible);
    if (!best || p.out.size() < best->out.size() ||
        (wins_ties && p.out.size() == best->out.size())) {
      best.emplace(std::move(p));
    }
  };
  CountedSizes counted(target);
  const bool can_scroll = known && scrolled > 0 && scrolled < scroll_bottom(view);
  // Each way starts from what is believed shown, made only when weighed.
  const auto fresh = [&] { return Painter{start, image, target, counted, view, {}}; };
  bool weighed = false;
  if (can_scroll && scroll_moves_unknown_cells(image, view, scrolled)) {
    if (Painter scrolling = fresh(); scrolling.scroll_window(scrolled)) {
      consider(std::move(scrolling));
      weighed = true;
    }
  }
  if (!weighed && !known) {
    if (Painter erasing = fresh(); erasing.erase_screen()) {
      // Nothing known: the erase is the likely winner and goes first, so
      // that painting cell by cell is soon given up; at the same cost the
      // latter is still kept.
      consider(std::move(erasing));
      Painter plain = fresh();
      plain.count_least_from();
      consider(std::move(plain), true);
      weighed = true;
    }
  }
  if (!weighed) {
    consider(fresh());
    // The erase alone costs as much as what is to beat: not worth a look.
    if (best->out.size() > caps.clear.size()) {
      if (Painter p = fresh(); p.erase_screen(best->out.size())) consider(std::move(p));
    }
    if (can_scroll) {
      if (Painter p = fresh(); p.scroll_window(scrolled)) consider(std::move(p));
    }
  }
  // Glyphs go out with autowrap off: column 80 must not wrap or scroll.
  if (best->wrote_glyph && !belief.autowrap_off && !caps.autowrap_off.empty()) {
    prefix += caps.autowrap_off;
    best->belief.autowrap_off = true;
  }
  // The cursor is hidden before anything is painted; with nothing to paint
  // hiding waits for hide_cursor (a key awaited), so that a child program
  // run next finds it as it is.
  if (hiding && (!prefix.empty() || !best->out.empty())) {
    prefix.insert(0, caps.cursor_hidden);
  } else if (hiding) {
    best->belief.cursor_shown = belief.cursor_shown;
  }
  belief = best->belief;
  return prefix + best->out;
}

std::string erase_window(TerminalBelief& belief, const RenderTarget& target, std::uint8_t pen) {
  const TerminalCaps& caps = target.caps;
  belief.screen_known = true;
  belief.unsure.set();
  belief.notice_row = 0;
  if (caps.clear.empty()) return "";
  std::string out;
  append_pen_change(out, target, std::nullopt, pen, PenColours::kExact);
  out += caps.clear;
  belief.pen = pen;
  belief.cursor_row = belief.cursor_column = 1;  // clear homes the cursor
  if (erase_gives(target, belief.pen, Cell{})) {
    belief.cells.fill(Cell{});
    belief.unsure.reset();
  }
  return out;
}

std::string erase_notice(const TerminalBelief& belief, const RenderTarget& target) {
  const TerminalCaps& caps = target.caps;
  if (belief.notice_row == 0) return "";
  std::string out = caps.sgr_reset + caps.move_to(belief.notice_row, 1);
  out += caps.erase_to_line_end.empty() ? std::string(notice_text(target).size(), ' ')
                                        : caps.erase_to_line_end;
  return out;
}

std::string move_cursor(TerminalBelief& belief, const ScreenImage& image,
                        const RenderTarget& target) {
  CountedSizes counted(target);
  Painter p{belief, image, target, counted, view_of(target, image), {}};
  p.move_to(image.row, std::min(image.column, kScreenColumns));
  belief = p.belief;
  return p.out;
}

std::string hide_cursor(TerminalBelief& belief, const RenderTarget& target) {
  if (target.caps.cursor_hidden.empty() || belief.cursor_shown == false) return "";
  belief.cursor_shown = false;
  return target.caps.cursor_hidden;
}

}  // namespace qfn
