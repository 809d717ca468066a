// The cursor's own colour while it is shown: a terminal whose cursor takes
// its default foreground (urxvt, black on white) would hide it on the black
// the programs paint. Set through the entry's Cs and Cr where it has them,
// else through OSC 12 where the terminal answered the start-up question of
// its cursor's colour, that colour being what is put back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal_caps.h"

namespace qfn {

// Asks the terminal its cursor's colour (OSC 12); sent before the position
// query, so that a terminal that answers it has done so when the position
// comes.
inline constexpr std::string_view kCursorColourQuery = "\x1b]12;?\x07";

// Whether the start-up question asks it: an entry without Cs and Cr that
// has colours and is no PC or ANSI-BBS terminal (those and the hardware
// terminals may show an unknown OSC as text).
bool asks_cursor_colour(const TerminalCaps& caps);

// An answer to the query in some bytes: where it starts and ends, and the
// colour it names (only the characters an X colour name may hold).
struct CursorColourReply {
  std::size_t begin, end;
  std::string colour;
};
std::optional<CursorColourReply> find_cursor_colour_reply(std::string_view bytes);

// What gives the cursor its colour, and what puts the terminal's own back;
// both empty where neither the entry nor an answer tells how.
struct CursorColouring {
  std::string set, back;
};
CursorColouring cursor_colouring(const TerminalCaps& caps,
                                 const std::optional<std::string>& answered);

}  // namespace qfn
