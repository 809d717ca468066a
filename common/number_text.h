// The text form of a number as written by write_number_line and shown by the
// truncator's error report: a sign position ("-" or a blank), the digits, and
// one trailing blank.
#pragma once

#include "common/text.h"

namespace qfn {

// A single-precision value: 7 significant digits, plain or exponent form.
Text number_text(float value);
// A 16-bit integer: the magnitude in decimal digits.
Text number_text(int value);

}  // namespace qfn
