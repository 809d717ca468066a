#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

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

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISLNK(mode)) return FileKind::symlink;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISSOCK(mode)) return FileKind::socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::device;
  return FileKind::other;
}

FileStatus status_of(const struct stat& info) {
  FileStatus status;
  status.kind = kind_of(info.st_mode);
  status.permissions = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  status.size = info.st_size;
  return status;
}

// A call that fills a struct stat, turned into one that fills a FileStatus.
template <typename Call>
int described(FileStatus& status, Call call) {
  struct stat info {};
  const int result = retried([&] { return call(&info); });
  if (result == 0) status = status_of(info);
  return result;
}

// Reads a path-sized answer (getcwd, readlink), doubling the buffer while
// it is too small.
template <typename Call>
int grown(std::string& out, Call call) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = call(buffer.data(), buffer.size());
    if (length >= 0 && static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      out = std::move(buffer);
      return 0;
    }
    if (length < 0 && errno != ERANGE) return -errno;
    buffer.resize(buffer.size() * 2);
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
  int rename_no_replace(const char* from, const char* to) override {
    return retried([&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
  }
  int unlink(const char* path) override {
    return retried([&] { return ::unlink(path); });
  }
  int fsync(int fd) override {
    return retried([&] { return ::fsync(fd); });
  }
  int fchmod(int fd, mode_t permissions) override {
    return retried([&] { return ::fchmod(fd, permissions); });
  }
  int fchown(int fd, uid_t owner, gid_t group) override {
    return retried([&] { return ::fchown(fd, owner, group); });
  }
  int stat(const char* path, FileStatus& status) override {
    return described(status, [&](struct stat* info) { return ::stat(path, info); });
  }
  int lstat(const char* path, FileStatus& status) override {
    return described(status, [&](struct stat* info) { return ::lstat(path, info); });
  }
  int fstat(int fd, FileStatus& status) override {
    return described(status, [&](struct stat* info) { return ::fstat(fd, info); });
  }
  int access(const char* path, int how) override {
    return retried([&] { return ::access(path, how); });
  }
  int list_directory(const char* path, std::vector<std::string>& names) override {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(path), ::closedir);
    if (!listing) return -errno;
    names.clear();
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing.get());
      if (!entry) return errno == 0 ? 0 : -errno;
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
    }
  }
  int working_directory(std::string& path) override {
    return grown(path, [](char* buffer, std::size_t size) -> ssize_t {
      return ::getcwd(buffer, size) ? static_cast<ssize_t>(std::strlen(buffer)) : -1;
    });
  }
  int read_link(const char* path, std::string& target) override {
    return grown(target, [&](char* buffer, std::size_t size) {
      const ssize_t length = ::readlink(path, buffer, size);
      // readlink cuts a long target silently: a full buffer asks for more.
      if (length >= 0 && static_cast<std::size_t>(length) == size) errno = ERANGE;
      return length >= 0 && static_cast<std::size_t>(length) == size ? -1 : length;
    });
  }
};

}  // namespace

HostFiles& posix_files() {
  static PosixFiles files;
  return files;
}

}  // namespace qfn
