#include "platform/host_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace qfn {
namespace {

// Runs `call` until it is not interrupted; failures come back as -errno.
template <typename Call>
auto retried(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result >= 0) return result;
    if (errno != EINTR) return -errno;
  }
}

class PosixFiles final : public HostFiles {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    return retried([&] { return ::open(path, flags | O_CLOEXEC, mode); });
  }
  ssize_t read(int fd, void* buffer, std::size_t count) override {
    return retried([&] { return ::read(fd, buffer, count); });
  }
  ssize_t write(int fd, const void* buffer, std::size_t count) override {
    return retried([&] { return ::write(fd, buffer, count); });
  }
  off_t seek(int fd, off_t offset, int whence) override {
    return retried([&] { return ::lseek(fd, offset, whence); });
  }
  int truncate(int fd, off_t length) override {
    return retried([&] { return ::ftruncate(fd, length); });
  }
  int close(int fd) override {
    // Linux releases the descriptor even when close is interrupted, so a
    // retry could close a descriptor another part of the program just got.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return -errno;
  }
  int rename(const char* from, const char* to) override {
    return retried([&] { return ::rename(from, to); });
  }
  int unlink(const char* path) override {
    return retried([&] { return ::unlink(path); });
  }
  int fsync(int fd) override {
    return retried([&] { return ::fsync(fd); });
  }
};

}  // namespace

HostFiles& posix_files() {
  static PosixFiles files;
  return files;
}

}  // namespace qfn
