// How a screen is encoded into the hand-over file's bytes and decoded back.
#include "terminal/handover_format.h"

namespace qfn {
namespace {

// Writes a screen as a string of fixed size and reads it back. The bytes are the magic, the
// generation, the cursor's row and column, the full-screen flag, a character and attribute pair
// for each cell, the findings byte, and one bit per cell for the unknown ones. encode_screen
// appends the parts in order without using the offsets, while decode_screen reads by offset, so a
// change to the layout must be made in both and in kHandoverFileSize.
constexpr char kMagic[8] = {'Q', 'F', 'N', 'S', 'C', 'R', 'N', '3'};
// 8 bytes of magic, 4 of generation, then row, column and the full-screen flag.
constexpr std::size_t kCellsOffset = 15;
constexpr std::size_t kFindingsOffset = kCellsOffset + 2 * kScreenCells;
// The findings byte.
constexpr int kFindingsKnown = 1, kFindingsUtf8 = 2, kFindingsRepeat = 4, kFindingsLatin1 = 8;
constexpr std::size_t kUnknownOffset = kFindingsOffset + 1;

}  // namespace

std::string encode_screen(const HandedScreen& screen) {
  std::string bytes(kMagic, sizeof kMagic);
  // Lowest byte first whatever the machine: 0x01020304 is written as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8)
    bytes += static_cast<char>((screen.generation >> shift) & 0xFF);
  bytes += static_cast<char>(screen.image.row);
  bytes += static_cast<char>(screen.image.column);
  bytes += static_cast<char>(screen.full_screen ? 1 : 0);
  for (const Cell& cell : screen.image.cells) {
    bytes += static_cast<char>(cell.ch);
    bytes += static_cast<char>(cell.attr);
  }
  // 0 means that nothing was found out; a terminal that was probed and can do none of it gives 1.
  int findings = 0;
  if (screen.findings) {
    // Latin-1 is dropped when UTF-8 is set, because decode_screen refuses both together. UTF-8
    // with repeat gives 1 + 2 + 4 = 7.
    findings = kFindingsKnown | (screen.findings->utf8 ? kFindingsUtf8 : 0) |
               (screen.findings->repeat_works ? kFindingsRepeat : 0) |
               (!screen.findings->utf8 && screen.findings->latin1 ? kFindingsLatin1 : 0);
  }
  bytes += static_cast<char>(findings);
  // Takes eight cells at a time, so kScreenCells must be a multiple of 8. Cell 10 is bit 2 of byte
  // 1.
  for (int i = 0; i < kScreenCells; i += 8) {
    int bits = 0;
    for (int b = 0; b < 8; ++b) bits |= screen.image.unknown[i + b] << b;
    bytes += static_cast<char>(bits);
  }
  return bytes;
}

std::optional<HandedScreen> decode_screen(std::string_view bytes) {
  // The size is checked first, so that every offset read below lies inside `bytes`.
  if (bytes.size() != kHandoverFileSize ||
      bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) {
    return std::nullopt;
  }
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  HandedScreen screen;
  for (int i = 0; i < 4; ++i)
    screen.generation |= static_cast<std::uint32_t>(byte(8 + i)) << (8 * i);
  const int row = byte(12), column = byte(13), full = byte(14), findings = byte(kFindingsOffset);
  // The column may be one past the last; a row may not.
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns + 1 || full > 1)
    return std::nullopt;
  // Refuses unused bits (16 and up), findings without the known bit (2), and UTF-8 together with
  // Latin-1 (11).
  if (findings > (kFindingsKnown | kFindingsUtf8 | kFindingsRepeat | kFindingsLatin1) ||
      (findings != 0 && !(findings & kFindingsKnown)) ||
      ((findings & kFindingsUtf8) && (findings & kFindingsLatin1))) {
    return std::nullopt;
  }
  if (findings != 0) {
    screen.findings =
        TerminalFindings{(findings & kFindingsUtf8) != 0, (findings & kFindingsRepeat) != 0,
                         (findings & kFindingsLatin1) != 0};
  }
  screen.image.row = row;
  screen.image.column = column;
  screen.full_screen = full == 1;
  for (std::size_t i = 0; i < screen.image.cells.size(); ++i) {
    screen.image.cells[i] = Cell{byte(kCellsOffset + 2 * i), byte(kCellsOffset + 2 * i + 1)};
  }
  for (int i = 0; i < kScreenCells; ++i)
    screen.image.unknown[i] = (byte(kUnknownOffset + i / 8) >> (i % 8)) & 1;
  return screen;
}

}  // namespace qfn
