// The host operating system's file calls, behind one narrow interface so that
// tests can count calls, make them fail on demand or keep the files in
// memory. Every call returns what the POSIX call returns on success and
// -errno on failure; an interrupted call (EINTR) is retried, never reported,
// unless the break ending was asked for (platform/exit_signals.h): from
// then on every call gives -EINTR.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qfn {

enum class FileKind { regular, directory, symlink, fifo, socket, device, other };

// What the record files need to know of an entry.
struct FileStatus {
  FileKind kind = FileKind::other;
  mode_t permissions = 0;  // the 07777 bits
  uid_t owner = 0;
  gid_t group = 0;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  nlink_t links = 0;  // hard links: names the file has
  time_t modified = 0;  // last change of the data, seconds since the epoch
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  // As open, but no symlink anywhere on `path` is followed: -ELOOP when
  // one is met. (A kernel without openat2 guards the last part only.)
  virtual int open_without_links(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t count) = 0;
  // One write call: a count below `count` is the host's answer, not retried.
  virtual ssize_t write(int fd, const void* buffer, std::size_t count) = 0;
  virtual off_t seek(int fd, off_t offset, int whence) = 0;
  virtual int truncate(int fd, off_t length) = 0;  // cut an open file to `length` bytes
  virtual int close(int fd) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  // As rename, but -EEXIST when `to` exists (a dangling symlink included),
  // also where the file system has no such rename of its own.
  virtual int rename_no_replace(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  virtual int remove_directory(const char* path) = 0;  // an empty one: rmdir(2)
  virtual int fsync(int fd) = 0;
  virtual int fchmod(int fd, mode_t permissions) = 0;
  virtual int fchown(int fd, uid_t owner, gid_t group) = 0;

  // stat follows a symlink, lstat describes the link itself.
  virtual int stat(const char* path, FileStatus& status) = 0;
  virtual int lstat(const char* path, FileStatus& status) = 0;
  virtual int fstat(int fd, FileStatus& status) = 0;
  // access(2): `how` is R_OK, W_OK, X_OK or F_OK.
  virtual int access(const char* path, int how) = 0;
  // The names in directory `path`, "." and ".." left out, in the host's order.
  virtual int list_directory(const char* path, std::vector<std::string>& names) = 0;
  // The process's working directory, as the host reports it.
  virtual int working_directory(std::string& path) = 0;
  // What the symlink `path` points to, unresolved.
  virtual int read_link(const char* path, std::string& target) = 0;

  // Creates a new file (permission bits `mode` less the umask, write only)
  // at `path` with its trailing "XXXXXX" replaced by a fresh random part,
  // exclusively: an existing entry of that name, a symlink included, is
  // never opened but another name tried. Returns the descriptor; `path`
  // then names the file.
  virtual int create_unique(std::string& path, mode_t mode) = 0;
  // Gives the unnamed file `fd` (opened with O_TMPFILE) the name `path`
  // with its trailing "XXXXXX" replaced by a fresh random part, as
  // create_unique chooses it: an existing entry is never replaced.
  virtual int link_unique(int fd, std::string& path) = 0;
  // Sets the extended attributes of `from` (an ACL among them, which the
  // host keeps as one) on open file `to_fd`, each as far as the host lets
  // this user set it. -errno when those of `from` cannot be read.
  virtual int copy_attributes(const char* from, int to_fd) = 0;
  // An exclusive advisory lock (flock) on open file `fd`, waiting at most
  // `wait_ms` milliseconds for another holder to let go: -EWOULDBLOCK when
  // it does not. Released when the descriptor is closed.
  virtual int lock(int fd, int wait_ms) = 0;
  // The user the program acts as (the effective user id).
  virtual uid_t user_id() = 0;
  // Whether `fd` lies on a disk of this machine (ext4, xfs, tmpfs, ...),
  // where lock() holds against every process that opens the file; false
  // for FUSE, network and unknown file systems, which other machines may
  // reach with locks of their own.
  virtual bool is_local_file_system(int) { return true; }
};

// The real calls. Lives for the whole process.
HostFiles& posix_files();

// "<host name>.<process id>": what tells this process's files apart from
// those of every other process writing the same directory, on this
// machine or on another one mounting it.
std::string writer_mark();

}  // namespace qfn
