#include "platform/terminfo.h"

#include <curses.h>
#include <term.h>

namespace qfn::terminfo {

bool load(const char* name) {
  int status = 0;
  // fd -1: the entry alone, nothing asked of the terminal itself.
  if (setupterm(const_cast<char*>(name), -1, &status) != OK || status != 1) return false;
  return true;
}

void unload() {
  if (cur_term != nullptr) del_curterm(cur_term);
}

std::string string_capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::optional<int> number_capability(const char* name) {
  const int value = tigetnum(const_cast<char*>(name));
  if (value < 0) return std::nullopt;
  return value;
}

bool flag_capability(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

std::string format(const std::string& capability, long first, long second) {
  const char* formatted = tparm(const_cast<char*>(capability.c_str()), first, second, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
  return formatted ? formatted : "";
}

}  // namespace qfn::terminfo
