// Every escape sequence the programs send to a terminal or read from one,
// named once. The renderer, the terminal, the key decoder and the tests all
// compose their bytes from these names, so a sequence is spelt in one place
// only. Forms are those of ECMA-48 / VT100 that xterm, the Linux console,
// tmux and ANSI-BBS clients share.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qfn::codes {

inline constexpr char kEscape = '\x1b';
inline constexpr std::string_view kCsi = "\x1b[";  // control sequence introducer
inline constexpr std::string_view kSs3 = "\x1bO";  // single shift 3 (keypad and old cursor keys)
// G0 as ASCII: some terminfo entries' attribute reset starts with it.
inline constexpr std::string_view kCharsetAscii = "\x1b(B";
// Shift in (G0): some entries' attribute reset ends with it.
inline constexpr char kShiftIn = '\x0f';

// Plain controls that move the cursor.
inline constexpr char kCarriageReturn = '\r';  // column 1
inline constexpr char kLineFeed = '\n';        // next row (scrolls from the last)
inline constexpr char kBackspace = '\b';       // one column left
inline constexpr char kBell = '\a';

// Modes.
inline constexpr std::string_view kCursorHidden = "\x1b[?25l";
inline constexpr std::string_view kCursorShown = "\x1b[?25h";
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";
inline constexpr std::string_view kWholeScreenScrolls = "\x1b[r";  // scroll region reset

// The cursor's place (and pen) saved and put back (DECSC / DECRC).
inline constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
inline constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";

// Erases, in the current background.
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
inline constexpr std::string_view kEraseToLineEnd = "\x1b[K";

// Cursor position report: the query, and the final byte of the answer
// "CSI row ; column R".
inline constexpr std::string_view kPositionQuery = "\x1b[6n";
inline constexpr char kPositionReportFinal = 'R';

// SGR (CSI … m) fields.
inline constexpr int kSgrBold = 1;
inline constexpr int kSgrBlink = 5;
inline constexpr std::string_view kResetAttributes = "\x1b[0m";

// CSI r ; c H, with ";c" left out for column 1 and both for the home cell.
std::string cursor_to(int row, int column);
// CSI n A / C / D, n left out when 1.
std::string cursor_up(int rows);
std::string cursor_right(int columns);
std::string cursor_left(int columns);
// CSI top ; bottom r: only rows top-bottom scroll.
std::string scroll_region(int top, int bottom);
// CSI f1 ; f2 ; … m
std::string sgr(std::initializer_list<int> fields);
std::string sgr(const int* fields, std::size_t count);

}  // namespace qfn::codes
