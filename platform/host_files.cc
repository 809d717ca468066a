// How the host's POSIX file calls are made, retried on EINTR and turned into -errno.
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/exit_signals.h"
#include "platform/no_replace_rename.h"

namespace qfn {
namespace {

// Runs `call` until it is not interrupted; failures come back as -errno.
// A break ending asked for (Ctrl+C typed while no key is awaited) stops it:
// -EINTR without calling, or as soon as the kernel gives the call back, so
// that a call a network mount holds up is not made again, nor the next one.
template <typename Call>
auto retried(Call call) -> decltype(call()) {
  for (;;) {
    if (break_requested()) return -EINTR;
    const auto result = call();
    if (result >= 0) return result;
    if (errno != EINTR) return -errno;
  }
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  // stat follows links, so for a path this kind comes from lstat.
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
  status.links = info.st_nlink;
  status.modified = info.st_mtim.tv_sec;
  return status;
}

// A call that fills a struct stat, turned into one that fills a FileStatus.
template <typename Call>
int described(FileStatus& status, Call call) {
  struct stat info {};
  const int result = retried([&] { return call(&info); });
  // On failure the caller's status stays as it was.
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
    // Strictly less: an answer that fills the buffer may have been cut. `out` is replaced only on
    // success.
    if (length >= 0 && static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      out = std::move(buffer);
      return 0;
    }
    if (length < 0 && errno != ERANGE) return -errno;
    buffer.resize(buffer.size() * 2);
  }
}

// Reads an answer whose size the call tells when asked with size 0
// (listxattr, getxattr), asking again when it grew meanwhile.
template <typename Call>
int sized(std::string& out, Call call) {
  for (;;) {
    const ssize_t needed = call(nullptr, 0);
    if (needed < 0) return -errno;
    out.resize(static_cast<std::size_t>(needed));
    // Nothing to fetch, and a second call with size 0 would merely ask for the size again.
    if (needed == 0) return 0;
    const ssize_t length = call(out.data(), out.size());
    if (length >= 0) {
      // The answer may have shrunk between the two calls.
      out.resize(static_cast<std::size_t>(length));
      return 0;
    }
    // ERANGE means it grew instead, so the size is asked for anew. After other errors `out` has
    // already been resized.
    if (errno != ERANGE) return -errno;
  }
}

// Its length also sets how many random characters a name gets.
constexpr std::string_view kUniqueMark = "XXXXXX";
constexpr int kUniqueTries = 100;
constexpr int kLockPollMs = 10;

// Random bytes asked of the kernel a few names' worth at a time: a run
// that writes four copies asks once, not four times. Each byte is used
// once.
struct RandomPool {
  unsigned char bytes[8 * 6];
  std::size_t used = sizeof bytes;
};

// Fills `random` from `pool`, refilled when used up; false when the kernel
// has no entropy to give yet.
bool take_random(RandomPool& pool, unsigned char* random, std::size_t count) {
  if (pool.used + count > sizeof pool.bytes) {
    if (::getrandom(pool.bytes, sizeof pool.bytes, GRND_NONBLOCK) !=
        static_cast<ssize_t>(sizeof pool.bytes)) {
      return false;
    }
    pool.used = 0;
  }
  std::memcpy(random, pool.bytes + pool.used, count);
  pool.used += count;
  return true;
}

// Replaces the trailing XXXXXX of `path` with random letters and digits.
void choose_unique_name(RandomPool& pool, std::string& path) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kUniqueMark.size()];
  if (!take_random(pool, random, sizeof random)) {
    // No entropy yet (early boot): the process id and the clock still make
    // names that no other process of this machine picks at this moment.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mix = static_cast<unsigned long long>(::getpid()) * 1000003ull ^
                             static_cast<unsigned long long>(now.tv_nsec) ^
                             static_cast<unsigned long long>(now.tv_sec) << 20;
    for (unsigned char& byte : random) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  const std::size_t at = path.size() - kUniqueMark.size();
  for (std::size_t i = 0; i < kUniqueMark.size(); ++i) {
    path[at + i] = kLetters[random[i] % (sizeof kLetters - 1)];
  }
}

// Runs `make` on fresh names from `path` until one is not taken.
template <typename Make>
int with_unique_name(RandomPool& pool, std::string& path, Make make) {
  if (path.size() < kUniqueMark.size() || !path.ends_with(kUniqueMark)) return -EINVAL;
  for (int attempt = 0; attempt < kUniqueTries; ++attempt) {
    choose_unique_name(pool, path);
    const int result = make(path.c_str());
    if (result != -EEXIST) return result;
  }
  return -EEXIST;
}

// The disk file systems of this machine, where an flock reaches every
// process that opens the file. FUSE, network and cluster file systems and
// any kind not named here may be reached from other machines as well.
bool is_local_kind(std::uint32_t type) {
  static constexpr std::uint32_t kLocal[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0x858458F6,  // ramfs
      0xF2F52010,  // f2fs
      0x2FC12FC1,  // zfs
      0xCA451A4E,  // bcachefs
      0x3153464A,  // jfs
      0x52654973,  // reiserfs
      0x3434,      // nilfs2
      0x4D44,      // vfat, msdos
      0x2011BAB0,  // exfat
      0x5346544E,  // ntfs
      0x7366746E,  // ntfs3
      0x482B,      // hfsplus
      0x794C7630,  // overlayfs
  };
  for (const std::uint32_t local : kLocal) {
    if (type == local) return true;
  }
  return false;
}

class PosixFiles final : public HostFiles {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    return retried([&] { return ::open(path, flags | O_CLOEXEC, mode); });
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    if (openat2_works_) {
      open_how how{};
      how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
      how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
      how.resolve = RESOLVE_NO_SYMLINKS;
      const int fd = retried(
          [&] { return static_cast<int>(::syscall(SYS_openat2, dir, name, &how, sizeof how)); });
      if (fd != -ENOSYS) return fd;
      openat2_works_ = false;  // asked once a run, not at every open
    }
    return retried([&] { return ::openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC, mode); });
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
    const int renamed =
        retried([&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE); });
    if (renamed != -EINVAL && renamed != -ENOSYS) return renamed;
    return rename_by_link(from, to);  // a file system without the flag
  }
  int unlink(const char* path) override {
    return retried([&] { return ::unlink(path); });
  }
  int rename_at(int dir, const char* from, const char* to) override {
    return retried([&] { return ::renameat(dir, from, dir, to); });
  }
  int unlink_at(int dir, const char* name) override {
    return retried([&] { return ::unlinkat(dir, name, 0); });
  }
  int remove_directory_at(int dir, const char* name) override {
    return retried([&] { return ::unlinkat(dir, name, AT_REMOVEDIR); });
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
  int stat_at(int dir, const char* name, FileStatus& status) override {
    return described(
        status, [&](struct stat* info) { return ::fstatat(dir, name, info, AT_SYMLINK_NOFOLLOW); });
  }
  int access(const char* path, int how) override {
    return retried([&] { return ::access(path, how); });
  }
  int access_at(int dir, const char* name, int how) override {
    return retried([&] { return ::faccessat(dir, name, how, AT_EACCESS | AT_SYMLINK_NOFOLLOW); });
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
  int read_link_at(int dir, const char* name, std::string& target) override {
    return grown(target, [&](char* buffer, std::size_t size) {
      const ssize_t length = ::readlinkat(dir, name, buffer, size);
      if (length >= 0 && static_cast<std::size_t>(length) == size) errno = ERANGE;
      return length >= 0 && static_cast<std::size_t>(length) == size ? -1 : length;
    });
  }
  int create_unique(int dir, std::string& name, mode_t mode) override {
    return with_unique_name(random_, name, [dir, mode](const char* candidate) {
      return retried([&] {
        return ::openat(dir, candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      });
    });
  }
  int link_unique(int fd, int dir, std::string& name) override {
    // Linking an unnamed file by its descriptor needs a privilege
    // (AT_EMPTY_PATH); its /proc name does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return with_unique_name(random_, name, [&](const char* candidate) {
      return retried(
          [&] { return ::linkat(AT_FDCWD, self.c_str(), dir, candidate, AT_SYMLINK_FOLLOW); });
    });
  }
  int copy_attributes(int dir, const char* name, int to_fd) override {
    // The entry by its directory's descriptor, the last part not followed.
    const std::string from_path =
        (dir == AT_FDCWD || name[0] == '/' ? std::string()
                                           : "/proc/self/fd/" + std::to_string(dir) + "/") +
        name;
    const char* from = from_path.c_str();
    std::string names;
    if (const int listed =
            sized(names,
                  [&](char* buffer, std::size_t size) { return ::llistxattr(from, buffer, size); });
        listed < 0) {
      return listed;
    }
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
      const char* attribute = names.c_str() + at;
      std::string value;
      if (sized(value, [&](char* buffer, std::size_t size) {
            return ::lgetxattr(from, attribute, buffer, size);
          }) < 0) {
        continue;
      }
      ::fsetxattr(to_fd, attribute, value.data(), value.size(), 0);
    }
    return 0;
  }
  int acl_writers(int dir, const char* name, std::vector<uid_t>& users,
                  std::vector<gid_t>& groups) override {
    users.clear();
    groups.clear();
    std::string path = "/proc/self/fd/" + std::to_string(dir);
    if (dir == AT_FDCWD || name[0] == '/') path.clear();
    if (name[0] != '\0') path += (path.empty() ? "" : "/") + std::string(name);
    std::string bytes;
    // The directory itself through its /proc link, which is followed; an
    // entry in it by name, which is not.
    const bool itself = name[0] == '\0';
    const int read = sized(bytes, [&](char* buffer, std::size_t size) {
      return itself ? ::getxattr(path.c_str(), "system.posix_acl_access", buffer, size)
                    : ::lgetxattr(path.c_str(), "system.posix_acl_access", buffer, size);
    });
    if (read == -ENODATA || read == -ENOTSUP) return 0;
    if (read < 0) return read;
    struct stat owner {};
    if (::fstatat(dir, name, &owner, name[0] == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW) < 0)
      return -errno;
    // A version word, then entries of tag, permissions and id.
    struct Entry {
      std::uint16_t tag;
      std::uint16_t permissions;
      std::uint32_t id;
    };
    constexpr std::uint16_t kUser = 0x02, kGroupObject = 0x04, kGroup = 0x08, kMask = 0x10,
                            kWrite = 0x02;
    std::vector<Entry> entries(bytes.size() < 4 ? 0 : (bytes.size() - 4) / sizeof(Entry));
    std::memcpy(entries.data(), bytes.data() + 4, entries.size() * sizeof(Entry));
    for (const Entry& entry : entries) {
      if (entry.tag == kMask && (entry.permissions & kWrite) == 0) return 1;
    }
    for (const Entry& entry : entries) {
      if ((entry.permissions & kWrite) == 0) continue;
      if (entry.tag == kUser) users.push_back(entry.id);
      if (entry.tag == kGroup) groups.push_back(entry.id);
      if (entry.tag == kGroupObject) groups.push_back(owner.st_gid);
    }
    return 1;
  }
  int lock(int fd, int wait_ms) override {
    for (int waited = 0;; waited += kLockPollMs) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
      // Any other failure (ENOLCK, or EOPNOTSUPP and EINVAL on some FUSE
      // mounts) means the file system keeps no locks here.
      if (errno != EWOULDBLOCK && errno != EINTR) return -ENOLCK;
      if (waited >= wait_ms) return -EWOULDBLOCK;
      const timespec pause{0, kLockPollMs * 1000000L};
      ::nanosleep(&pause, nullptr);
    }
  }
  uid_t user_id() override { return ::geteuid(); }
  bool is_local_file_system(int fd) override {
    struct statfs info {};
    if (retried([&] { return ::fstatfs(fd, &info); }) < 0) return true;
    return is_local_kind(static_cast<std::uint32_t>(info.f_type));
  }

 private:
  bool openat2_works_ = true;
  RandomPool random_;
};

}  // namespace

HostFiles& posix_files() {
  // Built on the first call and kept until the program ends; callers borrow it and must not delete
  // it.
  static PosixFiles files;
  return files;
}

std::string writer_mark() {
  char host[256] = "";
  if (::gethostname(host, sizeof host - 1) < 0 || host[0] == '\0') std::strcpy(host, "localhost");
  // A '/' cannot be in a name; the host's own name has none, but be sure.
  for (char* c = host; *c; ++c) {
    if (*c == '/') *c = '_';
  }
  return std::string(host) + "." + std::to_string(::getpid());
}

}  // namespace qfn
