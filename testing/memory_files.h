// A host whose files and directories are held in memory, for tests and fuzz
// targets that must not depend on the real disk or working directory.
// Paths are host paths ("/board/YEARLY.ANS", or "YEARLY.ANS" from `cwd`),
// as `files` and `directories` hold them absolute; a directory exists
// when it is listed in `directories` or something lies beneath it. There
// are no symlinks, devices or permission checks, no file is executable and
// locks are always granted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/host_files.h"

namespace qfn::testing {

class MemoryFiles final : public HostFiles {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> directories{"/", "/board"};
  std::string cwd = "/board";  // working_directory's answer; empty: the directory is gone
  // Caps what one read delivers, so that short reads are met.
  std::size_t read_chunk = 512;
  // How many bytes may still be added to files before writes come up short
  // and then fail with ENOSPC, as on a full disk.
  std::size_t space = SIZE_MAX;
  // Whether open with O_TMPFILE makes an unnamed file, as on a local disk;
  // false: it fails with EOPNOTSUPP, as on a FUSE mount.
  bool unnamed_files = true;
  int reads = 0;     // read calls answered
  int listings = 0;  // list_directory calls answered

  int open(const char* path, int flags, mode_t mode) override;
  // There are no symlinks to meet.
  int open_at(int dir, const char* name, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buffer, std::size_t count) override;
  ssize_t write(int fd, const void* buffer, std::size_t count) override;
  off_t seek(int fd, off_t offset, int whence) override;
  int truncate(int fd, off_t length) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int rename_no_replace(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int rename_at(int dir, const char* from, const char* to) override;
  int unlink_at(int dir, const char* name) override;
  int remove_directory(const char* path);
  int remove_directory_at(int dir, const char* name) override;
  int fsync(int fd) override;
  int fchmod(int fd, mode_t permissions) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
  int stat(const char* path, FileStatus& status) override;
  int lstat(const char* path, FileStatus& status) override;
  int fstat(int fd, FileStatus& status) override;
  int stat_at(int dir, const char* name, FileStatus& status) override;
  int access(const char* path, int how) override;
  int access_at(int dir, const char* name, int how) override {
    return access(at(dir, name).c_str(), how);
  }
  int list_directory(const char* path, std::vector<std::string>& names) override;
  int working_directory(std::string& path) override;
  int read_link(const char* path, std::string& target) override;
  int read_link_at(int dir, const char* name, std::string& target) override;
  int create_unique(int dir, std::string& name, mode_t mode) override;
  int link_unique(int fd, int dir, std::string& name) override;
  // No extended attributes: there are none to copy.
  int copy_attributes(int, const char*, int) override { return 0; }
  // No ACLs either.
  int acl_writers(int, const char*, std::vector<uid_t>& users,
                  std::vector<gid_t>& groups) override {
    users.clear();
    groups.clear();
    return 0;
  }
  int lock(int fd, int wait_ms) override;
  uid_t user_id() override { return 0; }

  int open_handles() const { return static_cast<int>(handles_.size()); }
  // `path` made absolute from `cwd`, "." and ".." parts resolved: the key
  // of `files` a host path stands for.
  std::string absolute(const std::string& path) const;

 private:
  struct Handle {
    std::string path;
    std::size_t offset = 0;
    bool writable = false;
    bool readable = false;
  };
  Handle* handle(int fd);
  // `name` in open directory `dir` (kWorkingDirectory: `cwd`).
  std::string at(int dir, const char* name) const;
  bool is_directory(const std::string& path) const;
  std::map<int, Handle> handles_;
  int next_fd_ = 100;
  int next_unique_ = 0;
};

}  // namespace qfn::testing
