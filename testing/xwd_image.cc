// Reading xwd's window dumps and looking for colours in them.
#include "testing/xwd_image.h"

#include <bit>
#include <cstdio>
#include <map>

namespace qfn::testing {
namespace {

// The header's fields, each a big-endian 32-bit number.
enum Field {
  // The order is the file's own: an enumerator's value is the index of its word in the header.
  // kWidth is 4, so it is read from byte 16.
  kHeaderSize,
  kVersion,
  kFormat,
  kDepth,
  kWidth,
  kHeight,
  kXOffset,
  kByteOrder,
  kBitmapUnit,
  kBitOrder,
  kBitmapPad,
  kBitsPerPixel,
  kBytesPerLine,
  kVisualClass,
  kRedMask,
  kGreenMask,
  kBlueMask,
  kBitsPerRgb,
  kColourmapEntries,
  kColours,
  // Set by hand because the header goes on after kColours, which is 19: words 20 to 24 are read
  // but have no name here.
  kFields = 25,
};
constexpr std::uint32_t kZPixmap = 2;
constexpr std::size_t kColourEntrySize = 12;

// The caller makes sure that four bytes from `at` on exist. The cast keeps a byte of 0x80 or more
// from being sign-extended over the others. The bytes 00 00 05 00 give 1280.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Scales the bits under `mask` to 0..255. With mask 0xf800 the shift is 11 and top is 31, so a
// field of 16 gives 16 * 255 / 31 = 131 and a full field gives 255. A mask of 0 is answered first,
// as it would lead to a division by zero.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t top = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / top);
}

// `same` chooses between the pixels that have `colour` and those that do not. Right and bottom lie
// one past the last hit: a single pixel at (3, 5) gives the box 3, 5, 4, 6.
std::optional<Box> box_where(const Picture& picture, Rgb colour, bool same) {
  std::optional<Box> box;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      if ((picture.at(x, y) == colour) != same) continue;
      if (!box) box = Box{x, y, x + 1, y + 1};
      box->left = std::min(box->left, x);
      box->top = std::min(box->top, y);
      box->right = std::max(box->right, x + 1);
      box->bottom = std::max(box->bottom, y + 1);
    }
  return box;
}

}  // namespace

std::string describe(Rgb colour) {
  // Room for '#', six digits and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

std::optional<Picture> read_xwd(const std::string& bytes) {
  if (bytes.size() < kFields * 4) return std::nullopt;
  std::uint32_t header[kFields];
  for (int i = 0; i < kFields; ++i) header[i] = big_endian(bytes, i * 4);
  const std::uint32_t bits = header[kBitsPerPixel];
  if (header[kFormat] != kZPixmap || (bits != 32 && bits != 24) ||
      header[kHeaderSize] < kFields * 4)
    return std::nullopt;
  Picture picture;
  picture.width = static_cast<int>(header[kWidth]);
  picture.height = static_cast<int>(header[kHeight]);
  const std::size_t line = header[kBytesPerLine];
  // The pixels come after the header, whose size is taken from the file because it may be longer
  // than the fixed fields, and after the colour entries. A header of 107 bytes with 256 colours
  // puts them at 107 + 3072 = 3179.
  const std::size_t start = header[kHeaderSize] + header[kColours] * kColourEntrySize;
  if (bytes.size() < start + line * picture.height) return std::nullopt;
  const std::size_t step = bits / 8;
  const bool least_first = header[kByteOrder] == 0;
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      // Each row starts at a multiple of `line`, not where the last pixel ended, because rows may
      // be padded.
      const std::size_t at = start + y * line + x * step;
      std::uint32_t pixel = 0;
      for (std::size_t i = 0; i < step; ++i) {
        const std::uint32_t byte = static_cast<unsigned char>(bytes[at + i]);
        // With 24 bits, the bytes 11 22 33 become 0x332211 when the least significant comes first,
        // and 0x112233 otherwise.
        pixel |= least_first ? byte << (8 * i) : byte << (8 * (step - 1 - i));
      }
      picture.pixels.push_back({channel(pixel, header[kRedMask]),
                                channel(pixel, header[kGreenMask]),
                                channel(pixel, header[kBlueMask])});
    }
  return picture;
}

Rgb commonest_colour(const Picture& picture) {
  std::map<std::uint32_t, int> counts;
  for (const Rgb& pixel : picture.pixels) ++counts[pixel.red << 16 | pixel.green << 8 | pixel.blue];
  std::uint32_t best = 0;
  int most = -1;
  for (const auto& [colour, count] : counts)
    if (count > most) best = colour, most = count;
  return {static_cast<std::uint8_t>(best >> 16), static_cast<std::uint8_t>(best >> 8),
          static_cast<std::uint8_t>(best)};
}

std::optional<Box> box_of(const Picture& picture, Rgb colour) {
  return box_where(picture, colour, true);
}

std::optional<Box> box_of_other(const Picture& picture, Rgb colour) {
  return box_where(picture, colour, false);
}

int count_of(const Picture& picture, Rgb colour) {
  int count = 0;
  for (const Rgb& pixel : picture.pixels) count += pixel == colour;
  return count;
}

}  // namespace qfn::testing
