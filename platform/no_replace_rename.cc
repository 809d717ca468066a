// How a rename that never replaces is made where the file system refuses the flag.
#include "platform/no_replace_rename.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qfn {
namespace {

template <typename Call>
int uninterrupted(Call call) {
  for (;;) {
    if (call() == 0) return 0;
    if (errno != EINTR) return -errno;
  }
}

}  // namespace

int rename_by_link(const char* from, const char* to) {
  const int linked = uninterrupted([&] { return ::link(from, to); });
  if (linked == 0) {
    const int unlinked = uninterrupted([&] { return ::unlink(from); });
    if (unlinked == 0) return 0;
    // The file keeps its old name alone, as after a refused rename.
    ::unlink(to);
    return unlinked;
  }
  if (linked == -EEXIST) return linked;
  struct stat taken {};
  if (::lstat(to, &taken) == 0) return -EEXIST;
  if (errno != ENOENT) return -errno;
  return uninterrupted([&] { return ::rename(from, to); });
}

}  // namespace qfn
