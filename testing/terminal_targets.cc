// How the checked terminals are made and the bytes sent to them checked.
#include "testing/terminal_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "console/cursor_colour.h"

namespace qfn::testing {
namespace {

// Every sequence `caps` can send, parameters put in over the ranges the
// programs use (an 80 x 25 screen in windows of up to 100 rows).
struct Allowed {
  // Parameters are already filled in, so foreign_sequence can look sequences up as whole strings.
  std::set<std::string> sequences;
  // Size of the longest member of `sequences`; it bounds how far foreign_sequence looks ahead from
  // a control byte.
  std::size_t longest = 0;
  // The single SGR fields found in `sequences`, filled only when sgr_joins is set.
  std::set<int> sgr_fields;
  bool sgr_joins = false;
};

// Collects the fixed strings first, then the parametrised ones over their ranges, and last derives
// the longest size and the SGR fields from the finished set.
Allowed allowed_for(const TerminalCaps& caps) {
  Allowed allowed;
  auto add = [&](const std::string& sequence) {
    if (!sequence.empty()) allowed.sequences.insert(sequence);
  };
  for (const std::string* cap : {&caps.carriage_return,
                                 &caps.line_feed,
                                 &caps.backspace,
                                 &caps.up_one,
                                 &caps.right_one,
                                 &caps.home,
                                 &caps.clear,
                                 &caps.scroll_forward,
                                 &caps.erase_to_line_end,
                                 &caps.cursor_hidden,
                                 &caps.cursor_shown,
                                 &caps.autowrap_off,
                                 &caps.autowrap_on,
                                 &caps.position_query,
                                 &caps.save_cursor,
                                 &caps.restore_cursor,
                                 &caps.alternate_screen_on,
                                 &caps.alternate_screen_off,
                                 &caps.bell,
                                 &caps.sgr_reset,
                                 &caps.sgr_bold,
                                 &caps.sgr_blink,
                                 &caps.sgr_reverse,
                                 &caps.sgr_default_colours,
                                 &caps.line_set.on,
                                 &caps.line_set.off,
                                 &caps.cursor_colour_reset}) {
    add(*cap);
  }
  add(caps.cursor_colour(kCursorColour));
  // The question of the cursor's colour, where the entry cannot set it.
  if (asks_cursor_colour(caps)) add(std::string(kCursorColourQuery));
  // Cursor addresses count from 1, and each of the screen's cells gets its own entry, since the
  // lookup knows no parameters.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) add(caps.move_to(r, c));
    add(caps.to_row(r));
  }
  for (int n = 1; n <= kScreenColumns; ++n) {
    add(caps.up(n));
    add(caps.down(n));
    add(caps.right(n));
    add(caps.left(n));
    add(caps.to_column(n));
    add(caps.erase_characters(n));
    add(caps.repeat_last(n));
  }
  // Only regions that start at row 1 are entered; the bottom row may lie below the 25-row screen
  // because the window can be taller.
  for (int rows = 1; rows <= 100; ++rows) add(caps.scroll_region(1, rows));
  for (int i = 0; i < 16; ++i) add(caps.foreground(i));
  for (int i = 0; i < 8; ++i) add(caps.background(i));
  // This has to come after the last add(), or a longer sequence entered later would never be tried
  // in full.
  for (const std::string& sequence : allowed.sequences)
    allowed.longest = std::max(allowed.longest, sequence.size());
  allowed.sgr_joins = caps.sgr_joins();
  if (allowed.sgr_joins) {
    // Sequences for which sgr_fields returns no value add nothing here.
    for (const std::string& sequence : allowed.sequences) {
      if (auto fields = sgr_fields(sequence))
        allowed.sgr_fields.insert(fields->begin(), fields->end());
    }
  }
  return allowed;
}

// Bytes from 128 up are not controls, so the bytes of UTF-8 and code page 437 glyphs pass. Callers
// cast to unsigned char first, because a negative char would compare as less than 32.
bool is_control(unsigned char b) { return b < 32 || b == 127; }

}  // namespace

// A missing entry is recorded as a test failure without stopping the test; the conservative set
// then gives the caller something to go on with.
TerminalCaps caps_for(const char* term) {
  std::optional<TerminalCaps> caps = terminfo_caps(term);
  EXPECT_TRUE(caps.has_value()) << "no terminfo entry for " << term
                                << " (Debian package ncurses-base)";
  return caps.value_or(conservative_caps());
}

std::vector<NamedTarget> every_target() {
  std::vector<NamedTarget> targets;
  for (const char* term : kCheckedTerms) {
    RenderTarget target;
    target.caps = caps_for(term);
    target.repeat_works = !target.caps.rep.empty();
    std::string name = term;
    // GoogleTest allows no hyphen in a parameterised test's name, so "xterm-256color" becomes
    // "xterm_256color".
    std::replace(name.begin(), name.end(), '-', '_');
    targets.push_back({name, target});
  }
  RenderTarget raw;
  raw.caps = caps_for("xterm-256color");
  raw.encoding = GlyphEncoding::kRawCp437;
  raw.repeat_works = true;
  targets.push_back({"xterm_256color_cp437", raw});
  // Copied from `raw`, so it shares the xterm caps and the working repeat; only the encoding
  // differs.
  RenderTarget latin1 = raw;
  latin1.encoding = GlyphEncoding::kLatin1;
  targets.push_back({"xterm_256color_latin1", latin1});
  RenderTarget conservative;
  conservative.caps = conservative_caps();
  targets.push_back({"conservative", conservative});
  return targets;
}

// Walks the bytes from left to right: a printable byte is stepped over alone, while a control byte
// must begin an allowed sequence, which is then skipped whole. The first one that does not ends
// the walk with its offset.
std::string foreign_sequence(std::string_view bytes, const TerminalCaps& caps) {
  // Made once per entry: the tests check many refreshes on the same few.
  static std::map<std::string, Allowed> made;
  // The entry's name alone is the key, so caps that share a name must also share their sequences:
  // later ones are checked against the set made for the first.
  auto found = made.find(caps.entry);
  if (found == made.end()) found = made.emplace(caps.entry, allowed_for(caps)).first;
  const Allowed& allowed = found->second;
  for (std::size_t i = 0; i < bytes.size();) {
    if (!is_control(static_cast<unsigned char>(bytes[i]))) {
      ++i;
      continue;
    }
    // The longest match is taken so that the walk goes on behind the whole sequence and not in its
    // middle.
    std::size_t longest = 0;
    for (std::size_t length = 1; length <= allowed.longest && i + length <= bytes.size();
         ++length) {
      if (allowed.sequences.count(std::string(bytes.substr(i, length)))) longest = length;
    }
    // A joined SGR need not be in the set as a whole. "\x1b[1;31m" passes when 1 and 31 each occur
    // in some SGR of the entry.
    if (allowed.sgr_joins && bytes.substr(i).starts_with("\x1b[")) {
      std::size_t j = i + 2;
      while (j < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'))
        ++j;
      if (j < bytes.size() && bytes[j] == 'm') {
        const std::optional<std::vector<int>> fields =
            sgr_fields(std::string(bytes.substr(i, j + 1 - i)));
        const bool known = fields && std::all_of(fields->begin(), fields->end(), [&](int f) {
                             return allowed.sgr_fields.count(f) > 0;
                           });
        // The length includes the final 'm': with i at 0, "\x1b[1;31m" has j at 6 and is 7 bytes
        // long.
        if (known) longest = std::max(longest, j + 1 - i);
      }
    }
    if (longest == 0) {
      std::string shown;
      for (char c : bytes.substr(i, 12)) {
        shown += is_control(static_cast<unsigned char>(c))
                     ? "\\x" + std::to_string(static_cast<unsigned char>(c))
                     : std::string(1, c);
      }
      return "at " + std::to_string(i) + ": " + shown;
    }
    i += longest;
  }
  return "";
}

namespace {

// Called by look_difference once the glyph has matched, so only colours, reverse and bold are left
// to compare.
std::string monochrome_difference(Cell want, const ShownCell& shown) {
  const int fg = foreground_of(want.attr);
  const int bg = background_of(want.attr);
  if (shown.background != kDefaultColour || shown.foreground != kDefaultColour) {
    return "a colour on a monochrome terminal";
  }
  // On a blank neither reverse nor bold is compared.
  if (shown.ch == U' ') return "";
  // Light grey behind a dark foreground is shown by reversing: attribute 112, black on light grey,
  // wants reverse, while 127, white on light grey, wants bold alone.
  const bool reverse = bg == 7 && fg != 7 && fg != 15;
  if (shown.reverse != reverse) return "reverse of attribute " + std::to_string(want.attr);
  if (shown.bold != (fg >= 8)) return "bold of attribute " + std::to_string(want.attr);
  return "";
}

}  // namespace

// Compares in a fixed order, glyph, background, foreground, blink, and reports only the first
// difference. Terminals without colours branch off after the glyph.
std::string look_difference(Cell want, const ShownCell& shown, const RenderTarget& target) {
  // Text in its own background's colour is expected as a space, so the later blank test covers it
  // as well.
  const bool hidden = foreground_of(want.attr) == background_of(want.attr);
  const char32_t glyph = hidden ? U' ' : cp437_to_unicode(want.ch);
  if (shown.ch != glyph)
    return "glyph " + std::to_string(shown.ch) + " wanted " + std::to_string(glyph);
  if (target.caps.colours == ColourDepth::kNone) return monochrome_difference(want, shown);
  const int bg = background_of(want.attr);
  // Where the terminal's own background serves as black, the cell must carry the default colour
  // and not an explicit black.
  const bool own_black = target.black_is_own_background() && bg == 0;
  if (shown.background != (own_black ? kDefaultColour : ansi_index(bg))) {
    return "background of attribute " + std::to_string(want.attr);
  }
  if (glyph == U' ') return "";  // a blank shows neither foreground nor blink
  if (shown.foreground != ansi_index(foreground_of(want.attr))) {
    return "foreground of attribute " + std::to_string(want.attr);
  }
  if (shown.blink != blinks(want.attr)) return "blink of attribute " + std::to_string(want.attr);
  return "";
}

}  // namespace qfn::testing
