// A window's picture as xwd writes it (its ZPixmap dump), read into 24-bit
// colours, and the few looks at it the X terminal tests need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qfn::testing {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};
std::string describe(Rgb colour);  // "#rrggbb"

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom not included
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;  // row by row
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  bool operator==(const Picture&) const = default;
};

// The picture in an xwd file's bytes; nothing where they are not a 24- or
// 32-bit ZPixmap dump.
std::optional<Picture> read_xwd(const std::string& bytes);

// The colour most pixels have.
Rgb commonest_colour(const Picture& picture);
// The smallest box holding every pixel of `colour` (`other`: every pixel
// not of that colour); nothing where there is none.
std::optional<Box> box_of(const Picture& picture, Rgb colour);
std::optional<Box> box_of_other(const Picture& picture, Rgb colour);
// How many pixels have `colour`.
int count_of(const Picture& picture, Rgb colour);

}  // namespace qfn::testing
