// The terminals the tests speak to: the four terminfo entries the programs
// are checked on, and the conservative set used when TERM names nothing
// usable; and a check that bytes sent to one of them hold no sequence its
// entry lacks.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cp437.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_renderer.h"

namespace qfn::testing {

// The entries every screen is checked on.
inline constexpr const char* kCheckedTerms[] = {"xterm-256color", "screen-256color", "linux", "vt100"};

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

}  // namespace qfn::testing
