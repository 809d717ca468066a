// How the few libtinfo calls are declared and wrapped, without ncurses' headers.
#include "platform/terminfo.h"

#include <dlfcn.h>

namespace qfn::terminfo {
namespace {

// The X/Open terminfo calls of libtinfo, which every Debian system has (the
// shell links it). The library is loaded when an entry is first asked for,
// not at every start: a run with no terminal to describe (a truncation
// whose output goes to a file, the interpreter's rename) never maps it.
struct term;
struct Library {
  int (*setupterm)(const char* name, int fd, int* status) = nullptr;
  term* (*set_curterm)(term* terminal) = nullptr;
  int (*del_curterm)(term* terminal) = nullptr;
  char* (*tigetstr)(const char* name) = nullptr;
  int (*tigetnum)(const char* name) = nullptr;
  int (*tigetflag)(const char* name) = nullptr;
  char* (*tiparm)(const char* capability, ...) = nullptr;
  bool loaded = false;
};

template <typename Function>
bool find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

// The library's calls, or none when it cannot be loaded: then no entry is
// found, and the terminal is described by the conservative set that a TERM
// terminfo does not know gets.
const Library* library() {
  static const Library calls = [] {
    Library found;
    void* handle = ::dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return found;
    found.loaded =
        find(handle, "setupterm", found.setupterm) &&
        find(handle, "set_curterm", found.set_curterm) &&
        find(handle, "del_curterm", found.del_curterm) &&
        find(handle, "tigetstr", found.tigetstr) && find(handle, "tigetnum", found.tigetnum) &&
        find(handle, "tigetflag", found.tigetflag) && find(handle, "tiparm", found.tiparm);
    return found;
  }();
  return calls.loaded ? &calls : nullptr;
}

}  // namespace

bool load(const char* name) {
  const Library* calls = library();
  int status = 0;
  // fd -1: the entry alone, nothing asked of the terminal itself. 0 is OK.
  return calls && calls->setupterm(name, -1, &status) == 0 && status == 1;
}

void unload() {
  const Library* calls = library();
  if (!calls) return;
  if (term* loaded = calls->set_curterm(nullptr)) calls->del_curterm(loaded);
}

std::string string_capability(const char* name) {
  const Library* calls = library();
  const char* value = calls ? calls->tigetstr(name) : nullptr;
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::optional<int> number_capability(const char* name) {
  const Library* calls = library();
  const int value = calls ? calls->tigetnum(name) : -1;
  if (value < 0) return std::nullopt;
  return value;
}

bool flag_capability(const char* name) {
  const Library* calls = library();
  return calls && calls->tigetflag(name) > 0;
}

std::string format(const std::string& capability, long first, long second) {
  const Library* calls = library();
  const char* formatted = calls ? calls->tiparm(capability.c_str(), first, second) : nullptr;
  return formatted ? formatted : "";
}

}  // namespace qfn::terminfo
