// The display stage: shows a colour screen file (.VLS) on the console and
// ends the program. A first item whose value is above 0 clears the screen;
// every further item is two colour digits and the text printed in that
// colour on a line of its own.
#pragma once

#include "program/program.h"
#include "reader/reader_state.h"
#include "values/text.h"

namespace qfn {

// The colour an item asks for: the numeric value of its first two characters
// (of all of it when shorter), rounded to a whole number, a half to the even
// neighbour. Not range-checked here. Raises 13 for a type mark that does not
// fit the number.
int colour_number(const Text& item);

// Marks the display stage in `state`, opens `name` (used as given) on the
// reader's channel, shows it and ends the program through end_program. Every
// failure is a RunError left to the reader's error trap; the lines already
// printed stay on the screen.
[[noreturn]] void display_colour_file(Runtime& rt, ReaderState& state, const Text& name);

}  // namespace qfn
