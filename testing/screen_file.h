// Starting a program on a known screen and reading its final screen back,
// without a terminal: write a screen file, run the program with QFN_SCREEN
// naming it (RunOptions::env), then read the file. A program of this project
// writes its final screen back with the generation one higher, so
// `written_back` tells whether it did.
#pragma once

#include <optional>
#include <string>

#include "console/screen_handover.h"

namespace qfn::testing {

inline constexpr std::uint32_t kTestGeneration = 7;

// Writes `image` (blank by default: spaces in colour 7, cursor at 1,1) as a
// screen file at `path` with generation kTestGeneration.
void write_screen_file(const std::string& path, const ScreenImage& image = {},
                       bool full_screen = false);

// The screen in the file at `path`; throws if the file is missing or damaged.
HandedScreen read_screen_file(const std::string& path);
inline bool written_back(const HandedScreen& screen) {
  return screen.generation == kTestGeneration + 1;
}

// The 80 characters of a row (1-25), and a text of them from `column` on.
std::string row_text(const ScreenImage& image, int row);
std::string text_at(const ScreenImage& image, int row, int column, int length);

}  // namespace qfn::testing
