// How the few libtinfo calls are declared and wrapped, without ncurses' headers.
#include "platform/terminfo.h"

// The X/Open terminfo calls as libtinfo exports them, declared here so that
// the programs build without ncurses' development headers: every Debian
// system has the library itself (the shell links it).
extern "C" {
struct term;
int setupterm(const char* name, int fd, int* status);
struct term* set_curterm(struct term* terminal);
int del_curterm(struct term* terminal);
char* tigetstr(const char* name);
int tigetnum(const char* name);
int tigetflag(const char* name);
char* tiparm(const char* capability, ...);
}

namespace qfn::terminfo {

bool load(const char* name) {
  int status = 0;
  // fd -1: the entry alone, nothing asked of the terminal itself. 0 is OK.
  return setupterm(name, -1, &status) == 0 && status == 1;
}

void unload() {
  if (struct term* loaded = set_curterm(nullptr)) del_curterm(loaded);
}

std::string string_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::optional<int> number_capability(const char* name) {
  const int value = tigetnum(name);
  if (value < 0) return std::nullopt;
  return value;
}

bool flag_capability(const char* name) { return tigetflag(name) > 0; }

std::string format(const std::string& capability, long first, long second) {
  const char* formatted = tiparm(capability.c_str(), first, second);
  return formatted ? formatted : "";
}

}  // namespace qfn::terminfo
