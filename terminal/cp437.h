// Code page 437, the console's character set, as a terminal shows it: the
// Unicode glyph of every code, its UTF-8 form, and the single byte a raw
// 8-bit (CP437) terminal is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qfn {

enum class GlyphEncoding {
  kUtf8,         // the terminal shows UTF-8
  kRawCp437,     // the codes go out as bytes, as ANSI-BBS clients expect; the
                 // C1 bytes that open a control sequence or string are not sent
  kForcedCp437,  // raw, every byte: the user says the terminal shows them all
  kLatin1,       // ISO 8859-1 and the terminal's line-drawing set (terminal/latin1_glyphs.h)
};

// UTF-8 when the user's locale (LC_ALL, LC_CTYPE, LANG) names that character
// set, else raw. The process's own locale is left as it was: byte
// classification stays that of the "C" locale the programs rely on.
GlyphEncoding locale_encoding();

// What a terminal that shows bytes shows: code page 437 where the locale's
// character set is it, or the terminal's entry draws its lines with code
// page 437 bytes (`pc_terminal`: a PC console or an ANSI-BBS client), else
// ISO 8859-1, which most 8-bit terminals show.
GlyphEncoding eight_bit_encoding(bool pc_terminal);

// The variable that lets a user say what the terminal shows: "utf-8",
// "cp437" or "latin1" (case and a dash do not matter).
inline constexpr char kEncodingVariable[] = "QFN_ENCODING";
// The encoding QFN_ENCODING names, if it names one.
std::optional<GlyphEncoding> forced_encoding();

// The stand-in byte for codes whose own byte a terminal would take as a
// control in raw mode (1-31, 127, and the C1 bytes DCS 0x90, SOS 0x98,
// CSI 0x9B, OSC 0x9D, PM 0x9E, APC 0x9F that 8-bit terminals act on unless
// forced): '?' reads the same in every 8-bit set.
inline constexpr char kRawSubstitute = '?';

// Code point of the glyph of `code`. 0 and 255 are blanks (U+0020), so no
// code ever maps to a control character.
char32_t cp437_to_unicode(std::uint8_t code);

// The CP437 code 128-254 whose glyph is `point`, or -1. Codes below 128 are
// not looked up: their glyphs must not turn back into control codes.
int unicode_to_cp437_high(char32_t point);

// Appends the UTF-8 encoding of `point` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t point);

// Appends what the terminal is sent to show `code`: its glyph in UTF-8, or in
// raw mode the byte itself (32-126, 128-254), a blank (0, 255) or
// kRawSubstitute; in Latin-1 as terminal/latin1_glyphs.h has it without a
// line-drawing set. Never a control byte, nor (unless forced) a C1 byte that
// opens a sequence or a string.
void append_glyph(std::string& out, std::uint8_t code, GlyphEncoding encoding);

}  // namespace qfn
