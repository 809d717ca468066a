// The emulated terminal seen through the benchmarks' screen model: what it shows, its pen.
//
// What the emulated terminal (testing/emulated_terminal.h) shows, and the pen
// it writes with, in the benchmarks' screen model: the terminal's default
// colours count as light grey on black. `monochrome`: a terminal without
// colours, whose bold and reverse stand for colours (see bench/update_cost.h).
#pragma once

#include "bench/screen_model.h"
#include "testing/emulated_terminal.h"

namespace qfn::bench {

using testing::EmulatedTerminal;

// Raises std::runtime_error for a cell in an RGB colour, which no painter
// sends.
Screen snapshot(const EmulatedTerminal& terminal, bool monochrome = false);
Pen pen_of(const EmulatedTerminal& terminal, bool monochrome = false);

}  // namespace qfn::bench
