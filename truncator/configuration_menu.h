// The full-screen configuration menu, opened by "/CONFIG" or "/C". It edits
// `settings` in memory, saves them to rnkshr.cfg on request and always ends
// the program itself. It runs before any error trap is installed, so a
// RunError inside it ends in the default error report.
#pragma once

#include "program/program.h"
#include "truncator/settings.h"

namespace qfn {

[[noreturn]] void configuration_menu(Runtime& rt, Settings& settings);

}  // namespace qfn
