// How the typed-line editor steps through keys and takes the one item out of a line.
#include "console/line_editor.h"

#include <algorithm>

#include "terminal/terminal.h"

namespace qfn {
namespace {

constexpr std::size_t kTabWidth = 8;

// Puts one character at the cursor; false when the line is full and the
// character would lengthen it.
bool put_char(LineEdit& edit, char ch) {
  if (edit.insert_mode || edit.cursor == edit.text.size()) {
    if (edit.text.size() >= kMaxTypedLength) return false;
    edit.text.insert(edit.cursor, 1, ch);
  } else {
    edit.text[edit.cursor] = ch;
  }
  ++edit.cursor;
  return true;
}

void word_left(LineEdit& edit) {
  while (edit.cursor > 0 && edit.text[edit.cursor - 1] == ' ') --edit.cursor;
  while (edit.cursor > 0 && edit.text[edit.cursor - 1] != ' ') --edit.cursor;
}

void word_right(LineEdit& edit) {
  const std::size_t end = edit.text.size();
  while (edit.cursor < end && edit.text[edit.cursor] != ' ') ++edit.cursor;
  while (edit.cursor < end && edit.text[edit.cursor] == ' ') ++edit.cursor;
}

EditResult bell_unless(bool done) { return done ? EditResult::kEditing : EditResult::kBell; }

}  // namespace

EditResult edit_line(LineEdit& edit, int key) {
  const std::size_t end = edit.text.size();
  switch (key) {
    case kKeyInsert:
      edit.insert_mode = !edit.insert_mode;
      return EditResult::kEditing;
    case kKeyBackspace:
      if (edit.cursor > 0) edit.text.erase(--edit.cursor, 1);
      return EditResult::kEditing;
    case kKeyDelete:
      if (edit.cursor < end) edit.text.erase(edit.cursor, 1);
      return EditResult::kEditing;
    case kKeyTab: {
      // All the blanks up to the next tab stop, or none.
      const std::size_t blanks = kTabWidth - edit.cursor % kTabWidth;
      const std::size_t covered = edit.insert_mode ? 0 : std::min(blanks, end - edit.cursor);
      if (end + blanks - covered > kMaxTypedLength) return EditResult::kBell;
      for (std::size_t i = 0; i < blanks; ++i) put_char(edit, ' ');
      return EditResult::kEditing;
    }
    default:
      break;
  }
  if (key >= 32 && key <= 255) return bell_unless(put_char(edit, static_cast<char>(key)));
  if (key == kKeyNoGlyph) return EditResult::kBell;

  // What is left either moves or erases, and goes back to overwrite mode.
  switch (key) {
    case kKeyEnter:
    case kKeyLineFeed:  // Ctrl+J, the Enter of some clients
      edit.insert_mode = false;
      return EditResult::kEntered;
    case kKeyLeft:
      if (edit.cursor > 0) --edit.cursor;
      break;
    case kKeyRight:
      edit.insert_mode = false;
      if (edit.cursor == end) return bell_unless(put_char(edit, ' '));
      ++edit.cursor;
      break;
    case kKeyHome:
      edit.cursor = 0;
      break;
    case kKeyEnd:
      edit.cursor = end;
      break;
    case kKeyCtrlLeft:
      word_left(edit);
      break;
    case kKeyCtrlRight:
      word_right(edit);
      break;
    case kKeyCtrlEnd:
      edit.text.erase(edit.cursor);
      break;
    case kKeyEscape:
      edit.text.clear();
      edit.cursor = 0;
      break;
    default:
      return EditResult::kEditing;  // no editing function
  }
  edit.insert_mode = false;
  return EditResult::kEditing;
}

std::optional<Text> typed_item(const Text& line) {
  std::size_t at = line.find_first_not_of(' ');
  if (at == Text::npos) return Text();
  Text item;
  if (line[at] == '"') {
    const std::size_t close = line.find('"', at + 1);
    item = line.substr(at + 1, close == Text::npos ? Text::npos : close - at - 1);
    at = close == Text::npos ? line.size() : close + 1;
  } else {
    const std::size_t comma = line.find(',', at);
    item = trim_right(line.substr(at, comma == Text::npos ? Text::npos : comma - at));
    at = comma == Text::npos ? line.size() : comma;
  }
  if (line.find_first_not_of(' ', at) != Text::npos) return std::nullopt;
  return item;
}

}  // namespace qfn
