// Who a process is, as another process can check it later from this machine
// or from another one that shares a file with it: the machine's boot, the
// process namespace, the process id and the moment it started.
#pragma once

#include <sys/types.h>

#include <string>

namespace qfn {

struct ProcessIdentity {
  std::string host;       // the machine's name, for the sysop to read
  std::string boot;       // the kernel's boot id: new at every boot of every machine
  std::string pid_space;  // the process namespace ("pid:[4026531836]")
  long pid = 0;
  unsigned long long start = 0;  // clock ticks after boot; 0 when unknown
};

ProcessIdentity this_process();

// True only when `holder` is provably no longer running: it is of this boot
// and this process namespace, and no process of its id runs, or the one that
// does started at another moment. A process of another machine, another
// container or an unknown start is never taken for gone.
bool is_gone(const ProcessIdentity& holder);

}  // namespace qfn
