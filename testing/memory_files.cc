// How the in-memory host keeps files and directories and answers the host file calls.
#include "testing/memory_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qfn::testing {
namespace {

// /board/x gives /board, while /x and a name without a slash both give /.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The first name below `dir` on the way to `path`, or "" when `path` does
// not lie below `dir`.
std::string child_name(const std::string& dir, const std::string& path) {
  const std::string prefix = dir == "/" ? "/" : dir + "/";
  // The prefix ends in a slash, so /boards/x is not below /board, and the size test leaves out the
  // directory itself.
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return "";
  // For /board and /board/sub/x the prefix is 7 long and the next slash is at 10, so 3 characters,
  // "sub", are taken. With no further slash the count is huge and substr stops at the end.
  return path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size());
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Keys of unnamed files lack the leading slash of absolute paths, so neither list_directory() nor
// is_directory() comes across them.
constexpr char kUnnamed[] = "?unnamed ";

}  // namespace

bool MemoryFiles::is_directory(const std::string& path) const {
  if (path == "/" || directories.count(path)) return true;
  const std::string prefix = path + "/";
  // The keys are sorted, so those below the path stand together from lower_bound on, and looking
  // at the first one is enough.
  const auto file = files.lower_bound(prefix);
  if (file != files.end() && starts_with(file->first, prefix)) return true;
  const auto dir = directories.lower_bound(prefix);
  return dir != directories.end() && starts_with(*dir, prefix);
}

std::string MemoryFiles::absolute(const std::string& path) const {
  // An unnamed key passes through unchanged so that fstat() can hand a handle's path to stat()
  // like any other.
  if (path.starts_with(kUnnamed)) return path;
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= path.size();) {
    // A missing slash counts as the end of the string, which makes the last part end there and the
    // loop stop. Empty parts are dropped, so /board//./a/../b gives /board/b.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  // A cwd of / starts as an empty string because each part brings its own slash; otherwise the key
  // would begin with two.
  std::string joined = path.starts_with('/') ? "" : (cwd == "/" ? "" : cwd);
  for (const std::string& part : parts) joined += "/" + part;
  if (!path.starts_with('/') && joined.empty()) return "/";
  return joined.empty() ? "/" : joined;
}

std::string MemoryFiles::at(int dir, const char* name) const {
  if (name[0] == '/' || dir == kWorkingDirectory) return absolute(name);
  const auto found = handles_.find(dir);
  // An unknown handle gives a path below a directory that is not there by default, so the calling
  // method fails in its own lookup rather than here.
  if (found == handles_.end()) return "/nonexistent-directory/" + std::string(name);
  return absolute(found->second.path + "/" + name);
}

// The pointer stays valid while other handles are added or closed, as map entries do not move;
// closing this one ends it.
MemoryFiles::Handle* MemoryFiles::handle(int fd) {
  const auto found = handles_.find(fd);
  return found == handles_.end() ? nullptr : &found->second;
}

int MemoryFiles::open(const char* given, int flags, mode_t) {
  if (given[0] != '/' && cwd.empty()) return -ENOENT;
  const std::string path = absolute(given);
  // O_TMPFILE contains the O_DIRECTORY bit on Linux, so the whole mask is compared; testing for
  // any common bit would take a plain directory open for it.
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (!unnamed_files) return -EOPNOTSUPP;
    if (!is_directory(path)) return files.count(path) ? -ENOTDIR : -ENOENT;
    // Held under a key no path has until it is linked.
    const std::string key = kUnnamed + std::to_string(next_fd_);
    // This creates the empty entry. Handle numbers are never reused, so the key is unique as well.
    files[key];
    handles_[next_fd_] = Handle{key, 0, true, false};
    return next_fd_++;
  }
  if (is_directory(path)) {
    if ((flags & O_ACCMODE) != O_RDONLY) return -EISDIR;
    handles_[next_fd_] = Handle{path, 0, false, false};  // for a lock; not readable
    return next_fd_++;
  }
  auto file = files.find(path);
  if (file != files.end() && (flags & O_DIRECTORY)) return -ENOTDIR;
  if (file == files.end()) {
    if (!(flags & O_CREAT)) return -ENOENT;
    // The parent must exist first, since adding the file would itself make every directory above
    // it exist.
    if (!is_directory(parent_of(path))) return -ENOENT;
    file = files.emplace(path, std::string()).first;
  } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
    return -EEXIST;
  } else if (flags & O_TRUNC) {
    file->second.clear();
  }
  const int access = flags & O_ACCMODE;
  // O_RDWR differs from both constants compared here, so it gives a handle that is readable and
  // writable.
  handles_[next_fd_] = Handle{path, 0, access != O_RDONLY, access != O_WRONLY};
  return next_fd_++;
}

ssize_t MemoryFiles::read(int fd, void* buffer, std::size_t count) {
  Handle* h = handle(fd);
  if (!h || !h->readable) return -EBADF;
  ++reads;
  const std::string& content = files[h->path];
  if (h->offset >= content.size()) return 0;
  // The offset is below the size here, so the subtraction cannot wrap. With 600 bytes, a chunk of
  // 512 and a count of 1000, successive reads give 512, 88 and then 0.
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
  // Only bytes past the old end use up space; overwriting is free. With 10 bytes of content,
  // offset 8, count 6 and space 1, the growth is 4, so n is 6 - (4 - 1) = 3: two bytes overwritten
  // and one added, leaving space 0.
  const std::size_t growth = end > content.size() ? end - content.size() : 0;
  std::size_t n = count;
  if (growth > space) {
    if (space == 0) return -ENOSPC;
    n = count - (growth - space);
  }
  if (h->offset + n > content.size()) {
    space -= h->offset + n - content.size();
    // The content grows before the copy so that memcpy has room.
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
  // A position before the start is refused with the offset unchanged. One past the end is
  // accepted, and read() then returns 0 there.
  if (base + offset < 0) return -EINVAL;
  h->offset = static_cast<std::size_t>(base + offset);
  return base + offset;
}

int MemoryFiles::truncate(int fd, off_t length) {
  Handle* h = handle(fd);
  if (!h || !h->writable || length < 0) return -EINVAL;
  // Growing fills with zero bytes. The handle's offset stays where it was, even if it now lies
  // past the end.
  files[h->path].resize(static_cast<std::size_t>(length));
  return 0;
}

int MemoryFiles::close(int fd) {
  const Handle* h = handle(fd);
  if (!h) return -EBADF;
  // An unnamed file lives only as long as its handle. After link_unique() the handle has a real
  // path, so the file stays. The test comes before the handle is erased, because h points into it.
  if (starts_with(h->path, kUnnamed)) files.erase(h->path);
  handles_.erase(fd);
  return 0;
}

int MemoryFiles::rename(const char* given_from, const char* given_to) {
  const std::string from = absolute(given_from);
  const std::string to = absolute(given_to);
  const auto file = files.find(from);
  if (file == files.end()) return -ENOENT;
  if (is_directory(to)) return -EISDIR;
  if (!is_directory(parent_of(to))) return -ENOENT;
  // The content is taken out and the old entry erased before the new one is written, so renaming a
  // file to itself keeps it; erasing last would lose it.
  std::string content = std::move(file->second);
  files.erase(file);
  files[to] = std::move(content);
  return 0;
}

int MemoryFiles::rename_no_replace(const char* from, const char* given_to) {
  const std::string to = absolute(given_to);
  // The target is checked before the source, so an existing target gives -EEXIST even when the
  // source is missing.
  if (files.count(to) || is_directory(to)) return -EEXIST;
  return rename(from, to.c_str());
}

int MemoryFiles::unlink(const char* given) {
  const std::string path = absolute(given);
  if (is_directory(path)) return -EISDIR;
  return files.erase(path) == 1 ? 0 : -ENOENT;
}

int MemoryFiles::fsync(int fd) { return handle(fd) ? 0 : -EBADF; }

int MemoryFiles::fchmod(int fd, mode_t) { return handle(fd) ? 0 : -EBADF; }

int MemoryFiles::fchown(int fd, uid_t, gid_t) { return handle(fd) ? 0 : -EBADF; }

int MemoryFiles::stat(const char* given, FileStatus& status) {
  const std::string path = absolute(given);
  status = FileStatus{};
  status.permissions = 0644;
  if (is_directory(path)) {
    status.kind = FileKind::directory;
    status.permissions = 0755;
    return 0;
  }
  const auto file = files.find(path);
  if (file == files.end()) return is_directory(parent_of(path)) ? -ENOENT : -ENOTDIR;
  status.kind = FileKind::regular;
  status.size = static_cast<off_t>(file->second.size());
  // The number is the file's place in the sorted map, counted from 1, so two files never share one
  // at the same moment. Adding or erasing an earlier name shifts it, so compare numbers only while
  // the set of files is unchanged.
  status.inode = static_cast<ino_t>(std::distance(files.begin(), file) + 1);
  return 0;
}

int MemoryFiles::lstat(const char* path, FileStatus& status) { return stat(path, status); }

int MemoryFiles::stat_at(int dir, const char* name, FileStatus& status) {
  // The string from at() lives until the call returns, so its c_str() can be passed on; absolute()
  // then leaves the resolved path as it is.
  return stat(at(dir, name).c_str(), status);
}

int MemoryFiles::open_at(int dir, const char* name, int flags, mode_t mode) {
  return open(at(dir, name).c_str(), flags, mode);
}

int MemoryFiles::rename_at(int dir, const char* from, const char* to) {
  return rename(at(dir, from).c_str(), at(dir, to).c_str());
}

int MemoryFiles::unlink_at(int dir, const char* name) { return unlink(at(dir, name).c_str()); }

int MemoryFiles::remove_directory_at(int dir, const char* name) {
  return remove_directory(at(dir, name).c_str());
}

int MemoryFiles::read_link_at(int dir, const char* name, std::string& target) {
  return read_link(at(dir, name).c_str(), target);
}

int MemoryFiles::fstat(int fd, FileStatus& status) {
  const Handle* h = handle(fd);
  return h ? stat(h->path.c_str(), status) : -EBADF;
}

int MemoryFiles::access(const char* given, int how) {
  const std::string path = absolute(given);
  FileStatus status;
  if (const int r = stat(path.c_str(), status); r < 0) return r;
  // Existence is enough for reading and writing. Execute is refused for regular files but granted
  // for directories, where it means searching.
  return (how & X_OK) && status.kind == FileKind::regular ? -EACCES : 0;
}

int MemoryFiles::list_directory(const char* given, std::vector<std::string>& names) {
  const std::string path = absolute(given);
  if (!is_directory(path)) return files.count(path) ? -ENOTDIR : -ENOENT;
  ++listings;
  // A set, because /board/sub/a and /board/sub/b both yield sub; it also puts the names in sorted
  // order.
  std::set<std::string> found;
  for (const auto& [file, bytes] : files) {
    if (const std::string name = child_name(path, file); !name.empty()) found.insert(name);
  }
  for (const std::string& dir : directories) {
    if (const std::string name = child_name(path, dir); !name.empty()) found.insert(name);
  }
  names.assign(found.begin(), found.end());
  return 0;
}

int MemoryFiles::working_directory(std::string& path) {
  if (cwd.empty()) return -ENOENT;
  path = cwd;
  return 0;
}

int MemoryFiles::read_link(const char* given, std::string&) {
  const std::string path = absolute(given);
  FileStatus status;
  const int r = stat(path.c_str(), status);
  // An existing path is no link, for which readlink answers EINVAL; a missing one keeps the error
  // from stat(). The target string is left untouched.
  return r < 0 ? r : -EINVAL;
}

int MemoryFiles::create_unique(int dir, std::string& name, mode_t mode) {
  std::string path = at(dir, name.c_str());
  // For x.XXXXXX in /board the path has 15 characters and the name 8, so 7 are cut off again
  // before the name is handed back. This needs a name that absolute() does not shorten.
  const std::size_t kept = path.size() - name.size();  // what `dir` adds in front
  constexpr std::size_t kMark = 6;
  if (path.size() < kMark) return -EINVAL;
  for (;;) {
    std::string digits = std::to_string(next_unique_++);
    // The counter is padded to six digits and replaces the last six characters: 7 becomes 000007.
    // Beyond six digits only the last six are kept.
    digits.insert(0, kMark - std::min(kMark, digits.size()), '0');
    path.replace(path.size() - kMark, kMark, digits.substr(digits.size() - kMark));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    name = path.substr(kept);
    // Only a name already taken leads to another try; any other error is returned at once, with
    // the name already changed.
    if (fd != -EEXIST) return fd;
  }
}

int MemoryFiles::link_unique(int fd, int dir, std::string& name) {
  std::string path = at(dir, name.c_str());
  const std::size_t kept = path.size() - name.size();
  Handle* h = handle(fd);
  if (!h || !starts_with(h->path, kUnnamed)) return -EBADF;
  constexpr std::size_t kMark = 6;
  if (path.size() < kMark) return -EINVAL;
  if (!is_directory(parent_of(path))) return -ENOENT;
  // Taken names are skipped here because the assignment below would overwrite an existing file.
  do {
    std::string digits = std::to_string(next_unique_++);
    digits.insert(0, kMark - std::min(kMark, digits.size()), '0');
    path.replace(path.size() - kMark, kMark, digits.substr(digits.size() - kMark));
  } while (files.count(path) || is_directory(path));
  files[path] = std::move(files[h->path]);
  files.erase(h->path);
  // The handle follows the file to its new key, so later writes reach the named file and close()
  // no longer erases it.
  h->path = path;
  name = path.substr(kept);
  return 0;
}

int MemoryFiles::remove_directory(const char* given) {
  const std::string path = absolute(given);
  if (!is_directory(path)) return -ENOTDIR;
  const std::string prefix = std::string(path) + "/";
  const auto file = files.lower_bound(prefix);
  if (file != files.end() && starts_with(file->first, prefix)) return -ENOTEMPTY;
  const auto dir = directories.lower_bound(prefix);
  if (dir != directories.end() && starts_with(*dir, prefix)) return -ENOTEMPTY;
  // With nothing beneath it, the directory exists only through this entry, so erasing that removes
  // it.
  directories.erase(path);
  return 0;
}

int MemoryFiles::lock(int fd, int) { return handle(fd) ? 0 : -EBADF; }

}  // namespace qfn::testing
