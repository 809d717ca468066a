// The command lines the truncator refuses before it opens anything: a word
// that looks like a switch but is none (-V, --dry-run, /X), and anything
// beside a switch (/C extra, --help now). A typo on the command line would
// otherwise start a night's truncation run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qfn {

// The one-line usage error for `args` (the arguments after the program's
// name), or nothing when they name a switch alone, or hold no switch at all
// (a truncation run, whatever bare words a board's event line carries).
std::optional<std::string> command_line_refusal(const std::vector<std::string>& args);

}  // namespace qfn
