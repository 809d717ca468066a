// Turns the bytes a keyboard sends into the key codes of terminal/terminal.h.
// Pure: the caller reads the bytes and keeps time. An escape sequence may
// arrive split over reads, so an unfinished one is kept until more bytes
// come; when none come within kEscapeWaitMs the caller calls settle_keys,
// which tells a lone Escape from a sequence.
//
// Understood: the cursor, editing and function keys of xterm, vt220, rxvt
// and the Linux console (CSI and SS3 forms, xterm modifiers such as ";5" for
// Ctrl). DEL and Backspace give 8. Every sequence without a key of its own
// here (F1-F12, Alt+key, unknown ones) gives kKeyFunction, never a
// character. Cursor position reports (ESC [ row ; column R) give nothing.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace qfn {

inline constexpr int kEscapeWaitMs = 30;

struct KeyDecoder {
  // Multi-byte UTF-8 characters become their CP437 code (kKeyNoGlyph when
  // CP437 has none for them, or only a control code's); otherwise bytes
  // 128-255 are codes themselves.
  bool utf8 = false;
  // Bytes 128-255 are ISO 8859-1 and become their CP437 code the same way
  // (the terminal shows Latin-1).
  bool latin1 = false;
  // CR, LF and CR LF are each one Enter (13): input that is a file or pipe.
  // Otherwise only CR is Enter and LF stays 10.
  bool line_ends = false;

  std::string pending;    // an unfinished escape sequence or UTF-8 character
  bool after_cr = false;  // the last byte was CR (line_ends only)
};

// Decodes `bytes` and appends every completed key to `keys`.
void decode_keys(KeyDecoder& decoder, std::string_view bytes, std::deque<int>& keys);

// No more bytes came in time: whatever is pending is taken as it stands.
void settle_keys(KeyDecoder& decoder, std::deque<int>& keys);

}  // namespace qfn
