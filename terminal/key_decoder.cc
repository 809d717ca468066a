// How keyboard bytes and escape sequences are decoded into key codes.
#include "terminal/key_decoder.h"

#include <vector>

#include "terminal/cp437.h"
#include "terminal/terminal.h"
#include "terminal/terminal_codes.h"

namespace qfn {
namespace {

constexpr char kEsc = codes::kEscape;
constexpr char kCsiSecond = codes::kCsi[1];  // ESC [
constexpr char kSs3Second = codes::kSs3[1];  // ESC O
// Longer than any key sequence; the rest of a longer one is not kept.
constexpr std::size_t kMaxSequence = 32;

std::vector<int> parameters(std::string_view text) {
  std::vector<int> numbers(1, 0);
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 10000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// xterm sends modifiers as 1 + (Shift 1, Alt 2, Ctrl 4).
bool ctrl_in(int modifier) { return modifier >= 2 && ((modifier - 1) & 4) != 0; }

// CSI 1;5C is today's form; older xterms sent CSI 5C.
bool has_ctrl(const std::vector<int>& numbers) {
  return ctrl_in(numbers.size() >= 2 ? numbers[1] : numbers[0]);
}

int arrow_or_home_end(char final, bool ctrl) {
  switch (final) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return ctrl ? kKeyCtrlRight : kKeyRight;
    case 'D':
      return ctrl ? kKeyCtrlLeft : kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return ctrl ? kKeyCtrlEnd : kKeyEnd;
    default:
      return kKeyFunction;
  }
}

// CSI n ~ (vt220 editing keys; rxvt ends them with ^ for Ctrl, $ for Shift
// and @ for both).
int editing_key(int number, bool ctrl) {
  switch (number) {
    case 1:
    case 7:
      return kKeyHome;
    case 2:
      return kKeyInsert;
    case 3:
      return kKeyDelete;
    case 4:
    case 8:
      return ctrl ? kKeyCtrlEnd : kKeyEnd;
    case 5:
      return kKeyPageUp;
    case 6:
      return kKeyPageDown;
    default:
      return kKeyFunction;
  }
}

// Not a key at all.
constexpr int kNoKey = -2;

// `body` is what stands between "ESC [" and the final byte.
int csi_key(std::string_view body, char final) {
  if (!body.empty() && body[0] == '[') return kKeyFunction;  // Linux console F1-F5
  const std::vector<int> numbers = parameters(body);
  // A cursor position report that came too late for the question it answers
  // (the same form as Shift/Ctrl+F3, which is dropped with it).
  if (final == codes::kPositionReportFinal && numbers.size() == 2) return kNoKey;
  switch (final) {
    case '~':
      return editing_key(numbers[0], numbers.size() >= 2 && ctrl_in(numbers[1]));
    case '^':
    case '@':
      return editing_key(numbers[0], true);
    case '$':
      return editing_key(numbers[0], false);
    case 'a':
      return kKeyUp;  // rxvt Shift+arrows
    case 'b':
      return kKeyDown;
    case 'c':
      return kKeyRight;
    case 'd':
      return kKeyLeft;
    default:
      return arrow_or_home_end(final, has_ctrl(numbers));
  }
}

// `body` is what stands between "ESC O" and the final byte (old xterms put
// the modifier there: ESC O 5 C).
int ss3_key(std::string_view body, char final) {
  const std::vector<int> numbers = parameters(body);
  const bool ctrl = ctrl_in(numbers.back());
  switch (final) {
    case 'a':
      return kKeyUp;  // rxvt Ctrl+arrows
    case 'b':
      return kKeyDown;
    case 'c':
      return kKeyCtrlRight;
    case 'd':
      return kKeyCtrlLeft;
    case 'M':
      return 13;  // keypad Enter
    default:
      return arrow_or_home_end(final, ctrl);
  }
}

int utf8_length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

int utf8_key(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  char32_t point = lead & (lead >= 0xF0 ? 0x07 : lead >= 0xE0 ? 0x0F : 0x1F);
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    point = (point << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  const int code = unicode_to_cp437_high(point);
  return code >= 0 ? code : kKeyNoGlyph;
}

int latin1_key(unsigned char b) {
  const int code = unicode_to_cp437_high(b);
  return code >= 0 ? code : kKeyNoGlyph;
}

void push_bytes(std::string_view bytes, std::deque<int>& keys) {
  for (char b : bytes) keys.push_back(static_cast<unsigned char>(b));
}

// A byte that starts nothing longer.
void plain_byte(KeyDecoder& d, unsigned char b, std::deque<int>& keys) {
  const bool after_cr = d.after_cr;
  d.after_cr = false;
  if (b == 127 || b == 8) {
    keys.push_back(8);
  } else if (b == '\r') {
    keys.push_back(13);
    d.after_cr = d.line_ends;
  } else if (b == '\n' && d.line_ends) {
    if (!after_cr) keys.push_back(13);
  } else if (b >= 0x80 && d.latin1) {
    keys.push_back(latin1_key(b));
  } else {
    keys.push_back(b);
  }
}

// Adds `b` to the pending sequence; true when `b` was taken.
bool continue_sequence(KeyDecoder& d, unsigned char b, std::deque<int>& keys) {
  std::string& p = d.pending;
  if (p[0] != kEsc) {  // a UTF-8 character
    if ((b & 0xC0) != 0x80) {
      push_bytes(p, keys);
      p.clear();
      return false;
    }
    p += static_cast<char>(b);
    if (static_cast<int>(p.size()) == utf8_length(static_cast<unsigned char>(p[0]))) {
      keys.push_back(utf8_key(p));
      p.clear();
    }
    return true;
  }
  if (p.size() == 1) {
    if (b == kCsiSecond || b == kSs3Second) {
      p += static_cast<char>(b);
    } else if (b == kEsc) {
      keys.push_back(27);  // Escape pressed twice: the second one starts anew
    } else {
      keys.push_back(kKeyFunction);  // Alt+key
      p.clear();
    }
    return true;
  }
  const bool csi = p[1] == kCsiSecond;
  if (csi && p.size() == 2 && b == '[') {
    p += '[';
    return true;
  }
  const bool linux_fkey = csi && p.size() == 3 && p[2] == '[';
  if (!linux_fkey && b >= 0x20 && b <= 0x3F && b != '$') {
    if (p.size() < kMaxSequence) p += static_cast<char>(b);
    return true;
  }
  if (b == '$' || (b >= 0x40 && b <= 0x7E)) {
    const std::string_view body = std::string_view(p).substr(2);
    const int key = csi ? csi_key(body, static_cast<char>(b)) : ss3_key(body, static_cast<char>(b));
    if (key != kNoKey) keys.push_back(key);
    p.clear();
    return true;
  }
  keys.push_back(kKeyFunction);  // broken off by a control byte
  p.clear();
  return false;
}

}  // namespace

void decode_keys(KeyDecoder& d, std::string_view bytes, std::deque<int>& keys) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!d.pending.empty() && continue_sequence(d, b, keys)) continue;
    if (b == kEsc || (d.utf8 && b >= 0xC2 && b <= 0xF4)) {
      d.after_cr = false;
      d.pending = static_cast<char>(b);
    } else {
      plain_byte(d, b, keys);
    }
  }
}

void settle_keys(KeyDecoder& d, std::deque<int>& keys) {
  if (d.pending.empty()) return;
  if (d.pending[0] != kEsc) {
    push_bytes(d.pending, keys);
  } else {
    keys.push_back(d.pending.size() == 1 ? 27 : kKeyFunction);
  }
  d.pending.clear();
}

}  // namespace qfn
