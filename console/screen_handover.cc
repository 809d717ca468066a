// How a screen is lent to a child program through a file and what it left read back.
#include "console/screen_handover.h"

#include <fcntl.h>

#include "platform/environment.h"
#include "platform/exit_signals.h"
#include "platform/host_files.h"

namespace qfn {
namespace {

// Opens `path` without following a symlink or blocking; -1 unless it is a
// regular file (and, given an identity, that very file).
int open_handover(HostFiles& host, const std::string& path, int access, HandoverFile* identity,
                  bool must_match) {
  const int fd = host.open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return -1;
  FileStatus status;
  const bool regular = host.fstat(fd, status) == 0 && status.kind == FileKind::regular;
  const bool same =
      !must_match || (status.device == identity->device && status.inode == identity->inode);
  if (!regular || !same) {
    host.close(fd);
    return -1;
  }
  if (!must_match && identity) {
    identity->device = status.device;
    identity->inode = status.inode;
  }
  return fd;
}

// A regular file takes a short write only when its disk is full.
bool write_bytes(HostFiles& host, int fd, const std::string& bytes) {
  return host.write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool write_screen(HostFiles& host, int fd, const HandedScreen& screen) {
  return write_bytes(host, fd, encode_screen(screen));
}

std::optional<HandedScreen> read_screen(HostFiles& host, int fd) {
  // One byte more than a screen, so that an overlong file shows as damaged.
  std::string bytes(kHandoverFileSize + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = host.read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  host.close(fd);
  bytes.resize(got);
  return decode_screen(bytes);
}

}  // namespace

std::optional<HandedScreen> read_handover_file(HostFiles& host, const HandoverFile& file) {
  HandoverFile identity = file;
  const int fd = open_handover(host, file.path, O_RDONLY, &identity, true);
  if (fd < 0) return std::nullopt;
  return read_screen(host, fd);
}

bool write_handover_file(HostFiles& host, const HandoverFile& file, const HandedScreen& screen) {
  HandoverFile identity = file;
  const int fd = open_handover(host, file.path, O_WRONLY, &identity, true);
  if (fd < 0) return false;
  // A screen of the size already there is written over it: emptying the
  // file first would have the file system write it to disk at the close,
  // and make removing it slow, for a file that lives a moment.
  const std::string bytes = encode_screen(screen);
  FileStatus status;
  const bool same_size =
      host.fstat(fd, status) == 0 && status.size == static_cast<off_t>(bytes.size());
  const bool written = (same_size || host.truncate(fd, 0) == 0) && write_bytes(host, fd, bytes);
  return host.close(fd) == 0 && written;
}

std::optional<HandoverFile> create_handover_file(HostFiles& host, const HandedScreen& screen) {
  const std::string dir = environment::variable("TMPDIR").value_or("");
  HandoverFile file{(dir.empty() ? std::string("/tmp") : dir) + "/qfn-screen-XXXXXX"};
  install_exit_handlers();

  int fd = -1;
  {
    // No terminating signal between making the file and noting it for removal.
    const HeldExitSignals held;
    fd = host.create_unique(kWorkingDirectory, file.path, 0600);
    if (fd >= 0 && !set_exit_file(file.path)) {
      host.close(fd);
      host.unlink(file.path.c_str());
      return std::nullopt;
    }
  }
  if (fd < 0) return std::nullopt;

  FileStatus status;
  const bool known = host.fstat(fd, status) == 0;
  file.device = status.device;
  file.inode = status.inode;
  const bool written = known && write_screen(host, fd, screen);
  if (host.close(fd) != 0 || !written) {
    remove_handover_file(host, file);
    return std::nullopt;
  }
  return file;
}

void remove_handover_file(HostFiles& host, const HandoverFile& file) {
  const HeldExitSignals held;
  host.unlink(file.path.c_str());
  set_exit_file("");
}

std::optional<HandoverOrigin> handed_screen_from_environment(HostFiles& host) {
  const std::optional<std::string> path = environment::variable(kScreenVariable);
  if (!path || path->empty()) return std::nullopt;
  HandoverFile file{*path};
  const int fd = open_handover(host, file.path, O_RDONLY, &file, false);
  if (fd < 0) return std::nullopt;
  auto screen = read_screen(host, fd);
  if (!screen) return std::nullopt;
  return HandoverOrigin{file, *screen};
}

}  // namespace qfn
