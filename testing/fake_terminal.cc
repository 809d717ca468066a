// How the fake terminal records what the console sent and plays back its keys.
#include "testing/fake_terminal.h"

namespace qfn::testing {

void FakeTerminal::type(std::string_view typed) {
  // Taken as unsigned, a byte such as 0xE9 becomes key 233 rather than a negative number.
  for (unsigned char ch : typed) keys.push_back(ch);
}

void FakeTerminal::adopt(const ScreenImage& shown, bool full_screen) {
  adopted = shown;
  adopted_full_screen = full_screen;
}

void FakeTerminal::flow_glyph(std::uint8_t ch, std::uint8_t) { flowed += static_cast<char>(ch); }

void FakeTerminal::sync(const ScreenImage& shown, int scroll_count, bool cursor_shown) {
  ++syncs;
  image = shown;
  scrolled += scroll_count;
  cursor_visible = cursor_shown;
}

int FakeTerminal::read_key() {
  if (keys_read >= keys.size()) return kKeyEndOfInput;
  return keys[keys_read++];
}

void FakeTerminal::after_child(const std::optional<ScreenImage>& shown, bool) {
  child_screen = shown;
}

}  // namespace qfn::testing
