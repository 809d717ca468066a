// Names for the cases of a parameterised test that has no name of its own
// in its table: the case's text, spelled so that a test name may hold it
// and reads the same in every build.
#pragma once

#include <string>
#include <string_view>

namespace qfn::testing {

// Letters and digits stay, a blank becomes "_", other characters are named
// ("Comma", "Quote", "Minus", ...) or given as "x" and two hex digits; an
// empty text is "Empty". case_name(std::to_string(-25)) is "Minus25".
std::string case_name(std::string_view text);

}  // namespace qfn::testing
