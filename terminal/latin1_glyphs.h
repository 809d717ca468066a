// Code page 437 on an 8-bit terminal that shows ISO 8859-1 (an xterm under
// LANG=C, luit, the Linux console outside UTF-8 mode): a glyph Latin-1 has
// goes out as its byte; a line-drawing glyph through the terminal's
// line-drawing set (terminfo's acsc, entered with smacs and left with
// rmacs), double lines as single ones and blocks as the set's solid block or
// checker board; without the set, as the ASCII stand-ins ncurses uses
// ('-', '|', '+', '#'); '?' for the rest. Never a control or C1 byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qfn {

// The line-drawing set of a terminfo entry.
struct LineSet {
  std::string on;     // enacs (where the entry needs it) and smacs
  std::string off;    // rmacs
  std::string pairs;  // acsc: a VT100 line-drawing character, then what the terminal is sent for it
  bool usable() const { return !on.empty() && !off.empty() && !pairs.empty(); }
  bool operator==(const LineSet&) const = default;
};

// Appends what shows `codes` one after the other; the set is entered once
// for each run of line-drawing glyphs and always left at the end.
void append_latin1_glyphs(std::string& out, std::span<const std::uint8_t> codes,
                          const LineSet& lines);

// Whether an entry's acsc draws its lines with code page 437's bytes: the
// terminal (a PC console, an ANSI-BBS client) shows code page 437.
bool draws_lines_in_cp437(const std::string& acsc);

}  // namespace qfn
