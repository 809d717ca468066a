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

std::string locale_character_set() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  std::string set;
  if (std::setlocale(LC_CTYPE, "")) {
    set = nl_langinfo(CODESET);
  } else {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      if (value && *value) {
        set = value;
        break;
      }
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return set;
}

}  // namespace qfn::environment
