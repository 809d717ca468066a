// How the process's environment variables and the locale they ask for are read.
#include "platform/environment.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>

extern char** environ;

namespace qfn::environment {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> entries() {
  std::vector<std::string> out;
  for (char** entry = environ; *entry; ++entry) out.emplace_back(*entry);
  return out;
}

namespace {

// The value that decides the character type category, as the C library
// takes it: the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty; "" when none is.
std::string governing_locale_name() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "";
}

// The character set a locale name spells out itself: the part after the
// "." of language_TERRITORY.CODESET@modifier, which is the character set
// of every locale so named; the C and POSIX locales are ASCII. Empty when
// the name does not tell (a bare "de_DE" has its locale's own default).
std::string character_set_in_name(const std::string& locale) {
  if (locale.empty() || locale == "C" || locale == "POSIX") return "ANSI_X3.4-1968";
  const std::size_t dot = locale.find('.');
  if (dot == std::string::npos) return "";
  return locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
}

}  // namespace

std::string locale_character_set() {
  // Loading a locale costs a dozen file calls at every start; a name that
  // spells out its character set answers without them.
  if (std::string named = character_set_in_name(governing_locale_name()); !named.empty())
    return named;
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  std::string set;
  if (std::setlocale(LC_CTYPE, "")) {
    set = nl_langinfo(CODESET);
  } else {
    set = governing_locale_name();
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return set;
}

}  // namespace qfn::environment
