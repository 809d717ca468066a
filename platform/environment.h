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

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG): the one
// its name spells out ("utf8" for C.utf8, "CP437" for en_US.CP437@euro),
// "ANSI_X3.4-1968" for C and POSIX, else as the C library names it once it
// has loaded the locale. A locale without one in its name and not
// installed here is given by its own name ("de_DE"). The process's own
// locale is left as it was.
std::string locale_character_set();

}  // namespace qfn::environment
