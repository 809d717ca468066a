// How a screen file is written for a program and its final screen read back.
#include "testing/screen_file.h"

#include <stdexcept>

#include "testing/test_support.h"

namespace qfn::testing {

// Encodes a screen image into a file, decodes such a file again and reads stretches of an image as
// characters. The writer stamps kTestGeneration, which is what written_back() later compares with.
void write_screen_file(const std::string& path, const ScreenImage& image, bool full_screen) {
  write_file(path, encode_screen(HandedScreen{image, full_screen, kTestGeneration, std::nullopt}));
}

HandedScreen read_screen_file(const std::string& path) {
  auto screen = decode_screen(read_file(path));
  if (!screen) throw std::runtime_error("damaged screen file " + path);
  return *screen;
}

std::string text_at(const ScreenImage& image, int row, int column, int length) {
  std::string text;
  // A text is cut at the right edge, not wrapped: column 78 with length 5 gives three characters.
  for (int c = column; c < column + length && c <= kScreenColumns; ++c) {
    text += static_cast<char>(image.at(row, c).ch);
  }
  return text;
}

std::string row_text(const ScreenImage& image, int row) {
  return text_at(image, row, 1, kScreenColumns);
}

}  // namespace qfn::testing
