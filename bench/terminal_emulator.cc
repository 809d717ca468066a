/*
 * Drives a libvterm terminal: feed() puts bytes in, and the screen, the pen and the replies are
 * read out separately. Cursor visibility is pushed by a callback into cursor_visible_, while
 * cells, cursor position and pen are queried on demand. The object owns the VTerm, and its screen
 * and state layers are freed with it.
 */
#include "bench/terminal_emulator.h"

#include <vterm.h>

#include <stdexcept>

namespace qfn::bench {
namespace {

int colour_index(const VTermColor& colour, int default_index) {
  // Tested first because libvterm may hold a default colour as RGB, which the next check would
  // reject.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return default_index;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) throw std::runtime_error("terminal shows an RGB colour");
  return colour.indexed.idx;
}

int on_termprop(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean;
  // Returning 0 would tell libvterm that the change was refused, so properties ignored here are
  // accepted too.
  return 1;
}

// Needs static lifetime: libvterm keeps the pointer and does not copy the table.
const VTermScreenCallbacks kCallbacks = [] {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = on_termprop;
  return callbacks;
}();

}  // namespace

TerminalEmulator::TerminalEmulator(bool utf8, bool monochrome)
    : vt_(vterm_new(kRows, kColumns)), monochrome_(monochrome) {
  if (!vt_) throw std::runtime_error("libvterm: no terminal");
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  // Bold with one of the first 8 colours shows as its bright colour, as on
  // the Linux console and board terminals.
  vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
  screen_ = vterm_obtain_screen(vt_);
  // Set before the reset, so that the visibility the reset reports reaches the flag. libvterm
  // keeps the flag's address, so the object must stay where it is.
  vterm_screen_set_callbacks(screen_, &kCallbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
}

TerminalEmulator::~TerminalEmulator() { vterm_free(vt_); }

void TerminalEmulator::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

std::string TerminalEmulator::take_replies() {
  // Reading drains libvterm's buffer, so a second call with no new input returns an empty string.
  std::string replies(vterm_output_get_buffer_current(vt_), '\0');
  replies.resize(vterm_output_read(vt_, replies.data(), replies.size()));
  return replies;
}

Screen TerminalEmulator::snapshot() const {
  Screen screen;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
      Cell& out = screen.at(row, column);
      // libvterm gives 0 for a cell that holds no glyph.
      out.ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      out.foreground = colour_index(cell.fg, 7);
      out.background = colour_index(cell.bg, 0);
      out.blink = cell.attrs.blink;
      // A cell with an explicit colour takes the ordinary path below even in monochrome mode.
      if (monochrome_ && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
        // Plain gives 7 on 0, bold 15 on 0, reverse 0 on 7, and both together 8 on 7.
        out.foreground = cell.attrs.reverse ? (cell.attrs.bold ? 8 : 0) : (cell.attrs.bold ? 15 : 7);
        out.background = cell.attrs.reverse ? 7 : 0;
        out.blink = cell.attrs.blink;
        out.other_attributes = cell.attrs.underline || cell.attrs.italic || cell.attrs.strike || cell.chars[1] != 0;
        continue;
      }
      // Bold red arrives as index 9 with bold still set, and the colour already accounts for it.
      // Bold on the default foreground stays 7, so there it counts as another attribute.
      const bool bright_by_bold = cell.attrs.bold && out.foreground >= 8;
      out.other_attributes = (cell.attrs.bold && !bright_by_bold) || cell.attrs.underline || cell.attrs.italic ||
                             cell.attrs.reverse || cell.attrs.strike || cell.chars[1] != 0;
    }
  }
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // libvterm counts from 0. With a wrap pending its column stays 79, reported here as 80.
  screen.cursor_row = pos.row + 1;
  screen.cursor_column = pos.col + 1;
  screen.cursor_visible = cursor_visible_;
  return screen;
}

Pen TerminalEmulator::pen() const {
  const VTermState* state = vterm_obtain_state(vt_);
  VTermValue value{};
  Pen pen;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  // A default or RGB colour leaves the field empty; unlike snapshot(), this does not throw.
  if (VTERM_COLOR_IS_INDEXED(&value.color) && !VTERM_COLOR_IS_DEFAULT_FG(&value.color)) {
    pen.foreground = value.color.indexed.idx;
  }
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  if (VTERM_COLOR_IS_INDEXED(&value.color) && !VTERM_COLOR_IS_DEFAULT_BG(&value.color)) {
    pen.background = value.color.indexed.idx;
  }
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
  pen.blink = value.boolean != 0;
  if (monochrome_) {
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
    pen.bold = value.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value);
    pen.reverse = value.boolean != 0;
  }
  for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_UNDERLINE, VTERM_ATTR_ITALIC,
                         VTERM_ATTR_REVERSE, VTERM_ATTR_STRIKE}) {
    // These two already have their own fields in the pen.
    if (monochrome_ && (attr == VTERM_ATTR_BOLD || attr == VTERM_ATTR_REVERSE)) continue;
    vterm_state_get_penattr(state, attr, &value);
    if (attr == VTERM_ATTR_BOLD && pen.foreground && *pen.foreground >= 8) continue;  // the bright colour
    // Underline is a numeric style in libvterm's value union, the others are booleans.
    if (attr == VTERM_ATTR_UNDERLINE ? value.number != 0 : value.boolean != 0)
      pen.other_attributes = true;
  }
  return pen;
}

}  // namespace qfn::bench
