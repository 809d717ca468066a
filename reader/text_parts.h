// The two text operations only the colour screen display needs: the length of
// a text and a part from its middle.
#pragma once

#include "values/text.h"

namespace qfn {

// Number of bytes of `text`; 0 for the empty text.
int text_length(const Text& text);

// Up to `count` bytes of `text` from position `start` (1 = first byte);
// empty when `start` lies past the end or `count` is 0. Raises 5 for
// count < 0 or start < 1. The part is cut out of `text` itself, so that a
// text moved in is not copied.
Text middle_part(Text text, int start, int count);

}  // namespace qfn
