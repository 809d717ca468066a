// The few calls of ncurses' low-level terminfo library (libtinfo) that the
// terminal's capabilities are read with, behind plain C++ functions.
#pragma once

#include <optional>
#include <string>

namespace qfn::terminfo {

// Loads the entry `name`; false when terminfo has none or it is broken.
// One entry at a time, until unload().
bool load(const char* name);
void unload();

// Capabilities of the loaded entry by their terminfo names: a missing
// string is empty, a missing number nullopt, a missing flag false.
std::string string_capability(const char* name);
std::optional<int> number_capability(const char* name);
bool flag_capability(const char* name);

// A parameterised capability with its parameters put in (tparm).
std::string format(const std::string& capability, long first, long second);

}  // namespace qfn::terminfo
