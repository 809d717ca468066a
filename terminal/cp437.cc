// How code page 437 codes map to glyphs, UTF-8 and raw bytes, and the locale is read.
#include "terminal/cp437.h"

#include <array>
#include <string>

#include "platform/environment.h"
#include "terminal/latin1_glyphs.h"

namespace qfn {
namespace {

// Glyphs of 0-31 and 127 are the ones the PC's display adapter draws for
// those codes; 0 and 255 draw nothing.
constexpr std::array<char16_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  //
};

// Takes in code 0 as well, so append_glyph has to handle 0 before it asks here, or the blank would
// go out as kRawSubstitute.
bool acts_as_control(std::uint8_t code) { return code < 32 || code == 127; }

// The other C1 bytes are left out and go out as themselves: in raw mode 0x80 is sent, while 0x9B,
// the cent sign in kGlyphs, becomes kRawSubstitute.
bool opens_c1_sequence(std::uint8_t code) {
  return code == 0x90 || code == 0x98 || code == 0x9B || code == 0x9D || code == 0x9E ||
         code == 0x9F;
}

// Lower case, without dashes and underscores: "UTF-8" and "utf8" alike.
std::string plain_name(const std::string& name) {
  std::string plain;
  for (char c : name) {
    // Folds A-Z by arithmetic, so the result does not depend on the process's locale.
    if (c != '-' && c != '_') plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return plain;
}

// Searches anywhere in the text, since the character set may come as a whole locale name:
// "xx_NOWHERE.UTF-8@euro" folds to "xxnowhere.utf8@euro" and still matches.
bool names_utf8(const std::string& character_set) {
  return plain_name(character_set).find("utf8") != std::string::npos;
}

}  // namespace

// Every other character set, ISO 8859-1 included, gives raw code page 437 here; eight_bit_encoding
// is the one that tells those two apart.
GlyphEncoding locale_encoding() {
  return names_utf8(environment::locale_character_set()) ? GlyphEncoding::kUtf8
                                                         : GlyphEncoding::kRawCp437;
}

GlyphEncoding eight_bit_encoding(bool pc_terminal) {
  // A locale asked for but not installed comes as its name: "en_US.CP437@euro".
  std::string set = environment::locale_character_set();
  // Without an '@', find gives npos and the whole string stays.
  set = set.substr(0, set.find('@'));
  // Without a '.', npos + 1 wraps to 0 and the whole name is kept, so a bare "CP437" and
  // "en_US.CP437" both end as "cp437".
  set = plain_name(set.substr(set.find('.') + 1));
  return pc_terminal || set == "cp437" || set == "ibm437" ? GlyphEncoding::kRawCp437
                                                          : GlyphEncoding::kLatin1;
}

std::optional<GlyphEncoding> forced_encoding() {
  const std::optional<std::string> value = environment::variable(kEncodingVariable);
  if (!value) return std::nullopt;
  const std::string name = plain_name(*value);
  if (name == "utf8") return GlyphEncoding::kUtf8;
  // Gives the forced form, not kRawCp437, so that append_glyph also sends the C1 bytes it would
  // otherwise replace.
  if (name == "cp437") return GlyphEncoding::kForcedCp437;
  if (name == "latin1" || name == "iso88591") return GlyphEncoding::kLatin1;
  // An unknown name counts the same as an unset variable.
  return std::nullopt;
}

char32_t cp437_to_unicode(std::uint8_t code) { return kGlyphs[code]; }

// A plain scan of the upper half of kGlyphs: U+00E9 gives 130, while U+263A gives -1 although it
// is the glyph of code 1. The key decoder relies on this, so that a typed symbol cannot become a
// control key.
int unicode_to_cp437_high(char32_t point) {
  if (point < 0x80) return -1;
  // Stops before 255, whose entry is a blank and not a glyph of its own.
  for (int code = 128; code < 255; ++code) {
    if (kGlyphs[code] == point) return code;
  }
  return -1;
}

void append_utf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    // U+2591 splits into 2, 0x16 and 0x11, which gives the bytes E2 96 91.
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

void append_glyph(std::string& out, std::uint8_t code, GlyphEncoding encoding) {
  if (encoding == GlyphEncoding::kUtf8) {
    // Needs no test for controls, because no entry of kGlyphs is a control character.
    append_utf8(out, kGlyphs[code]);
  } else if (encoding == GlyphEncoding::kLatin1) {
    append_latin1_glyphs(out, std::span(&code, 1), LineSet{});
  } else if (code == 0 || code == 255) {
    // Has to come before the control test, which would turn 0 into kRawSubstitute; 255 would
    // otherwise go out as the byte 0xFF.
    out += ' ';
  } else if (acts_as_control(code) ||
             (encoding == GlyphEncoding::kRawCp437 && opens_c1_sequence(code))) {
    // Forcing lifts only the C1 rule: codes 1-31 and 127 are replaced under kForcedCp437 too.
    out += kRawSubstitute;
  } else {
    out += static_cast<char>(code);
  }
}

}  // namespace qfn
