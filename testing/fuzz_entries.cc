#include "testing/fuzz_entries.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qfn::testing {

void require(bool holds, const std::string& what) {
  if (!holds) throw FuzzViolation{what};
}

MemoryFiles::Handle* MemoryFiles::handle(int fd) {
  const auto found = handles_.find(fd);
  return found == handles_.end() ? nullptr : &found->second;
}

int MemoryFiles::open(const char* path, int flags, mode_t) {
  auto file = files.find(path);
  if (file == files.end()) {
    if (!(flags & O_CREAT)) return -ENOENT;
    file = files.emplace(path, std::string()).first;
  } else if (flags & O_TRUNC) {
    file->second.clear();
  }
  const int access = flags & O_ACCMODE;
  handles_[next_fd_] = Handle{path, 0, access != O_RDONLY, access != O_WRONLY};
  return next_fd_++;
}

ssize_t MemoryFiles::read(int fd, void* buffer, std::size_t count) {
  Handle* h = handle(fd);
  if (!h || !h->readable) return -EBADF;
  ++reads;
  const std::string& content = files[h->path];
  if (h->offset >= content.size()) return 0;
  const std::size_t n = std::min({count, read_chunk, content.size() - h->offset});
  std::memcpy(buffer, content.data() + h->offset, n);
  h->offset += n;
  return static_cast<ssize_t>(n);
}

ssize_t MemoryFiles::write(int fd, const void* buffer, std::size_t count) {
  Handle* h = handle(fd);
  if (!h || !h->writable) return -EBADF;
  std::string& content = files[h->path];
  const std::size_t end = h->offset + count;
  const std::size_t growth = end > content.size() ? end - content.size() : 0;
  std::size_t n = count;
  if (growth > space) {
    if (space == 0) return -ENOSPC;
    n = count - (growth - space);
  }
  if (h->offset + n > content.size()) {
    space -= h->offset + n - content.size();
    content.resize(h->offset + n);
  }
  std::memcpy(content.data() + h->offset, buffer, n);
  h->offset += n;
  return static_cast<ssize_t>(n);
}

off_t MemoryFiles::seek(int fd, off_t offset, int whence) {
  Handle* h = handle(fd);
  if (!h) return -EBADF;
  const off_t base = whence == SEEK_SET   ? 0
                     : whence == SEEK_CUR ? static_cast<off_t>(h->offset)
                                          : static_cast<off_t>(files[h->path].size());
  if (base + offset < 0) return -EINVAL;
  h->offset = static_cast<std::size_t>(base + offset);
  return base + offset;
}

int MemoryFiles::truncate(int fd, off_t length) {
  Handle* h = handle(fd);
  if (!h || !h->writable || length < 0) return -EINVAL;
  files[h->path].resize(static_cast<std::size_t>(length));
  return 0;
}

int MemoryFiles::close(int fd) { return handles_.erase(fd) == 1 ? 0 : -EBADF; }

int MemoryFiles::rename(const char* from, const char* to) {
  const auto file = files.find(from);
  if (file == files.end()) return -ENOENT;
  std::string content = std::move(file->second);
  files.erase(file);
  files[to] = std::move(content);
  return 0;
}

int MemoryFiles::unlink(const char* path) { return files.erase(path) == 1 ? 0 : -ENOENT; }

int MemoryFiles::fsync(int fd) { return handle(fd) ? 0 : -EBADF; }

}  // namespace qfn::testing
