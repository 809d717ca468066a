// The truncator's error trap handler: a red block naming the error in the
// truncator's own words, a closing block in light grey, then the end of the
// program with exit status 1. Installed by the truncation run once the
// command line has been examined; an error raised inside it is not trapped
// again and ends in the default error report.
#pragma once

#include <vector>

#include "program/program.h"
#include "values/text.h"

namespace qfn {

// The report's message lines for `code`; empty for a code the report does
// not know (its lines then come from the unknown-code block).
std::vector<Text> report_message(int code);

[[noreturn]] void error_report(Runtime& rt);

}  // namespace qfn
