// The process's environment: its variables and the locale they ask for.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qfn::environment {

// The value of `name`; nullopt when it is not set.
std::optional<std::string> variable(const char* name);

// Every "NAME=value" entry, in the order the process got them.
std::vector<std::string> entries();

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG) as the C
// library names it ("UTF-8", "ANSI_X3.4-1968", ...). A locale asked for but
// not installed here is given by its own name ("en_US.UTF-8"): the
// terminal still speaks it. The process's own locale is left as it was.
std::string locale_character_set();

}  // namespace qfn::environment
