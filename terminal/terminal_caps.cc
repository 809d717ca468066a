// How a terminal's capabilities are read from its terminfo entry, or the conservative set.
#include "terminal/terminal_caps.h"

#include <algorithm>
#include <string_view>

#include "platform/environment.h"
#include "platform/terminfo.h"
#include "terminal/terminal_codes.h"

namespace qfn {
namespace {

// Padding ("$<5>", "$<2*/>") is for real serial lines at low speeds, which
// these programs pace by themselves; it is never sent.
std::string without_padding(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      const std::size_t end = text.find('>', i);
      // A "$<" that is never closed stays as ordinary text. Otherwise i lands on the '>' and the
      // loop's own step passes it: "a$<5>b" gives "ab".
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string string_cap(const char* name) {
  return without_padding(terminfo::string_capability(name));
}

bool flag_cap(const char* name) { return terminfo::flag_capability(name); }

ColourDepth depth_of(int colours) {
  return colours >= 16  ? ColourDepth::kSixteen
         : colours >= 8 ? ColourDepth::kEight
                        : ColourDepth::kNone;
}

// One SGR without anything around it.
bool plain_sgr(const std::string& sequence) { return sgr_fields(sequence).has_value(); }

}  // namespace

std::optional<std::vector<int>> sgr_fields(const std::string& sequence) {
  std::string_view rest = sequence;
  // The renderer leaves the terminal in its ASCII set after every run of
  // line-drawing glyphs, so a charset reset around an attribute reset
  // (vt220's "CSI m ESC ( B", xterm's "ESC ( B CSI m", the SI of screen's)
  // changes nothing and goes when SGRs are joined.
  if (rest.starts_with(codes::kCharsetAscii)) rest.remove_prefix(codes::kCharsetAscii.size());
  if (rest.ends_with(codes::kCharsetAscii)) rest.remove_suffix(codes::kCharsetAscii.size());
  if (rest.ends_with(codes::kShiftIn)) rest.remove_suffix(1);
  if (!rest.starts_with(codes::kCsi) || !rest.ends_with('m') ||
      rest.size() < codes::kCsi.size() + 1)
    return std::nullopt;
  rest = rest.substr(codes::kCsi.size(), rest.size() - codes::kCsi.size() - 1);
  std::vector<int> fields(1, 0);
  for (char c : rest) {
    if (c == ';') {
      fields.push_back(0);
    } else if (c >= '0' && c <= '9' && fields.back() < 1000) {
      fields.back() = fields.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return fields;
}

std::string TerminalCaps::format(Param cap, int a, int b) const {
  const std::string* source[] = {&cup, &cuu, &cud, &cuf, &cub,   &hpa,
                                 &vpa, &csr, &ech, &rep, &setaf, &setab};
  const std::string& text = *source[cap];
  if (text.empty()) return {};
  // Rows, columns and counts are far below 2^20.
  const std::int64_t key = (std::int64_t{cap} << 42) + (std::int64_t{a} << 21) + b;
  if (const auto kept = cache_.find(key)) return std::string(*kept);
  return std::string(cache_.keep(key, without_padding(terminfo::format(text, a, b))));
}

// terminfo counts rows and columns from 0.
std::string TerminalCaps::move_to(int row, int column) const {
  return format(kCup, row - 1, column - 1);
}
std::string TerminalCaps::up(int rows) const { return format(kCuu, rows); }
std::string TerminalCaps::down(int rows) const { return format(kCud, rows); }
std::string TerminalCaps::right(int columns) const { return format(kCuf, columns); }
std::string TerminalCaps::left(int columns) const { return format(kCub, columns); }
std::string TerminalCaps::to_column(int column) const { return format(kHpa, column - 1); }
std::string TerminalCaps::to_row(int row) const { return format(kVpa, row - 1); }
std::string TerminalCaps::scroll_region(int top, int bottom) const {
  return format(kCsr, top - 1, bottom - 1);
}
std::string TerminalCaps::erase_characters(int count) const { return format(kEch, count); }
std::string TerminalCaps::foreground(int colour) const { return format(kSetaf, colour); }
std::string TerminalCaps::background(int colour) const { return format(kSetab, colour); }

// Puts the colour in by hand where the five characters "%p1%s" stand, keeping the text on both
// sides. Without Cs the field is empty, the search fails and the result is empty.
std::string TerminalCaps::cursor_colour(const std::string& colour) const {
  const std::size_t at = cursor_colour_set.find("%p1%s");
  if (at == std::string::npos) return {};
  return cursor_colour_set.substr(0, at) + colour + cursor_colour_set.substr(at + 5);
}

std::string TerminalCaps::repeat_last(int count) const {
  // rep takes the glyph as its first parameter ("%p1%c\E[%p2%{1}%-%db" in
  // xterm's entry). The glyph is ours to send (in UTF-8 it is several
  // bytes), so rep is used only where it is the glyph then a sequence.
  const std::string with_x = format(kRep, 'x', count + 1);
  // rep's count includes the first glyph, hence count + 1. For xterm, repeat_last(29) formats 30,
  // the entry subtracts one, and "x\x1b[29b" loses its x. A second x would mean that the glyph
  // cannot be split off the front.
  if (with_x.size() < 2 || with_x[0] != 'x' || with_x.find('x', 1) != std::string::npos) return {};
  return with_x.substr(1);
}

bool TerminalCaps::sgr_joins() const {
  if (!joins_) joins_ = all_sgrs_plain();
  return *joins_;
}

bool TerminalCaps::all_sgrs_plain() const {
  for (const std::string* cap :
       {&sgr_reset, &sgr_bold, &sgr_blink, &sgr_reverse, &sgr_default_colours}) {
    if (!cap->empty() && !plain_sgr(*cap)) return false;
  }
  const int count = colours == ColourDepth::kSixteen ? 16 : colours == ColourDepth::kEight ? 8 : 0;
  for (int i = 0; i < count; ++i) {
    if (!plain_sgr(foreground(i)) || (i < 8 && !plain_sgr(background(i)))) return false;
  }
  return true;
}

std::optional<TerminalCaps> terminfo_caps(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  if (!terminfo::load(term)) return std::nullopt;
  TerminalCaps caps;
  caps.entry = term;
  caps.colours = depth_of(terminfo::number_capability("colors").value_or(0));
  caps.erase_in_pen_colour = flag_cap("bce");
  caps.last_column_holds = flag_cap("xenl");
  caps.carriage_return = string_cap("cr");
  caps.line_feed = string_cap("cud1");
  caps.scroll_forward = string_cap("ind");
  // Where the index is a bare LF (ansi's and putty's, whose cud1 is a CSI
  // or ESC D), a LF goes down a row too: it scrolls only from the bottom
  // margin, which the renderer never sends it from.
  if (caps.scroll_forward == "\n") caps.line_feed = caps.scroll_forward;
  caps.backspace = string_cap("cub1");
  caps.up_one = string_cap("cuu1");
  caps.right_one = string_cap("cuf1");
  caps.home = string_cap("home");
  caps.clear = string_cap("clear");
  caps.erase_to_line_end = string_cap("el");
  caps.cursor_hidden = string_cap("civis");
  caps.cursor_shown = string_cap("cnorm");
  caps.autowrap_off = string_cap("rmam");
  caps.autowrap_on = string_cap("smam");
  caps.position_query = string_cap("u7");
  caps.save_cursor = string_cap("sc");
  caps.restore_cursor = string_cap("rc");
  caps.alternate_screen_on = string_cap("smcup");
  caps.alternate_screen_off = string_cap("rmcup");
  caps.bell = string_cap("bel");
  caps.sgr_reset = string_cap("sgr0");
  caps.sgr_bold = string_cap("bold");
  caps.sgr_blink = string_cap("blink");
  caps.sgr_reverse = string_cap("rev");
  caps.sgr_default_colours = string_cap("op");
  caps.cup = string_cap("cup");
  caps.cuu = string_cap("cuu");
  caps.cud = string_cap("cud");
  caps.cuf = string_cap("cuf");
  caps.cub = string_cap("cub");
  caps.hpa = string_cap("hpa");
  caps.vpa = string_cap("vpa");
  caps.csr = string_cap("csr");
  caps.ech = string_cap("ech");
  caps.rep = string_cap("rep");
  caps.setaf = string_cap("setaf");
  caps.setab = string_cap("setab");
  caps.line_set.pairs = terminfo::string_capability("acsc");
  caps.shows_cp437 = draws_lines_in_cp437(caps.line_set.pairs);
  // Used only in the one form xterm-compatible entries give it: the colour
  // is a text parameter, which the library's formatting cannot take.
  const std::string cs = string_cap("Cs"), cr = string_cap("Cr");
  const std::size_t param = cs.find('%');
  if (param != std::string::npos && cs.compare(param, 5, "%p1%s") == 0 &&
      cs.find('%', param + 5) == std::string::npos && !cr.empty() &&
      cr.find('%') == std::string::npos) {
    caps.cursor_colour_set = cs;
    caps.cursor_colour_reset = cr;
  }
  caps.line_set.on = string_cap("smacs");
  caps.line_set.off = string_cap("rmacs");
  // Where the set is shifted in (SO), enacs makes it the line-drawing one.
  if (!caps.line_set.on.empty()) caps.line_set.on.insert(0, string_cap("enacs"));
  if (!caps.line_set.usable()) caps.line_set = {};
  if (caps.colours != ColourDepth::kNone && (caps.setaf.empty() || caps.setab.empty())) {
    caps.colours = ColourDepth::kNone;  // colours the entry cannot select
  }
  // A half-made entry (no way back from a mode) gets neither half.
  if (caps.cursor_hidden.empty() || caps.cursor_shown.empty())
    caps.cursor_hidden = caps.cursor_shown = {};
  if (caps.autowrap_off.empty() || caps.autowrap_on.empty())
    caps.autowrap_off = caps.autowrap_on = {};
  if (caps.save_cursor.empty() || caps.restore_cursor.empty())
    caps.save_cursor = caps.restore_cursor = {};
  if (caps.alternate_screen_on.empty() || caps.alternate_screen_off.empty()) {
    caps.alternate_screen_on = caps.alternate_screen_off = {};
  }
  // The renderer puts the line-drawing set off after every run of its
  // glyphs, so a reset's own way of putting it off (ansi's "0;10", where
  // rmacs is SGR 10) changes nothing.
  const std::optional<std::vector<int>> reset_fields = sgr_fields(caps.sgr_reset);
  const std::optional<std::vector<int>> off_fields = sgr_fields(string_cap("rmacs"));
  if (reset_fields && off_fields && reset_fields->size() > off_fields->size()) {
    std::vector<int> kept;
    for (const int field : *reset_fields) {
      if (std::find(off_fields->begin(), off_fields->end(), field) == off_fields->end())
        kept.push_back(field);
    }
    if (!kept.empty()) caps.sgr_reset = codes::sgr(kept.data(), kept.size());
  }
  if (caps.sgr_reset.empty()) {
    caps.colours = ColourDepth::kNone;
    caps.sgr_bold = caps.sgr_blink = caps.sgr_reverse = caps.sgr_default_colours = {};
  }
  terminfo::unload();
  return caps;
}

// The sequences of terminal/terminal_codes.h; the parameterised ones in
// terminfo's notation, formatted like an entry's.
TerminalCaps conservative_caps() {
  TerminalCaps caps;
  caps.colours = ColourDepth::kEight;
  caps.erase_in_pen_colour = true;
  caps.last_column_holds = false;
  caps.carriage_return = codes::kCarriageReturn;
  caps.line_feed = codes::kLineFeed;
  caps.scroll_forward = codes::kLineFeed;
  caps.backspace = codes::kBackspace;
  caps.up_one = codes::cursor_up(1);
  caps.right_one = codes::cursor_right(1);
  caps.home = codes::cursor_to(1, 1);
  // The cursor is homed as well because the screen erase alone leaves it in place, and the
  // renderer counts on row 1, column 1 after clear.
  caps.clear = codes::cursor_to(1, 1) + std::string(codes::kEraseScreen);
  caps.erase_to_line_end = codes::kEraseToLineEnd;
  caps.cursor_hidden = codes::kCursorHidden;
  caps.cursor_shown = codes::kCursorShown;
  caps.autowrap_off = codes::kAutowrapOff;
  caps.autowrap_on = codes::kAutowrapOn;
  caps.position_query = codes::kPositionQuery;
  caps.save_cursor = codes::kSaveCursor;
  caps.restore_cursor = codes::kRestoreCursor;
  caps.bell = codes::kBell;
  caps.sgr_reset = codes::kResetAttributes;
  caps.sgr_bold = codes::sgr({codes::kSgrBold});
  caps.sgr_blink = codes::sgr({codes::kSgrBlink});
  // %i adds one to both parameters, undoing the subtraction in move_to: (25, 80) is formatted from
  // 24 and 79 and comes out as "\x1b[25;80H".
  caps.cup = "\x1b[%i%p1%d;%p2%dH";
  caps.cuu = "\x1b[%p1%dA";
  caps.cud = "\x1b[%p1%dB";
  caps.cuf = "\x1b[%p1%dC";
  caps.cub = "\x1b[%p1%dD";
  // One digit follows the 3, so only colours 0-7 fit: 4 gives 34, but 8 would give 38, which is no
  // plain colour.
  caps.setaf = "\x1b[3%p1%dm";
  caps.setab = "\x1b[4%p1%dm";
  return caps;
}

TerminalCaps environment_caps() {
  // An unset TERM becomes an empty string, which terminfo_caps turns down like a missing entry.
  // The temporary string outlives the call, and entry keeps its own copy.
  if (auto caps = terminfo_caps(environment::variable("TERM").value_or("").c_str())) return *caps;
  return conservative_caps();
}

}  // namespace qfn
