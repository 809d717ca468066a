// Fuzz target terminal_renderer: any screens rendered show exactly, in allowed bytes only.
#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cp437.h"
#include "terminal/terminal.h"
#include "terminal/terminal_caps.h"
#include "testing/emulated_terminal.h"
#include "testing/fuzz_entries.h"
#include "testing/terminal_targets.h"

namespace qfn::fuzz {
namespace {

using testing::require;

// Enough frames for every way of reaching a screen from a known one; more
// only slow the search down.
constexpr int kMaxFrames = 8;

bool opens_c1_sequence(unsigned char b) {
  return b == 0x90 || b == 0x98 || b == 0x9B || b == 0x9D || b == 0x9E || b == 0x9F;
}

// Every control byte sent is CR, LF, BS or the start of a CSI sequence of
// the renderer's own; in UTF-8 every byte from 128 up belongs to a
// well-formed character that is not a C1 control; in raw code page 437 no
// byte opens a C1 sequence or string unless the user forced the code page.
void check_bytes(std::string_view out, GlyphEncoding encoding) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 27) {
      require(i + 1 < out.size() && out[i + 1] == '[', "an escape that does not start a CSI");
      std::size_t j = i + 2;
      while (j < out.size() && std::strchr("0123456789;?", out[j]) && out[j] != '\0') ++j;
      if (j >= out.size() || !std::strchr("ABCDGHJKXbcdhlmr", out[j]) || out[j] == '\0')
        require(false, "a CSI sequence the renderer does not send: " +
                           std::string(out.substr(i, j - i + 1)));
      i = j;
    } else if (encoding == GlyphEncoding::kRawCp437 && opens_c1_sequence(b)) {
      require(false, "C1 byte " + std::to_string(b) + " sent in raw code page 437");
    } else if (b < 32 || b == 127) {
      if (b != '\r' && b != '\n' && b != '\b')
        require(false, "control byte " + std::to_string(b) + " sent");
    } else if (b >= 128 && encoding == GlyphEncoding::kUtf8) {
      const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      require(length > 0 && i + length <= out.size(), "broken UTF-8 sent");
      char32_t point = b & (0x7F >> length);
      for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(out[i + k]);
        require((next & 0xC0) == 0x80, "broken UTF-8 sent");
        point = (point << 6) | (next & 0x3F);
      }
      require(point >= 0xA0, "a C1 control sent as UTF-8");
      i += length - 1;
    }
  }
}

// Every cell as the image has it, and the cursor shown where the image has
// it or hidden. A cell the terminal did not touch since the last check and
// that `checked`, the image then, holds as well is known to show it still.
void check_shows(testing::EmulatedTerminal& terminal, const ScreenImage& image,
                 ScreenImage& checked, const RenderTarget& target) {
  const std::vector<std::uint8_t> touched = terminal.take_damage();
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * kScreenColumns + c - 1);
      if (!touched[i] && checked.cells[i] == image.cells[i]) continue;
      const std::string wrong =
          testing::look_difference(image.at(r, c), terminal.cell(r, c), target);
      if (!wrong.empty())
        require(false, wrong + " at " + std::to_string(r) + "," + std::to_string(c));
    }
  }
  checked = image;
}

void check_cursor(const testing::EmulatedTerminal& terminal, const ScreenImage& image,
                  bool cursor_visible) {
  require(terminal.cursor_visible() == cursor_visible,
          "the cursor is not shown or hidden as asked");
  if (!cursor_visible) return;
  require(terminal.cursor_row() == image.row &&
              terminal.cursor_column() == std::min(image.column, kScreenColumns),
          "the cursor stands elsewhere");
}

void scroll_image(ScreenImage& image, int count, std::uint8_t attr) {
  auto first = image.cells.begin();
  auto window_end = first + kScrollRows * kScreenColumns;
  std::copy(first + count * kScreenColumns, window_end, first);
  std::fill(window_end - count * kScreenColumns, window_end, Cell{32, attr});
}

// The terminals tried: the conservative set, and xterm's and the Linux
// console's entries where this machine has them, each with every glyph
// encoding. They are made once and kept, with the sequences their
// capabilities have formatted so far, as a program keeps its terminal.
RenderTarget& target_for(std::uint8_t choice) {
  static std::vector<RenderTarget> targets = [] {
    std::vector<TerminalCaps> terminals{conservative_caps()};
    for (const char* term : {"xterm-256color", "linux"}) {
      if (auto caps = terminfo_caps(term)) terminals.push_back(*caps);
    }
    std::vector<RenderTarget> all;
    for (const TerminalCaps& caps : terminals) {
      for (const GlyphEncoding encoding :
           {GlyphEncoding::kUtf8, GlyphEncoding::kRawCp437, GlyphEncoding::kForcedCp437}) {
        RenderTarget target;
        target.caps = caps;
        target.repeat_works = !caps.rep.empty();
        target.encoding = encoding;
        all.push_back(target);
      }
    }
    return all;
  }();
  const std::size_t encoding = (choice & 3) == 1 ? 1 : (choice & 3) == 2 ? 2 : 0;
  return targets[(choice >> 2) % (targets.size() / 3) * 3 + encoding];
}

}  // namespace

// Screen images through the terminal renderer into an emulated terminal.
//
// Input: one byte choosing the glyph encoding (bits 0-1) and the terminal
// (the bits above), then frames. A frame is a
// flags byte (bit 0 cursor shown, bit 1 scroll the window, bits 2-7 the
// scroll count passed to the renderer, true or not), the cursor row and
// column, a count n, and n cell writes of four bytes (cell number high and
// low, character, attribute). Each frame is rendered onto what the previous
// ones left and must show exactly. Frames past the eighth are not looked at.
void terminal_renderer(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  const RenderTarget& target = target_for(data[0]);
  const GlyphEncoding encoding = target.encoding;
  std::size_t at = 1;
  testing::EmulatedTerminal terminal;
  TerminalBelief belief;
  ScreenImage image;
  ScreenImage checked;
  for (int frame = 0; frame < kMaxFrames && at + 4 <= size; ++frame) {
    const std::uint8_t flags = data[at];
    const bool cursor_visible = flags & 1;
    const int scrolled = flags >> 2;
    if (flags & 2) scroll_image(image, std::clamp(scrolled, 1, kScrollRows), data[at + 1]);
    image.row = 1 + data[at + 1] % kScreenRows;
    image.column = 1 + data[at + 2] % (kScreenColumns + 1);
    std::size_t writes = data[at + 3];
    at += 4;
    for (; writes > 0 && at + 4 <= size; --writes, at += 4) {
      const int cell = (data[at] << 8 | data[at + 1]) % (kScreenRows * kScreenColumns);
      image.cells[static_cast<std::size_t>(cell)] = Cell{data[at + 2], data[at + 3]};
    }
    std::string out = render_screen(belief, image, scrolled, cursor_visible, target);
    if (!cursor_visible) out += hide_cursor(belief, target);  // as before a key is awaited
    check_bytes(out, encoding);
    require(render_screen(belief, image, 0, cursor_visible, target).empty(),
            "a screen already shown is sent again");
    if (encoding != GlyphEncoding::kUtf8) continue;
    terminal.feed(out);
    check_shows(terminal, image, checked, target);
    check_cursor(terminal, image, cursor_visible);
  }
}

const testing::RegisteredFuzzTarget kRegistered{"terminal_renderer", terminal_renderer};

}  // namespace qfn::fuzz
