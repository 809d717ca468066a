// A Terminal for tests: it shows nothing, it records what the console sent
// and plays back scripted keys.
//
// What it records:
//  - flowed: every flowed glyph as its byte, "\n" for every flowed new line
//    and every wrap, as a screen shows them (typed lines given to echo_line
//    are kept apart, in `echoed`); wraps: the wraps among them;
//  - bells, full_screen_entries, syncs, discards, finishes, positions_asked:
//    call counts;
//  - image / cursor_visible: what the last sync showed; scrolled: the sum of
//    the scroll counts passed to sync;
//  - adopted / adopted_full_screen: the last screen handed over by adopt();
//  - children: before_child calls; child_screen: the last after_child screen.
// Keys: read_key returns the scripted `keys` in order, then kKeyEndOfInput
// for ever. discard_typeahead only counts: the scripted keys stand for keys
// typed after the discard, so they are kept.
// start_position answers `start`; input/output_is_terminal answer the two
// flags (both false by default: a test run is redirected).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal.h"

namespace qfn::testing {

struct FakeTerminal : Terminal {
  // Scripts each byte of `typed` as a key.
  void type(std::string_view typed);
  void press(int key) { keys.push_back(key); }

  std::optional<CursorPosition> start_position() override {
    ++positions_asked;
    return start;
  }
  void adopt(const ScreenImage& shown, bool full_screen) override;
  void flow_glyph(std::uint8_t ch, std::uint8_t attr) override;
  void flow_newline() override { flowed += '\n'; }
  void flow_wrap() override {
    flowed += '\n';
    ++wraps;
  }
  void bell() override { ++bells; }
  void enter_full_screen() override { ++full_screen_entries; }
  void sync(const ScreenImage& shown, int scroll_count, bool cursor_shown) override;
  void echo_line(const std::string& typed) override { echoed.push_back(typed); }
  int read_key() override;
  void discard_typeahead() override { ++discards; }
  void before_child() override { ++children; }
  void after_child(const std::optional<ScreenImage>& shown, bool full_screen) override;
  void keep_keys_across_children(bool) override {}  // it has no keyboard modes
  void finish() override { ++finishes; }
  bool input_is_terminal() const override { return input_terminal; }
  bool output_is_terminal() const override { return output_terminal; }

  // Settings.
  std::optional<CursorPosition> start;
  std::vector<int> keys;
  bool input_terminal = false;
  bool output_terminal = false;

  // Records.
  std::size_t keys_read = 0;
  std::string flowed;
  std::vector<std::string> echoed;
  int wraps = 0;
  int positions_asked = 0;
  int bells = 0;
  int full_screen_entries = 0;
  int syncs = 0;
  int scrolled = 0;
  int discards = 0;
  int children = 0;
  int finishes = 0;
  ScreenImage image;
  bool cursor_visible = false;
  std::optional<ScreenImage> adopted;
  bool adopted_full_screen = false;
  std::optional<ScreenImage> child_screen;
};

}  // namespace qfn::testing
