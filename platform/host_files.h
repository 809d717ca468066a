// The host operating system's file calls, behind one narrow interface so that
// tests can count calls or make them fail on demand. Every call returns what
// the POSIX call returns on success and -errno on failure; an interrupted
// call (EINTR) is retried, never reported.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace qfn {

class HostFiles {
 public:
  virtual ~HostFiles() = default;
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t count) = 0;
  // One write call: a count below `count` is the host's answer, not retried.
  virtual ssize_t write(int fd, const void* buffer, std::size_t count) = 0;
  virtual off_t seek(int fd, off_t offset, int whence) = 0;
  virtual int truncate(int fd, off_t length) = 0;  // cut an open file to `length` bytes
  virtual int close(int fd) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  virtual int fsync(int fd) = 0;
};

// The real calls. Lives for the whole process.
HostFiles& posix_files();

}  // namespace qfn
