// Fuzz target line_editor: decoded keys typed at prompt_line give the editor's own answer.
#include "console/line_editor.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal.h"
#include "testing/fake_terminal.h"
#include "testing/fuzz_entries.h"
#include "values/runerror.h"

namespace qfn::fuzz {
namespace {

using testing::require;

constexpr char kPrompt[] = "Name: ";
constexpr std::size_t kTabBlanks = 8;  // the most one Tab puts in

bool is_key(int key) { return (key >= 0 && key <= 255) || (key >= kKeyUp && key <= kKeyNoGlyph); }

// Bytes without an escape or a UTF-8 character are keys one for one, but
// for DEL giving Backspace and the line ends of a file or pipe.
std::vector<int> plain_keys(std::string_view bytes, bool line_ends) {
  std::vector<int> keys;
  bool after_cr = false;
  for (const unsigned char b : bytes) {
    const bool follows_cr = after_cr;
    after_cr = b == '\r' && line_ends;
    if (b == 127) {
      keys.push_back(8);
    } else if (b == '\n' && line_ends) {
      if (!follows_cr) keys.push_back(13);
    } else {
      keys.push_back(b);
    }
  }
  return keys;
}

// What prompt_line gives for these keys, worked out with the editor alone:
// the first entered line that is one item, or nothing when the keys run out
// or Ctrl+C comes first. Counts the lines entered.
std::optional<Text> expected_answer(const std::deque<int>& keys, int& lines) {
  LineEdit edit;
  for (const int key : keys) {
    if (key == kKeyCtrlC) return std::nullopt;
    const std::size_t before = edit.text.size();
    const Text text_before = edit.text;
    const EditResult result = edit_line(edit, key);
    require(edit.cursor <= edit.text.size(), "the cursor left the line");
    require(edit.text.size() <= kMaxTypedLength, "a line past 255 characters");
    // A Tab whose blanks (up to 8) would not all fit rings below the limit
    // too, and so does a character code page 437 has no glyph for.
    require(result != EditResult::kBell || edit.text.size() == kMaxTypedLength ||
                (key == kKeyTab && edit.text.size() + kTabBlanks > kMaxTypedLength) ||
                key == kKeyNoGlyph,
            "the bell sounded below the length limit");
    require(result != EditResult::kBell || edit.text == text_before,
            "the bell came with a change to the line");
    require(key < 32 || key > 255 || edit.text.size() <= before + 1,
            "one character lengthened the line by more than one");
    if (result != EditResult::kEntered) continue;
    ++lines;
    const std::optional<Text> item = typed_item(edit.text);
    if (edit.text.find_first_of(",\"") == Text::npos) {
      require(item == trim_both(edit.text), "a line without comma or quote is not its item");
    }
    if (item) return item;
    edit = LineEdit{};
  }
  return std::nullopt;
}

}  // namespace

// Keyboard bytes through the key decoder into the line editor and prompt.
//
// Input: one byte of options (bit 0 UTF-8 typing, bit 1 file line ends),
// the starting cursor row and column, then the typed bytes.
void line_editor(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  KeyDecoder decoder;
  decoder.utf8 = (data[0] & 1) != 0;
  decoder.line_ends = (data[0] & 2) != 0;
  const std::string_view typed(reinterpret_cast<const char*>(data + 3), size - 3);
  std::deque<int> keys;
  decode_keys(decoder, typed, keys);
  settle_keys(decoder, keys);
  for (const int key : keys) require(is_key(key), "the decoder made key " + std::to_string(key));
  if (!decoder.utf8 && typed.find('\x1b') == std::string_view::npos) {
    require(std::vector<int>(keys.begin(), keys.end()) == plain_keys(typed, decoder.line_ends),
            "plain bytes did not come through as themselves");
  }

  int lines = 0;
  const std::optional<Text> expected = expected_answer(keys, lines);

  testing::FakeTerminal terminal;
  terminal.start = CursorPosition{1 + data[1] % kScreenRows, 1 + data[2] % kScreenColumns};
  terminal.keys.assign(keys.begin(), keys.end());
  Console console;
  start_console(console, terminal);
  std::optional<Text> answer;
  try {
    answer = prompt_line(console, kPrompt);
  } catch (const BreakRequest&) {
  }
  require(answer == expected, "prompt_line and the editor disagree on the answer");
  require(static_cast<int>(terminal.echoed.size()) == lines, "not every entered line was echoed");
  const ScreenImage& image = console.image;
  require(image.row >= 1 && image.row <= kScreenRows && image.column >= 1 &&
              image.column <= kScreenColumns + 1,
          "the cursor left the screen");
  require(!console.cursor_visible, "the cursor stayed shown after the prompt");
}

const testing::RegisteredFuzzTarget kRegistered{"line_editor", line_editor};

}  // namespace qfn::fuzz
