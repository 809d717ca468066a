// The typed-line editor behind prompt_line, as a state and a step function
// over key codes (terminal/terminal.h), and the rule that takes the one item
// out of a finished line. Nothing here touches the screen: the console shows
// the state after every key and sounds the bell when asked to.
//
// Ctrl+C and the end of input are the caller's to handle (they end the
// program); here they are keys without an editing function, which change
// nothing, as do the other control bytes and Up, Down, PageUp, PageDown and
// function keys.
#pragma once

#include <cstddef>
#include <optional>

#include "values/text.h"

namespace qfn {

inline constexpr std::size_t kMaxTypedLength = 255;

struct LineEdit {
  Text text;
  std::size_t cursor = 0;  // 0 to text.size(); text.size() is past the end
  bool insert_mode = false;
};

enum class EditResult {
  kEditing,  // keep reading keys
  kBell,     // the key would have passed the length limit, or has no glyph; keep reading keys
  kEntered,  // Enter: the line is finished
};

// Applies one key. Printable bytes (32-255) replace the character under the
// cursor in overwrite mode and push the rest right in insert mode. Tab puts
// blanks up to the next multiple of 8, all of them or, where they would pass
// the limit, none. LF (Ctrl+J) is Enter. Moving keys, Escape, Ctrl+End and
// Enter return to overwrite mode.
EditResult edit_line(LineEdit& edit, int key);

// The one item of a finished line: leading blanks skipped; a double-quoted
// text (the closing quote may be missing) or the text up to the first comma
// with its trailing blanks removed; only blanks may follow it. nullopt when
// anything else follows (the caller asks for the line again).
std::optional<Text> typed_item(const Text& line);

}  // namespace qfn
