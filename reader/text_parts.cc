// How a text's length and a part from its middle are taken.
#include "reader/text_parts.h"

#include "values/runerror.h"

namespace qfn {

int text_length(const Text& text) { return static_cast<int>(text.size()); }

Text middle_part(Text text, int start, int count) {
  if (count < 0) raise_error(ErrorCode::kIllegalFunctionCall);
  if (start < 1) raise_error(ErrorCode::kIllegalFunctionCall);
  const int rest = text_length(text) - (start - 1);
  if (rest <= 0) return Text();
  text.erase(0, static_cast<std::size_t>(start - 1));
  text.resize(static_cast<std::size_t>(count < rest ? count : rest));
  return text;
}

}  // namespace qfn
