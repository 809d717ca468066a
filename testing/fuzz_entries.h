// What the fuzz targets (fuzz/*.cc) share with the tests that replay their
// inputs (fuzz/replay.h): the way a target reports a broken property, and an
// in-memory file system for the record files.
//
// A fuzz target is a plain function over bytes. It raises FuzzViolation when
// a property the library promises does not hold; anything else that escapes
// it (or a sanitizer report) is a crash as well. The libFuzzer driver turns a
// violation into an abort, the replay into a test failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/host_files.h"

namespace qfn::testing {

struct FuzzViolation {
  std::string what;
};

// Raises FuzzViolation{what} unless `holds`.
void require(bool holds, const std::string& what);

// Files held in memory, keyed by the host path the record files ask for.
// Supports what the record files and the settings save do: open (O_CREAT,
// O_TRUNC), read, write, seek, truncate, close, rename, unlink, fsync.
// `read_chunk` caps what one read delivers, so that short reads are met;
// `space` is how many bytes may still be added to files before writes come
// up short and then fail with ENOSPC, as on a full disk.
class MemoryFiles final : public HostFiles {
 public:
  std::map<std::string, std::string> files;
  std::size_t read_chunk = 512;
  std::size_t space = SIZE_MAX;
  int reads = 0;  // read calls answered

  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buffer, std::size_t count) override;
  ssize_t write(int fd, const void* buffer, std::size_t count) override;
  off_t seek(int fd, off_t offset, int whence) override;
  int truncate(int fd, off_t length) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int fsync(int fd) override;

  int open_handles() const { return static_cast<int>(handles_.size()); }

 private:
  struct Handle {
    std::string path;
    std::size_t offset = 0;
    bool writable = false;
    bool readable = false;
  };
  Handle* handle(int fd);
  std::map<int, Handle> handles_;
  int next_fd_ = 100;
};

}  // namespace qfn::testing
