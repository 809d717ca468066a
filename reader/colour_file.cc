// How the display stage reads a colour screen file item by item and prints it.
#include "reader/colour_file.h"

#include <utility>

#include "console/screen.h"
#include "files/records.h"
#include "reader/text_parts.h"

namespace qfn {
namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

int colour_number(const Text& item) {
  // Two digits, as nearly every item starts: their value needs no parsing.
  if (item.size() >= 2 && is_digit(item[0]) && is_digit(item[1]))
    return (item[0] - '0') * 10 + (item[1] - '0');
  return to_integer(to_single(parse_number(left_part(item, 2))));
}

void display_colour_file(Runtime& rt, ReaderState& state, const Text& name) {
  state.stage = ReaderStage::display;
  open_record_file(rt.files, name, FileMode::input, kReaderChannel);
  const Text header = read_item(rt.files, kReaderChannel);
  if (parse_number(header) > 0) clear_screen(rt.console);
  // The end test comes before every read: a file whose last line end is
  // followed by blanks is not at its end, and that read then fails.
  while (!at_end(rt.files, kReaderChannel)) {
    Text item = read_item(rt.files, kReaderChannel);
    const int colour = colour_number(item);
    // Cut the text before the colour is set, so that an item of fewer than
    // two characters fails without changing the colour.
    const int count = text_length(item) - 2;
    const Text text = middle_part(std::move(item), 3, count);
    set_colour(rt.console, colour);
    print_line(rt.console, text);
  }
  close_record_file(rt.files, kReaderChannel);
  end_program(rt);
}

}  // namespace qfn
