// Text values: byte strings of 0 to 32767 bytes in code page 437, with the
// handful of operations the programs apply to them. No operation changes its
// arguments; failures raise RunError (values/runerror.h) with the codes noted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace qfn {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32767;

// a's bytes followed by b's. Raises 5 when the result would pass 32767 bytes.
Text concat(const Text& a, const Text& b);
// a-z become A-Z; every other byte (those above 127 too) stays.
char upper_case(char byte);
Text upper_case(std::string_view text);
// Drop leading / trailing blanks (byte 32 only; tabs stay).
Text trim_left(const Text& text);
Text trim_right(const Text& text);
// Both ends, trim_right then trim_left.
Text trim_both(const Text& text);
// The first n bytes (all of them when n passes the length). Raises 5 for n < 0.
Text left_part(const Text& text, int n);
// A one-byte text. Raises 5 for codes outside 0-255.
Text char_of_code(int code);
// count copies of the low 8 bits of code. Raises 5 for count < 0.
Text repeat_char(int count, int code);

// The numeric value of a text: leading blanks, based numbers (&H, &O, &),
// decimal numbers with ignored blanks, exponents E/D and type marks % & # !.
// At most 255 bytes after the leading blanks (or the based prefix) are read.
// A based number from 0 to 65535 is a 16-bit pattern (&HFFFF is -1) unless
// an "&" mark follows it. Decimal values keep 18 significant digits and are
// rounded once to double precision. Raises 6 on overflow and 13 when a % or
// & mark's requirement is not met; never returns an infinity or a NaN.
double parse_number(const Text& text);

// A double stored as a single-precision value (nearest; a magnitude beyond
// the single-precision range gives the largest value of that sign).
float to_single(double value);
// A single-precision value used as a 16-bit count or code: rounded to the
// nearest integer, halves to the even neighbour. Raises 6 outside -32768..32767.
int to_integer(double value);

// "MM-DD-YYYY" and "HH:MM:SS" (hundredths of 50 or more round the seconds up,
// without wrapping the hours: 23:59:59.50 gives 24:00:00).
Text date_text(const LocalTime& now);
Text time_text(const LocalTime& now);
// The same, read from the clock at the moment of the call.
Text date_text();
Text time_text();

}  // namespace qfn
