// A HostFiles that passes every call on to another one (the real host by
// default). A test's fake derives from it and overrides only the calls it
// counts or breaks.
#pragma once

#include "platform/host_files.h"

namespace qfn::testing {

// Stands between a caller and another HostFiles: each override hands its arguments to target_ as
// they came and returns the result untouched. The class keeps no state beyond that reference, so
// descriptors, names and errors are the target's own. A derived fake can do its counting or fail a
// call, then use the ForwardingFiles version to reach the target. It sees only calls made through
// itself; calls the target makes on its own object do not come back here.
class ForwardingFiles : public HostFiles {
 public:
  // The target is borrowed, so it must outlive this object.
  explicit ForwardingFiles(HostFiles& target = posix_files()) : target_(target) {}

  int open(const char* path, int flags, mode_t mode) override {
    return target_.open(path, flags, mode);
  }
  int open_at(int dir, const char* name, int flags, mode_t mode) override {
    return target_.open_at(dir, name, flags, mode);
  }
  // No loop or retry here: a short count or an error reaches the caller as the target gave it, so
  // a fake's short read is not hidden.
  ssize_t read(int fd, void* buffer, std::size_t count) override {
    return target_.read(fd, buffer, count);
  }
  ssize_t write(int fd, const void* buffer, std::size_t count) override {
    return target_.write(fd, buffer, count);
  }
  off_t seek(int fd, off_t offset, int whence) override { return target_.seek(fd, offset, whence); }
  int truncate(int fd, off_t length) override { return target_.truncate(fd, length); }
  int close(int fd) override { return target_.close(fd); }
  int rename(const char* from, const char* to) override { return target_.rename(from, to); }
  // Forwarded apart from rename and rename_at, so a fake meant to catch every rename has to
  // override all three.
  int rename_no_replace(const char* from, const char* to) override {
    return target_.rename_no_replace(from, to);
  }
  int unlink(const char* path) override { return target_.unlink(path); }
  int rename_at(int dir, const char* from, const char* to) override {
    return target_.rename_at(dir, from, to);
  }
  int unlink_at(int dir, const char* name) override { return target_.unlink_at(dir, name); }
  int remove_directory_at(int dir, const char* name) override {
    return target_.remove_directory_at(dir, name);
  }
  int fsync(int fd) override { return target_.fsync(fd); }
  int fchmod(int fd, mode_t permissions) override { return target_.fchmod(fd, permissions); }
  int fchown(int fd, uid_t owner, gid_t group) override { return target_.fchown(fd, owner, group); }
  // The caller's status object goes straight through, so an override that skips the target must
  // fill it itself.
  int stat(const char* path, FileStatus& status) override { return target_.stat(path, status); }
  int lstat(const char* path, FileStatus& status) override { return target_.lstat(path, status); }
  int fstat(int fd, FileStatus& status) override { return target_.fstat(fd, status); }
  int stat_at(int dir, const char* name, FileStatus& status) override {
    return target_.stat_at(dir, name, status);
  }
  int access(const char* path, int how) override { return target_.access(path, how); }
  int access_at(int dir, const char* name, int how) override {
    return target_.access_at(dir, name, how);
  }
  int list_directory(const char* path, std::vector<std::string>& names) override {
    return target_.list_directory(path, names);
  }
  int working_directory(std::string& path) override { return target_.working_directory(path); }
  int read_link(const char* path, std::string& target) override {
    return target_.read_link(path, target);
  }
  int read_link_at(int dir, const char* name, std::string& target) override {
    return target_.read_link_at(dir, name, target);
  }
  // The name is passed by reference, so a change the target makes to it is seen by the caller.
  int create_unique(int dir, std::string& name, mode_t mode) override {
    return target_.create_unique(dir, name, mode);
  }
  int link_unique(int fd, int dir, std::string& name) override {
    return target_.link_unique(fd, dir, name);
  }
  int copy_attributes(int dir, const char* from, int to_fd) override {
    return target_.copy_attributes(dir, from, to_fd);
  }
  int acl_writers(int dir, const char* name, std::vector<uid_t>& users,
                  std::vector<gid_t>& groups) override {
    return target_.acl_writers(dir, name, users, groups);
  }
  // Any waiting is done by the target; an override that returns at once can imitate a timeout
  // without delay.
  int lock(int fd, int wait_ms) override { return target_.lock(fd, wait_ms); }
  uid_t user_id() override { return target_.user_id(); }
  bool is_local_file_system(int fd) override { return target_.is_local_file_system(fd); }

 private:
  // A reference cannot be reseated, so the target is fixed for the object's lifetime.
  HostFiles& target_;
};

}  // namespace qfn::testing
