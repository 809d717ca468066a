// Where the console's keys come from: one key at a time, the keys typed
// ahead dropped on request.
#pragma once

namespace qfn {

// Key codes from read_key: 0-255 a character byte (Enter 13, Escape 27,
// Backspace 8, Tab 9, Ctrl+C 3); above 255 a key without a character.
enum KeyCode : int {
  kKeyEndOfInput = -1,  // input closed or the terminal hung up
  kKeyCtrlC = 3,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyLineFeed = 10,  // Ctrl+J
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeyUp = 256,
  kKeyDown,
  kKeyLeft,
  kKeyRight,
  kKeyHome,
  kKeyEnd,
  kKeyInsert,
  kKeyDelete,
  kKeyCtrlLeft,
  kKeyCtrlRight,
  kKeyCtrlEnd,
  kKeyPageUp,
  kKeyPageDown,
  kKeyFunction,  // F1-F12, Alt combinations and any other sequence
  kKeyNoGlyph,   // a character typed that code page 437 has no glyph for
};

class KeySource {
 public:
  virtual ~KeySource() = default;

  // Waits for one key. Once input is gone it returns kKeyEndOfInput at once,
  // every time.
  virtual int read_key() = 0;
  virtual void discard_typeahead() = 0;
  // Whether standard input is a terminal (the default error report asks
  // for a key only when neither input nor output is redirected).
  virtual bool input_is_terminal() const = 0;
};

}  // namespace qfn
