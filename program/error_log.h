// The operator's log: every error report repeated as one plain line on standard error.
//
// The operator's log. A board's timed event or a cron job often keeps only
// standard error, with standard output thrown away, so every error report
// is repeated there as one plain line. Where standard error is the same open
// file as standard output (a terminal, one pipe for both) the report is
// already there, and nothing is repeated.
#pragma once

#include <string>

#include "platform/clock.h"
#include "terminal/cp437.h"

namespace qfn {

// Writes `line` (console bytes, each shown as `encoding` has it, so no
// control byte reaches the log) and "\n" to `fd` in one write; nothing
// when `fd` is negative.
void write_log_line(int fd, const std::string& line, GlyphEncoding encoding);

// When a log line's event happened, as logs sort it: "2027-01-04 04:15:01".
std::string log_time_text(const LocalTime& at);

}  // namespace qfn
