// What a terminal sends back to the programs, and the one cursor move only
// the tests send, spelt as terminal/terminal_codes.h spells the rest.
#pragma once

#include <string>

namespace qfn::testing {

// What a terminal answers to the position query: "CSI row ; column R".
std::string position_report(int row, int column);
// CSI n B, n left out when 1: the renderer goes down by other ways.
std::string cursor_down(int rows);

}  // namespace qfn::testing
