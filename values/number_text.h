// The text form of a number as written by write_number_line and shown by the
// truncator's error report: a sign position ("-" or a blank), the digits, and
// one trailing blank.
#pragma once

#include "values/text.h"

namespace qfn {

// A single-precision value: its exact decimal value rounded to 7 significant
// digits (a first dropped digit of 5 or more rounds away from zero), in plain
// form up to 7 digits either side of the point, else as d.ddddddE+xx. The
// value must be finite, as every value from parse_number and to_single is.
Text number_text(float value);
// A 16-bit integer: the magnitude in decimal digits.
Text number_text(int value);

}  // namespace qfn
