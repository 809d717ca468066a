// How the emulated terminal feeds bytes to libvterm and reads back its cells and answers.
#include "testing/emulated_terminal.h"

#include <vterm.h>

#include <algorithm>
#include <stdexcept>

namespace qfn::testing {
namespace {

// Wraps a libvterm terminal. Bytes given to feed() run through its parser, which calls back into
// notes_ with cursor visibility and damaged cells. take_damage() and take_replies() drain what has
// gathered, while cells, pen and cursor position are asked of libvterm directly. Positions are
// 1-based at the public calls and 0-based inside libvterm and the damage map.
int colour_of(const VTermColor& colour) {
  // Tested first because libvterm keeps the default flags beside the colour's RGB or indexed type;
  // a default colour would otherwise come out as one of those.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return kDefaultColour;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : kRgbColour;
}

// Notes is a private type of EmulatedTerminal that these free functions cannot name, so the
// constructor supplies it as the template argument.
template <typename Notes>
int on_termprop(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Notes*>(user)->cursor_visible = value->boolean;
  return 1;
}

// Moved cells come as damage too: there is no moverect callback.
template <typename Notes>
int on_damage(VTermRect rect, void* user) {
  auto& notes = *static_cast<Notes*>(user);
  for (int row = rect.start_row; row < rect.end_row; ++row) {
    // The map is row-major and the rectangle's ends are exclusive: with 80 columns, row 2 and
    // columns 5 to 8 mark entries 165 to 167.
    const auto first = notes.damaged.begin() + row * notes.columns;
    std::fill(first + rect.start_col, first + rect.end_col, 1);
  }
  return 1;
}

template <typename Notes>
const VTermScreenCallbacks kCallbacks = [] {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = on_termprop<Notes>;
  callbacks.damage = on_damage<Notes>;
  return callbacks;
}();

}  // namespace

int ansi_index(int pc) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6,
                                   1, 5, 3, 7};  // black blue green cyan red magenta brown grey
  // The low three bits go through the table and bit 3, the bright half, is kept: 9 gives kAnsi[1]
  // + 8 = 12.
  return kAnsi[pc & 7] + (pc & 8);
}

EmulatedTerminal::EmulatedTerminal(int rows, int columns, bool utf8)
    : rows_(rows),
      columns_(columns),
      vt_(vterm_new(rows, columns)),
      notes_{columns, true,
             std::vector<std::uint8_t>(static_cast<std::size_t>(rows * columns), 1)} {
  if (!vt_) throw std::runtime_error("libvterm: no terminal");
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps both pointers, so the callbacks and notes_ must stay at their addresses as long
  // as vt_ is in use.
  vterm_screen_set_callbacks(screen_, &kCallbacks<Notes>, &notes_);
  vterm_screen_reset(screen_, 1);
}

EmulatedTerminal::~EmulatedTerminal() { vterm_free(vt_); }

void EmulatedTerminal::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  // Delivers any damage libvterm still holds back, so take_damage() is complete once feed()
  // returns.
  vterm_screen_flush_damage(screen_);
}

std::vector<std::uint8_t> EmulatedTerminal::take_damage() {
  std::vector<std::uint8_t> damaged(notes_.damaged.size(), 0);
  // The swap leaves a zeroed map of the same size for the next round.
  damaged.swap(notes_.damaged);
  return damaged;
}

std::string EmulatedTerminal::take_replies() {
  std::string replies(vterm_output_get_buffer_current(vt_), '\0');
  // Reading also empties libvterm's buffer, so each reply is handed out once.
  replies.resize(vterm_output_read(vt_, replies.data(), replies.size()));
  return replies;
}

ShownCell EmulatedTerminal::cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ShownCell shown;
  shown.ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
  shown.combined = cell.chars[0] != 0 && cell.chars[1] != 0;
  shown.foreground = colour_of(cell.fg);
  shown.background = colour_of(cell.bg);
  shown.bold = cell.attrs.bold;
  shown.underline = cell.attrs.underline != 0;
  shown.italic = cell.attrs.italic;
  shown.blink = cell.attrs.blink;
  shown.reverse = cell.attrs.reverse;
  shown.strike = cell.attrs.strike;
  return shown;
}

ShownCell EmulatedTerminal::pen() const {
  VTermState* state = vterm_obtain_state(vt_);
  auto attribute = [&](VTermAttr attr) {
    VTermValue value{};
    vterm_state_get_penattr(state, attr, &value);
    return value;
  };
  ShownCell pen;
  pen.foreground = colour_of(attribute(VTERM_ATTR_FOREGROUND).color);
  pen.background = colour_of(attribute(VTERM_ATTR_BACKGROUND).color);
  pen.bold = attribute(VTERM_ATTR_BOLD).boolean;
  pen.underline = attribute(VTERM_ATTR_UNDERLINE).number != 0;
  pen.italic = attribute(VTERM_ATTR_ITALIC).boolean;
  pen.blink = attribute(VTERM_ATTR_BLINK).boolean;
  pen.reverse = attribute(VTERM_ATTR_REVERSE).boolean;
  pen.strike = attribute(VTERM_ATTR_STRIKE).boolean;
  return pen;
}

int EmulatedTerminal::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int EmulatedTerminal::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace qfn::testing
