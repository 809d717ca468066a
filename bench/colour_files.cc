// colour_files: writes the colour screen and ANSI files the reader benchmarks read.
//
// colour_files: writes a colour screen file of many lines for the reader
// benchmarks and, optionally, the same lines already rendered as an ANSI
// file (UTF-8 glyphs, an SGR wherever the colour changes, CR LF line ends,
// cleared screen first), as a sysop would cat it.
//
//   colour_files (--lines N | --bytes N) OUT.VLS [OUT.ANS]
//
// The lines cycle through statistics rows and frame rows in several
// colours, one of them blinking; none is longer than a screen row. Exit
// status 1, with a message, when a file cannot be written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testing/emulated_terminal.h"

namespace {

struct Line {
  int colour;         // 0-31, as the colour screen file gives it
  std::string cp437;  // the text in the console's character set
};

// Code page 437 glyphs the frame rows use, and their Unicode code points.
constexpr struct {
  unsigned char cp437;
  const char* utf8;
} kGlyphs[] = {
    {201, "\u2554"}, {205, "\u2550"}, {187, "\u2557"}, {186, "\u2551"},
    {200, "\u255A"}, {188, "\u255D"}, {219, "\u2588"}, {177, "\u2592"},
};

std::string to_utf8(const std::string& cp437) {
  std::string out;
  for (unsigned char ch : cp437) {
    if (ch < 128) {
      out += static_cast<char>(ch);
      continue;
    }
    const char* glyph = nullptr;
    for (const auto& known : kGlyphs) {
      if (known.cp437 == ch) glyph = known.utf8;
    }
    if (!glyph) throw std::logic_error("no glyph for byte " + std::to_string(ch));
    out += glyph;
  }
  return out;
}

std::vector<Line> templates() {
  const std::string bar(78, static_cast<char>(205));
  return {
      {9, "\xC9" + bar + "\xBB"},
      {11, "\xBA Nightfall Harbor BBS - Top Callers of the Year"},
      {14, "Rank Caller               City State           Calls  Minutes"},
      {3, "1.   Marta Quell          Tacoma WA               412   18220"},
      {15, "2.   Dorian Vace          Spokane WA              388   16105"},
      {7, "3.   Ilse Brannock        Boise ID                351   14977"},
      {10, "4.   Tobin Harrow         Eugene OR               330   12840"},
      {28, "\xB1\xB1 Blinking notice: the board is down for maintenance at 3 \xB1\xB1"},
      {12, std::string(40, static_cast<char>(219))},
      {9, "\xC8" + bar + "\xBC"},
  };
}

// SGR for a colour the way ANSI screens on boards give it: bold for the
// bright colours, 5 for blinking.
std::string ansi_colour(int colour) {
  const int pc = colour & 15;
  std::string sgr = "\x1b[0;";
  if (pc >= 8) sgr += "1;";
  if (colour >= 16) sgr += "5;";
  return sgr + std::to_string(30 + qfn::testing::ansi_index(pc & 7)) + "m";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 4 || argc > 5 ||
        (std::strcmp(argv[1], "--lines") != 0 && std::strcmp(argv[1], "--bytes") != 0)) {
      std::cerr << "usage: colour_files (--lines N | --bytes N) OUT.VLS [OUT.ANS]\n";
      return 1;
    }
    const bool by_lines = std::strcmp(argv[1], "--lines") == 0;
    const long long limit = std::stoll(argv[2]);
    std::ofstream vls(argv[3], std::ios::binary);
    std::ofstream ans;
    if (argc == 5) ans.open(argv[4], std::ios::binary);
    vls << "1\r\n";
    if (ans.is_open()) ans << "\x1b[0m\x1b[2J\x1b[H";
    const std::vector<Line> lines = templates();
    long long written = 3, count = 0;
    int pen = -1;
    while (by_lines ? count < limit : written < limit) {
      const Line& line = lines[count % lines.size()];
      char number[3];
      std::snprintf(number, sizeof number, "%02d", line.colour);
      const std::string text = number + line.cp437 + "\r\n";
      vls << text;
      written += static_cast<long long>(text.size());
      if (ans.is_open()) {
        if (line.colour != pen) ans << ansi_colour(line.colour);
        pen = line.colour;
        ans << to_utf8(line.cp437) << "\r\n";
      }
      ++count;
    }
    if (!vls.flush() || (ans.is_open() && !ans.flush()))
      throw std::runtime_error("cannot write the files");
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "colour_files: " << error.what() << '\n';
    return 1;
  }
}
