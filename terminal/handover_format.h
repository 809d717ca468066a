// The bytes of the screen hand-over file (docs/screen_handover.md): the
// screen a program lends a child of this project, and the one it gets back.
// Damaged bytes (size, magic, ranges) read as no screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace qfn {

inline constexpr char kScreenVariable[] = "QFN_SCREEN";

struct HandedScreen {
  ScreenImage image;
  bool full_screen = false;
  std::uint32_t generation = 0;
  std::optional<TerminalFindings> findings;  // what the terminal was found to do
  bool operator==(const HandedScreen&) const = default;
};

inline constexpr std::size_t kHandoverFileSize = 16 + 2 * kScreenCells + kScreenCells / 8;

std::string encode_screen(const HandedScreen& screen);
// nullopt unless `bytes` is exactly one well-formed screen.
std::optional<HandedScreen> decode_screen(std::string_view bytes);

}  // namespace qfn
