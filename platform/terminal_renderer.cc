// The sequences sent are named in platform/terminal_codes.h. A line feed
// is never sent from row 25, so nothing scrolls but on purpose.
#include "platform/terminal_renderer.h"

#include <vector>

#include "platform/terminal_codes.h"

namespace qfn {
namespace {

constexpr int kCells = kScreenRows * kScreenColumns;
constexpr int kWindowRows = 24;  // rows 1-24 scroll, row 25 never does

bool is_blank(std::uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }
// The PC numbers colours blue 1, green 2, red 4; SGR numbers them red 1,
// green 2, blue 4.
int sgr_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }
int background(std::uint8_t attr) { return (attr >> 4) & 7; }
std::uint8_t with_background(std::uint8_t attr, int bg) {
  return static_cast<std::uint8_t>((attr & 0x8F) | (bg << 4));
}

void keep_cheaper(std::string& best, std::optional<std::string> candidate) {
  if (candidate && candidate->size() < best.size()) best = std::move(*candidate);
}

// Paints one candidate way of reaching the target; the cheapest is kept.
struct Painter {
  TerminalBelief belief;
  const ScreenImage& target;
  GlyphEncoding encoding;
  std::string out;
  bool wrote_glyph = false;

  const Cell& wanted(int row, int column) const { return target.at(row, column); }
  Cell& shown(int row, int column) { return belief.cells[(row - 1) * kScreenColumns + column - 1]; }

  // Rewrites cells [from, to) of `row` with the current pen, as a way of
  // moving right; only possible where that leaves them looking as wanted
  // (they are already painted: they come before the cell moved to). A move
  // costs at most 5 bytes, so longer runs are not tried.
  std::optional<std::string> write_through(int row, int from, int to) const {
    if (!belief.pen || to - from > 4) return std::nullopt;
    std::string bytes;
    for (int c = from; c < to; ++c) {
      const Cell cell = wanted(row, c);
      if (!looks_same(Cell{cell.ch, *belief.pen}, cell)) return std::nullopt;
      append_glyph(bytes, cell.ch, encoding);
    }
    return bytes;
  }

  std::string forward(int row, int from, int to) const {
    std::string best = from == to ? std::string() : codes::cursor_right(to - from);
    keep_cheaper(best, write_through(row, from, to));
    return best;
  }

  std::string sideways(int row, int from, int to) const {
    if (to >= from) return forward(row, from, to);
    std::string best = codes::cursor_left(from - to);
    if (from - to <= 4) keep_cheaper(best, std::string(from - to, codes::kBackspace));
    keep_cheaper(best, codes::kCarriageReturn + forward(row, 1, to));
    return best;
  }

  void move_to(int row, int column) {
    const int from_row = belief.cursor_row;
    const int from_column = belief.cursor_column;
    if (from_row == row && from_column == column) return;
    std::string best;
    append_cursor_move(best, row, column);
    if (from_row != 0) {
      const int down = row - from_row;
      const std::string vertical =
          down == 0 ? std::string() : down < 0 ? codes::cursor_up(-down) : codes::cursor_down(down);
      keep_cheaper(best, vertical + sideways(row, from_column, column));
      if (down > 0) keep_cheaper(best, codes::kCarriageReturn + std::string(down, codes::kLineFeed) + forward(row, 1, column));
    }
    out += best;
    belief.cursor_row = row;
    belief.cursor_column = column;
  }

  void set_pen(std::uint8_t attr) {
    append_pen_change(out, belief.pen, attr, PenColours::kExact);
    belief.pen = attr;
  }

  void paint_cell(int row, int column) {
    const Cell cell = wanted(row, column);
    move_to(row, column);
    // A blank needs only its background; the rest of the pen can stay.
    if (is_blank(cell.ch) && belief.pen) {
      set_pen(with_background(*belief.pen, background(cell.attr)));
    } else {
      set_pen(cell.attr);
    }
    append_glyph(out, cell.ch, encoding);
    wrote_glyph = true;
    shown(row, column) = Cell{cell.ch, *belief.pen};
    if (column < kScreenColumns) {
      belief.cursor_column = column + 1;
    } else {
      belief.cursor_row = 0;  // at column 80 terminals disagree where it is
    }
  }

  void paint_differences() {
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        if (!looks_same(shown(r, c), wanted(r, c))) paint_cell(r, c);
      }
    }
  }

  void place_cursor(bool visible) {
    if (!visible) return;
    move_to(target.row, std::min(target.column, kScreenColumns));
    if (belief.cursor_shown != true) out += codes::kCursorShown;
    belief.cursor_shown = true;
  }

  // The terminal's own erase: the whole screen in the most used background.
  bool erase_screen() {
    std::array<int, 8> blanks{};
    for (const Cell& cell : target.cells) {
      if (is_blank(cell.ch)) ++blanks[background(cell.attr)];
    }
    int bg = 0;
    for (int i = 1; i < 8; ++i) {
      if (blanks[i] > blanks[bg]) bg = i;
    }
    if (blanks[bg] == 0) return false;
    if (!belief.pen || background(*belief.pen) != bg) {
      set_pen(with_background(belief.pen.value_or(7), bg));
    }
    out += codes::kEraseScreen;
    belief.cells.fill(Cell{32, *belief.pen});
    belief.screen_known = true;
    return true;
  }

  // Scrolls rows 1-24 up by `count` as the model did, new rows blank in the
  // pen's background.
  void scroll_window(int count) {
    if (!belief.pen) set_pen(wanted(kWindowRows, 1).attr);
    out += codes::scroll_region(1, kWindowRows);
    out += codes::cursor_to(kWindowRows, 1);
    out.append(static_cast<std::size_t>(count), codes::kLineFeed);
    out += codes::kWholeScreenScrolls;
    auto first = belief.cells.begin();
    auto window_end = first + kWindowRows * kScreenColumns;
    std::copy(first + count * kScreenColumns, window_end, first);
    std::fill(window_end - count * kScreenColumns, window_end, Cell{32, *belief.pen});
    belief.cursor_row = 0;  // setting the region moves the cursor
  }
};

// Makes every cell of a belief differ from the target, so that each is sent.
void forget_cells(TerminalBelief& belief, const ScreenImage& target) {
  for (int i = 0; i < kCells; ++i) {
    const Cell& want = target.cells[i];
    belief.cells[i] = Cell{static_cast<std::uint8_t>(want.ch == 'x' ? 'y' : 'x'), want.attr};
  }
  belief.screen_known = true;
}

}  // namespace

bool looks_same(Cell a, Cell b) {
  if (is_blank(a.ch) && is_blank(b.ch)) return background(a.attr) == background(b.attr);
  return a == b;
}

void append_cursor_move(std::string& out, int row, int column) { out += codes::cursor_to(row, column); }

void append_pen_change(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to,
                       PenColours colours) {
  const bool defaults = colours == PenColours::kTerminalDefaults;
  const int fg = to & 15;
  const int bg = background(to);
  const bool blink = (to & 128) != 0;
  std::vector<int> fields;
  if (!from) fields.push_back(codes::kSgrReset);
  const std::uint8_t was = from.value_or(7);  // after SGR 0, as far as defaults go
  if (from ? fg != (*from & 15) : !(defaults && fg == 7)) {
    fields.push_back(defaults && fg == 7 ? codes::kSgrDefaultForeground
                                         : (fg < 8 ? codes::kSgrForeground : codes::kSgrBrightForeground) +
                                               sgr_colour(fg & 7));
  }
  if (from ? bg != background(*from) : !(defaults && bg == 0)) {
    fields.push_back(defaults && bg == 0 ? codes::kSgrDefaultBackground : codes::kSgrBackground + sgr_colour(bg));
  }
  if (blink != ((was & 128) != 0)) fields.push_back(blink ? codes::kSgrBlink : codes::kSgrBlinkOff);
  if (!fields.empty()) out += codes::sgr(fields.data(), fields.size());
}

std::string render_screen(TerminalBelief& belief, const ScreenImage& image, int scrolled,
                          bool cursor_visible, GlyphEncoding encoding) {
  std::string prefix;
  if (!cursor_visible && belief.cursor_shown != false) prefix += codes::kCursorHidden;
  TerminalBelief start = belief;
  start.cursor_shown = cursor_visible ? belief.cursor_shown : false;
  const bool known = start.screen_known;
  if (!known) {
    // Whatever was there may have left a scroll region behind.
    prefix += codes::kWholeScreenScrolls;
    start.cursor_row = 0;
    forget_cells(start, image);
  }

  std::optional<Painter> best;
  auto consider = [&](Painter&& p) {
    p.paint_differences();
    p.place_cursor(cursor_visible);
    if (!best || p.out.size() < best->out.size()) best.emplace(std::move(p));
  };
  consider(Painter{start, image, encoding, {}});
  if (Painter p{start, image, encoding, {}}; p.erase_screen()) consider(std::move(p));
  if (known && scrolled > 0 && scrolled < kWindowRows) {
    Painter p{start, image, encoding, {}};
    p.scroll_window(scrolled);
    consider(std::move(p));
  }
  // Glyphs go out with autowrap off: column 80 must not wrap or scroll.
  if (best->wrote_glyph && !belief.autowrap_off) {
    prefix += codes::kAutowrapOff;
    best->belief.autowrap_off = true;
  }
  belief = best->belief;
  return prefix + best->out;
}

}  // namespace qfn
