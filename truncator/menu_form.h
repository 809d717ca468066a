// The configuration menu's form: the title, labels and item keys written
// once over the frame the reader painted, and the menu prompt, which redraws
// the value column before every question. Raises only what the console
// raises (BreakRequest when the input ends at the prompt).
#pragma once

#include "console/screen.h"
#include "truncator/settings.h"
#include "values/text.h"

namespace qfn {

// Title and labels in colour 7, then the item keys between their braces in
// colour 14, which stays current.
void draw_menu_form(Console& console);

// Blanks the prompt row, redraws every value field in colour 14 (flags as
// YES/NO, texts upper-cased for display only) and asks for an item at row
// 19, column 2 in colour 15. Returns the answer upper-cased.
Text menu_prompt(Console& console, const Settings& settings);

}  // namespace qfn
