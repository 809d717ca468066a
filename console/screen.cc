// How the console's 80 x 25 screen model prints, wraps, scrolls, reads keys and syncs.
#include "console/screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "console/line_editor.h"
#include "platform/exit_signals.h"
#include "values/runerror.h"

namespace qfn {
namespace {

constexpr int kPendingWrap = kScreenColumns + 1;
constexpr int kTabWidth = 8;

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kClearWindow = 12;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kCursorRight = 28;
constexpr std::uint8_t kCursorLeft = 29;
constexpr std::uint8_t kCursorUp = 30;
constexpr std::uint8_t kCursorDown = 31;
constexpr std::uint8_t kNothing = 255;

void blank_rows(Console& console, int first, int last) {
  console.image.fill_rows(first, last, Cell{32, console.attribute});
}

void scroll_window(Console& console) {
  console.image.scroll_window(Cell{32, console.attribute});
  ++console.scrolled;
}

// The model's part of a new line, without telling the terminal.
void advance_line(Console& console) {
  ScreenModel& image = console.image;
  if (image.row >= kScrollRows) {
    scroll_window(console);
    image.row = kScrollRows;
  } else {
    ++image.row;
  }
  image.column = 1;
}

void new_line(Console& console) {
  advance_line(console);
  console.terminal->flow_newline();
}

// A new row because the row is full or the text does not fit in it.
void wrap_line(Console& console) {
  advance_line(console);
  console.terminal->flow_wrap();
}

// A program that started on row 25 gets its window scrolled once, at its
// first operation that writes or places the cursor.
void begin_screen_use(Console& console) {
  if (!console.start_scroll_pending) return;
  console.start_scroll_pending = false;
  scroll_window(console);
}

void use_full_screen(Console& console) {
  if (console.full_screen) return;
  // The terminal takes over what flowed as the model has it at this moment.
  sync_console(console);
  console.full_screen = true;
  console.terminal->enter_full_screen();
}

// A console's cursor is never past column 80: a pending wrap belongs to the
// program that printed it, not to the screen it hands on.
void take_cursor(Console& console, int row, int column) {
  console.image.row = row;
  console.image.column = std::min(column, kScreenColumns);
}

void start_on_row(Console& console) {
  if (console.image.row != kScreenRows) return;
  console.image.row = kScrollRows;
  console.start_scroll_pending = true;
}

void write_glyph(Console& console, std::uint8_t ch) {
  ScreenModel& image = console.image;
  if (image.column == kPendingWrap) wrap_line(console);
  image.put(image.row, image.column, Cell{ch, console.attribute});
  console.terminal->flow_glyph(ch, console.attribute);
  ++image.column;
}

// write_glyph for each, a row's part at a time.
void write_glyphs(Console& console, std::span<const std::uint8_t> glyphs) {
  ScreenModel& image = console.image;
  while (!glyphs.empty()) {
    if (image.column == kPendingWrap) wrap_line(console);
    const std::size_t fit = std::min<std::size_t>(glyphs.size(), kPendingWrap - image.column);
    image.put_run(image.row, image.column, glyphs.first(fit), console.attribute);
    console.terminal->flow_glyphs(glyphs.first(fit), console.attribute);
    image.column += static_cast<int>(fit);
    glyphs = glyphs.subspan(fit);
  }
}

// Codes 28-31. A pending wrap is column 81: one column left of it is 80,
// one column right of it the next row's first, and a move up or down keeps
// it pending. Where a move is refused nothing changes.
void move_cursor(ScreenModel& image, std::uint8_t code) {
  const int row = image.row;
  const int column = image.column;
  switch (code) {
    case kCursorRight:
      if (column < kScreenColumns) {
        image.column = column + 1;
      } else if (row < kScrollRows) {
        image.row = row + 1;
        image.column = 1;
      }
      return;
    case kCursorLeft:
      if (column > 1) {
        image.column = column - 1;
      } else if (row > 1 && row < kScreenRows) {
        image.row = row - 1;
        image.column = kScreenColumns;
      }
      return;
    case kCursorUp:
      if (row > 1 && row < kScreenRows) image.row = row - 1;
      return;
    default:  // kCursorDown
      if (row < kScrollRows) image.row = row + 1;
      return;
  }
}

void put_char(Console& console, std::uint8_t ch) {
  ScreenModel& image = console.image;
  switch (ch) {
    case kBell:
      console.terminal->bell();
      return;
    case kTab:
      do write_glyph(console, ' ');
      while ((image.column - 1) % kTabWidth != 0);
      return;
    case kLineFeed:
    case kReturn:
      new_line(console);
      return;
    case kHome:
      use_full_screen(console);
      image.row = 1;
      image.column = 1;
      return;
    case kClearWindow:
      use_full_screen(console);
      blank_rows(console, 1, kScrollRows);
      image.row = 1;
      image.column = 1;
      return;
    case kCursorRight:
    case kCursorLeft:
    case kCursorUp:
    case kCursorDown:
      use_full_screen(console);
      move_cursor(image, ch);
      return;
    case kNothing:
      return;
    default:
      write_glyph(console, ch);
  }
}

// Ctrl+C typed while no key is awaited ends the program as at a prompt.
void check_break(const Console& console) {
  if (!console.ending && take_break_request()) throw BreakRequest{};
}

// The codes put_char does something else for than showing them.
constexpr std::array<bool, 256> kControls = [] {
  std::array<bool, 256> controls{};
  for (const std::uint8_t ch : {kBell, kTab, kLineFeed, kHome, kClearWindow, kReturn, kCursorRight,
                                kCursorLeft, kCursorUp, kCursorDown, kNothing})
    controls[ch] = true;
  return controls;
}();

// Where the glyphs that stand side by side from `at` end.
std::size_t end_of_glyphs(std::span<const std::uint8_t> bytes, std::size_t at) {
  while (at < bytes.size() && !kControls[bytes[at]]) ++at;
  return at;
}

void put_chars(Console& console, const Text& text) {
  check_break(console);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  std::size_t end = end_of_glyphs(bytes, 0);
  // How many glyphs the text puts side by side from the cursor, in its row.
  console.terminal->before_glyphs(
      static_cast<int>(std::min<std::size_t>(end, kPendingWrap - console.image.column)));
  std::size_t at = 0;
  for (;;) {
    if (end > at) write_glyphs(console, bytes.subspan(at, end - at));
    if (end == bytes.size()) return;
    put_char(console, bytes[end]);
    at = end + 1;
    end = end_of_glyphs(bytes, at);
  }
}

void check_cell(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns)
    raise_error(ErrorCode::kIllegalFunctionCall);
}

void check_colour(int number, int highest) {
  if (number < 0 || number > highest) raise_error(ErrorCode::kIllegalFunctionCall);
}

// Shows the line being typed on the cursor's row, from the column where
// typing began to column 79. Column 80 is left to what the screen has there
// (the menu's frame edge): only the cursor may stand in it, past the line's
// end. A line wider than that scrolls sideways so the cursor stays in view;
// cells the line no longer covers turn back to spaces.
struct TypedLineView {
  int row;
  int first_column;
  std::size_t width;        // the line's cells, first_column to 79
  std::size_t offset = 0;   // index of the line's first shown character
  std::size_t painted = 0;  // cells written by the last show

  void show(Console& console, const LineEdit& edit) {
    const std::size_t reach = edit.cursor == edit.text.size() ? width : width - 1;
    if (edit.cursor < offset) offset = edit.cursor;
    if (edit.cursor > offset + reach) offset = edit.cursor - reach;
    const std::size_t shown = std::min(width, edit.text.size() - offset);
    for (std::size_t i = 0; i < std::max(shown, painted); ++i) {
      const std::uint8_t ch = i < shown ? static_cast<std::uint8_t>(edit.text[offset + i]) : 32;
      console.image.put(row, first_column + static_cast<int>(i), Cell{ch, console.attribute});
    }
    painted = shown;
    console.image.column = first_column + static_cast<int>(edit.cursor - offset);
  }
};

Text read_typed_line(Console& console) {
  // A prompt that leaves no cell before column 80 has the line typed on the
  // next row.
  if (console.image.column >= kScreenColumns) wrap_line(console);
  TypedLineView view{console.image.row, console.image.column,
                     static_cast<std::size_t>(kScreenColumns - console.image.column)};
  LineEdit edit;
  console.cursor_visible = true;
  for (;;) {
    view.show(console, edit);
    sync_console(console);
    const int key = console.terminal->read_key();
    if (key == kKeyCtrlC || key == kKeyEndOfInput) {
      console.cursor_visible = false;
      throw BreakRequest{key == kKeyEndOfInput};
    }
    const EditResult result = edit_line(edit, key);
    if (result == EditResult::kEntered) break;
    if (result == EditResult::kBell) console.terminal->bell();
  }
  console.cursor_visible = false;
  console.terminal->echo_line(edit.text);
  new_line(console);
  return edit.text;
}

}  // namespace

void start_console(Console& console, Terminal& terminal) {
  console = Console{};
  console.terminal = &terminal;
  console.image.forget_cells();
  const CursorPosition at = terminal.start_position().value_or(CursorPosition{1, 1});
  take_cursor(console, at.row, at.column);
  start_on_row(console);
}

void start_console_without_asking(Console& console, Terminal& terminal) {
  console = Console{};
  console.terminal = &terminal;
  console.image.forget_cells();
  take_cursor(console, 1, 1);
}

void start_console(Console& console, Terminal& terminal, const ScreenImage& image,
                   bool full_screen) {
  console = Console{};
  console.terminal = &terminal;
  console.image.assign(image);
  console.full_screen = full_screen;
  terminal.adopt(image, full_screen);
  take_cursor(console, image.row, image.column);
  start_on_row(console);
}

void resume_console(Console& console, const std::optional<ScreenImage>& shown, bool full_screen) {
  console.full_screen = full_screen;
  console.start_scroll_pending = false;
  if (shown) {
    console.image.assign(*shown);
    take_cursor(console, shown->row, shown->column);
  } else {
    // What another program left is not known; its cursor may be asked.
    const CursorPosition before{console.image.row, console.image.column};
    console.image = ScreenModel{};
    console.image.forget_cells();
    const CursorPosition at = console.terminal->start_position().value_or(before);
    take_cursor(console, at.row, at.column);
  }
  if (console.image.row == kScreenRows) advance_line(console);
}

void clear_screen(Console& console) {
  begin_screen_use(console);
  console.terminal->screen_cleared(console.attribute);
  use_full_screen(console);
  blank_rows(console, 1, kScreenRows);
  console.image.row = 1;
  console.image.column = 1;
}

void set_colour(Console& console, int foreground) {
  check_colour(foreground, 31);
  console.foreground = foreground;
  // Foregrounds 16-31 are 0-15 blinking.
  console.attribute =
      attribute_of(console.foreground, console.background, console.foreground >= 16);
}

void set_colour(Console& console, int foreground, int background) {
  check_colour(foreground, 31);
  check_colour(background, 15);
  console.background = background;
  set_colour(console, foreground);
}

void locate(Console& console, int row, int column) {
  check_cell(row, column);
  begin_screen_use(console);
  use_full_screen(console);
  console.image.row = row;
  console.image.column = column;
}

void print_text(Console& console, const Text& text) {
  begin_screen_use(console);
  const int column = console.image.column;
  if (text.size() > static_cast<std::size_t>(kPendingWrap - column) && column != 1)
    wrap_line(console);
  put_chars(console, text);
}

void print_line(Console& console, const Text& text) {
  print_text(console, text);
  new_line(console);
}

void print_line_at(Console& console, int row, int column, const Text& text) {
  locate(console, row, column);
  print_line(console, text);
}

void print_characters(Console& console, const Text& text) {
  begin_screen_use(console);
  put_chars(console, text);
}

int cell_char(const Console& console, int row, int column) {
  check_cell(row, column);
  const int ch = console.image.at(row, column).ch;
  return ch == 0 ? 32 : ch;
}

int cell_colour(const Console& console, int row, int column) {
  check_cell(row, column);
  return console.image.at(row, column).attr;
}

Text read_key(Console& console) {
  sync_console(console);
  const int key = console.terminal->read_key();
  if (key == kKeyCtrlC || key == kKeyEndOfInput) throw BreakRequest{key == kKeyEndOfInput};
  // Keys without a character of their own read as byte 0: never a letter
  // or a digit.
  return Text(1, key >= 0 && key <= 255 ? static_cast<char>(key) : '\0');
}

Text prompt_line(Console& console, const Text& prompt) {
  begin_screen_use(console);
  for (;;) {
    put_chars(console, prompt);
    if (auto item = typed_item(read_typed_line(console))) return *item;
    new_line(console);
    put_chars(console, "Redo from start");
    new_line(console);
  }
}

void hand_over_console(Console& console) {
  begin_screen_use(console);
  sync_console(console);
}

void sync_console(Console& console) {
  console.terminal->sync(console.image.flat(), console.scrolled, console.cursor_visible);
  console.scrolled = 0;
}

}  // namespace qfn
