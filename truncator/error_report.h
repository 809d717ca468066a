// The truncator's error trap handler: a red block naming the error in the
// truncator's own words, a closing block in light grey, then the end of the
// program with exit status 1. Installed by the truncation run once the
// command line has been examined; an error raised inside it is not trapped
// again and ends in the default error report.
#pragma once

#include <vector>

#include "platform/clock.h"
#include "program/program.h"
#include "values/text.h"

namespace qfn {

// The report's message lines for `code`; empty for a code the report does
// not know (its lines then come from the unknown-code block).
std::vector<Text> report_message(int code);

// The operator's log line for the report (program/error_log.h): the code and
// the report's own text for it, so that the log holds what the screen showed
// (the number the text begins with is the code's place), then the file and
// note the error names, and the time `at`:
// "error 62: Input past end of file (Corrupt/incomplete file) (yearly.asc) at 2027-01-04 04:15:01".
Text report_log_line(int code, const Text& file, const std::string& note, const LocalTime& at);

[[noreturn]] void error_report(Runtime& rt);

}  // namespace qfn
