// The host's file calls behind one narrow interface that tests can count, break or replace.
//
// The host operating system's file calls, behind one narrow interface so that
// tests can count calls, make them fail on demand or keep the files in
// memory. Every call returns what the POSIX call returns on success and
// -errno on failure; an interrupted call (EINTR) is retried, never reported,
// unless the break ending was asked for (platform/exit_signals.h): from
// then on every call gives -EINTR.
#pragma once

#include <fcntl.h>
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
  nlink_t links = 0;    // hard links: names the file has
  time_t modified = 0;  // last change of the data, seconds since the epoch
};

// The `dir` of the *_at calls that stands for the working directory: the
// kernel's own reference to it, which a rename of the directory or of any
// directory above it does not change.
inline constexpr int kWorkingDirectory = AT_FDCWD;

// The *_at calls take a name relative to open directory `dir` (an
// absolute name ignores `dir`) and never follow a symlink as its last part.
class HostFiles {
 public:
  virtual ~HostFiles() = default;
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  // As open, relative to `dir`, but no symlink anywhere on `name` is
  // followed: -ELOOP when one is met. (A kernel without openat2 guards
  // the last part only; the programs give it single parts.)
  virtual int open_at(int dir, const char* name, int flags, mode_t mode) = 0;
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
  virtual int rename_at(int dir, const char* from, const char* to) = 0;
  virtual int unlink_at(int dir, const char* name) = 0;
  virtual int remove_directory_at(int dir, const char* name) = 0;  // an empty one
  virtual int fsync(int fd) = 0;
  virtual int fchmod(int fd, mode_t permissions) = 0;
  virtual int fchown(int fd, uid_t owner, gid_t group) = 0;

  // stat follows a symlink, lstat describes the link itself.
  virtual int stat(const char* path, FileStatus& status) = 0;
  virtual int lstat(const char* path, FileStatus& status) = 0;
  virtual int fstat(int fd, FileStatus& status) = 0;
  virtual int stat_at(int dir, const char* name, FileStatus& status) = 0;  // as lstat
  // access(2): `how` is R_OK, W_OK, X_OK or F_OK.
  virtual int access(const char* path, int how) = 0;
  // The same for the effective user, as opening would check it.
  virtual int access_at(int dir, const char* name, int how) = 0;
  // The names in directory `path`, "." and ".." left out, in the host's order.
  virtual int list_directory(const char* path, std::vector<std::string>& names) = 0;
  // The process's working directory, as the host reports it.
  virtual int working_directory(std::string& path) = 0;
  // What the symlink `path` points to, unresolved.
  virtual int read_link(const char* path, std::string& target) = 0;
  virtual int read_link_at(int dir, const char* name, std::string& target) = 0;

  // Creates a new file (permission bits `mode` less the umask, write only)
  // as `name` in `dir` with its trailing "XXXXXX" replaced by a fresh
  // random part, exclusively: an existing entry of that name, a symlink
  // included, is never opened but another name tried. Returns the
  // descriptor; `name` then names the file.
  virtual int create_unique(int dir, std::string& name, mode_t mode) = 0;
  // Gives the unnamed file `fd` (opened with O_TMPFILE) the name `name` in
  // `dir` with its trailing "XXXXXX" replaced by a fresh random part, as
  // create_unique chooses it: an existing entry is never replaced.
  virtual int link_unique(int fd, int dir, std::string& name) = 0;
  // Sets the extended attributes of entry `from` of `dir` (an ACL among
  // them, which the host keeps as one) on open file `to_fd`, each as far
  // as the host lets this user set it. -errno when those of `from` cannot
  // be read.
  virtual int copy_attributes(int dir, const char* from, int to_fd) = 0;
  // The named users and groups that entry `name` of `dir` (an empty name:
  // `dir` itself) lets write through a POSIX ACL, the ACL's mask applied,
  // the owning group among `groups` when its entry may write (the mode's
  // group bits are then the mask, not that group's). 1 when it has an ACL,
  // 0 when it has none (both lists empty), or -errno.
  virtual int acl_writers(int dir, const char* name, std::vector<uid_t>& users,
                          std::vector<gid_t>& groups) = 0;
  // An exclusive advisory lock (flock) on open file `fd`, waiting at most
  // `wait_ms` milliseconds for another holder to let go: -EWOULDBLOCK when
  // it does not; -ENOLCK for any other failure, which says the file
  // system keeps no locks there. Released when the descriptor is closed.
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
