// How code page 437 glyphs go out on a Latin-1 terminal, lines through its drawing set.
#include "terminal/latin1_glyphs.h"

#include "terminal/cp437.h"

namespace qfn {
namespace {

// A code page 437 glyph Latin-1 lacks, as the VT100 line-drawing character
// that draws it (or the nearest one), and what stands in for it without the
// set.
struct LineGlyph {
  std::uint8_t code;
  char vt100;
  char ascii;
};
constexpr LineGlyph kLineGlyphs[] = {
    // Single lines, and the double and mixed ones they stand in for.
    {0xC4, 'q', '-'},
    {0xCD, 'q', '-'},  // horizontal
    {0xB3, 'x', '|'},
    {0xBA, 'x', '|'},  // vertical
    {0xDA, 'l', '+'},
    {0xC9, 'l', '+'},
    {0xD5, 'l', '+'},
    {0xD6, 'l', '+'},  // top left
    {0xBF, 'k', '+'},
    {0xBB, 'k', '+'},
    {0xB7, 'k', '+'},
    {0xB8, 'k', '+'},  // top right
    {0xC0, 'm', '+'},
    {0xC8, 'm', '+'},
    {0xD3, 'm', '+'},
    {0xD4, 'm', '+'},  // bottom left
    {0xD9, 'j', '+'},
    {0xBC, 'j', '+'},
    {0xBD, 'j', '+'},
    {0xBE, 'j', '+'},  // bottom right
    {0xC3, 't', '+'},
    {0xCC, 't', '+'},
    {0xC6, 't', '+'},
    {0xC7, 't', '+'},  // tee pointing right
    {0xB4, 'u', '+'},
    {0xB9, 'u', '+'},
    {0xB5, 'u', '+'},
    {0xB6, 'u', '+'},  // tee pointing left
    {0xC2, 'w', '+'},
    {0xCB, 'w', '+'},
    {0xD1, 'w', '+'},
    {0xD2, 'w', '+'},  // tee pointing down
    {0xC1, 'v', '+'},
    {0xCA, 'v', '+'},
    {0xCF, 'v', '+'},
    {0xD0, 'v', '+'},  // tee pointing up
    {0xC5, 'n', '+'},
    {0xCE, 'n', '+'},
    {0xD7, 'n', '+'},
    {0xD8, 'n', '+'},  // cross
    // Blocks: the solid block, else the checker board.
    {0xDB, '0', '#'},
    {0xDC, '0', '#'},
    {0xDD, '0', '#'},
    {0xDE, '0', '#'},
    {0xDF, '0', '#'},
    {0xB0, 'a', '#'},
    {0xB1, 'a', '#'},
    {0xB2, 'a', '#'},
    // The few other glyphs the set has.
    {0x04, '`', '?'},
    {0xF3, 'y', '?'},
    {0xF2, 'z', '?'},
    {0xE3, '{', '?'},
    {0xF9, '~', '?'},
    {0x18, '-', '?'},
    {0x19, '.', '?'},
    {0x1A, '+', '?'},
    {0x1B, ',', '?'},
};

const LineGlyph* line_glyph(std::uint8_t code) {
  for (const LineGlyph& glyph : kLineGlyphs) {
    if (glyph.code == code) return &glyph;
  }
  return nullptr;
}

// What the terminal is sent in its set for `vt100`; 0 when the set lacks it.
char in_set(const LineSet& lines, char vt100) {
  for (std::size_t i = 0; i + 1 < lines.pairs.size(); i += 2) {
    const char sent = lines.pairs[i + 1];
    // A set that would be sent a control or C1 byte is not trusted with it.
    const auto byte = static_cast<unsigned char>(sent);
    if (lines.pairs[i] == vt100) return byte < 0x20 || (byte >= 0x7F && byte < 0xA0) ? 0 : sent;
  }
  return 0;
}

}  // namespace

void append_latin1_glyphs(std::string& out, std::span<const std::uint8_t> codes,
                          const LineSet& lines) {
  bool in_line_set = false;
  for (const std::uint8_t code : codes) {
    const char32_t point = cp437_to_unicode(code);
    char sent = '?';
    bool from_set = false;
    if (point >= 0x20 && point < 0x7F) {
      sent = static_cast<char>(point);
    } else if (point >= 0xA0 && point <= 0xFF) {
      sent = static_cast<char>(point);
    } else if (const LineGlyph* glyph = line_glyph(code)) {
      const char drawn = lines.usable() ? in_set(lines, glyph->vt100) : 0;
      // A block the set lacks is the checker board, if the set has that.
      const char block =
          drawn == 0 && glyph->vt100 == '0' && lines.usable() ? in_set(lines, 'a') : 0;
      if (drawn != 0 || block != 0) {
        sent = drawn != 0 ? drawn : block;
        from_set = true;
      } else {
        sent = glyph->ascii;
      }
    }
    if (from_set != in_line_set) out += from_set ? lines.on : lines.off;
    in_line_set = from_set;
    out += sent;
  }
  if (in_line_set) out += lines.off;
}

bool draws_lines_in_cp437(const std::string& acsc) {
  bool horizontal = false, vertical = false;
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    if (acsc[i] == 'q') horizontal = static_cast<unsigned char>(acsc[i + 1]) == 0xC4;
    if (acsc[i] == 'x') vertical = static_cast<unsigned char>(acsc[i + 1]) == 0xB3;
  }
  return horizontal && vertical;
}

}  // namespace qfn
