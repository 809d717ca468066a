// How the emulated terminal's cells and pen are read into the benchmarks' screen model.
#include "bench/emulated_screen.h"

#include <stdexcept>

namespace qfn::bench {
namespace {

using testing::kDefaultColour;
using testing::kRgbColour;
using testing::ShownCell;

// The default colour becomes the caller's index, 7 for text and 0 for background, so text in
// default colours compares equal to text in explicit grey on black. An RGB colour has no such
// index and raises.
int colour_index(int colour, int default_index) {
  if (colour == kRgbColour) throw std::runtime_error("terminal shows an RGB colour");
  return colour == kDefaultColour ? default_index : colour;
}

Cell cell_of(const ShownCell& shown, bool monochrome) {
  Cell out;
  out.ch = shown.ch;
  out.blink = shown.blink;
  if (monochrome && shown.foreground == kDefaultColour && shown.background == kDefaultColour) {
    // Bold adds 8 to the text colour and reverse puts it on grey: plain is 7 on 0, bold 15 on 0,
    // reverse 0 on 7, both together 8 on 7. Both are used up here, so other_attributes leaves them
    // out.
    out.foreground = shown.reverse ? (shown.bold ? 8 : 0) : (shown.bold ? 15 : 7);
    out.background = shown.reverse ? 7 : 0;
    out.other_attributes = shown.underline || shown.italic || shown.strike || shown.combined;
    return out;
  }
  out.foreground = colour_index(shown.foreground, 7);
  out.background = colour_index(shown.background, 0);
  // Bold with colour 12 adds nothing to the brightness already in the index; bold with colour 3,
  // or with a default that became 7, counts as another attribute.
  const bool bright_by_bold = shown.bold && out.foreground >= 8;
  out.other_attributes = (shown.bold && !bright_by_bold) || shown.underline || shown.italic ||
                         shown.reverse || shown.strike || shown.combined;
  return out;
}

}  // namespace

Screen snapshot(const EmulatedTerminal& terminal, bool monochrome) {
  Screen screen;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      screen.at(row, column) = cell_of(terminal.cell(row, column), monochrome);
    }
  }
  screen.cursor_row = terminal.cursor_row();
  screen.cursor_column = terminal.cursor_column();
  screen.cursor_visible = terminal.cursor_visible();
  return screen;
}

Pen pen_of(const EmulatedTerminal& terminal, bool monochrome) {
  const ShownCell shown = terminal.pen();
  Pen pen;
  // Unlike in cell_of, a negative colour is not turned into 7 or 0, so a caller can tell that no
  // palette colour was set.
  if (shown.foreground >= 0) pen.foreground = shown.foreground;
  if (shown.background >= 0) pen.background = shown.background;
  pen.blink = shown.blink;
  if (monochrome) {
    pen.bold = shown.bold;
    pen.reverse = shown.reverse;
  }
  const bool bright_by_bold = shown.bold && pen.foreground && *pen.foreground >= 8;
  pen.other_attributes = (!monochrome && shown.bold && !bright_by_bold) ||
                         (!monochrome && shown.reverse) || shown.underline || shown.italic ||
                         shown.strike;
  return pen;
}

}  // namespace qfn::bench
