// The terminals the tests speak to: the four terminfo entries the programs
// are checked on, and the conservative set used when TERM names nothing
// usable; a check that bytes sent to one of them hold no sequence its entry
// lacks, and one that an emulated terminal's cell shows what it should.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cp437.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_renderer.h"
#include "testing/emulated_terminal.h"

namespace qfn::testing {

// The entries every screen is checked on.
inline constexpr const char* kCheckedTerms[] = {"xterm-256color", "screen-256color", "linux",
                                                "vt100"};

// The caps of `term`; the test fails when this machine has no such entry.
TerminalCaps caps_for(const char* term);

struct NamedTarget {
  std::string name;  // for test names: letters, digits and underscores
  RenderTarget target;
};
inline void PrintTo(const NamedTarget& target, std::ostream* out) { *out << target.name; }
// Every checked entry in UTF-8 (with REP where the entry has it), xterm in
// raw code page 437 and in Latin-1, and the conservative set.
std::vector<NamedTarget> every_target();

// Empty when every control byte of `bytes` starts a sequence that `caps`
// has (SGR fields joined into one SGR count when the entry's SGRs are
// plain); otherwise what was found, with its offset.
std::string foreign_sequence(std::string_view bytes, const TerminalCaps& caps);

// Empty when `shown` looks as a UTF-8 terminal of `target` shows `want`: its
// glyph (one in its own background's colour as a blank), its background and,
// unless it is blank, its foreground and blink; where black is the
// terminal's own background, black as that; without colours, bright text
// bold and dark text on light grey reversed. Otherwise what differs.
std::string look_difference(Cell want, const ShownCell& shown, const RenderTarget& target);

}  // namespace qfn::testing
