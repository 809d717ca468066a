/*
 * Turns a screen into a byte string of fixed size and back, and moves it through a small file
 * shared by two programs. The creating side makes the file, registers it for removal on an exit
 * signal and keeps its device and inode beside the path; the other side takes the path from the
 * environment and records the same identity. Later reads and writes reopen the path and go ahead
 * only if it still leads to that very file. A malformed file yields no screen at all, never a
 * partial one.
 */
#include "platform/screen_handover.h"

#include <fcntl.h>

#include <cstdlib>

#include "platform/exit_signals.h"
#include "platform/write_out.h"
#include "platform/host_files.h"

namespace qfn {
namespace {

constexpr char kMagic[8] = {'Q', 'F', 'N', 'S', 'C', 'R', 'N', '3'};
// 8 bytes of magic, 4 of generation, then one each for row, column and full screen make 15. Two
// bytes per cell follow, then the findings byte and the bits for unknown cells.
constexpr std::size_t kCellsOffset = 15;
constexpr std::size_t kFindingsOffset = kCellsOffset + 2 * kScreenCells;
// The findings byte.
constexpr int kFindingsKnown = 1, kFindingsUtf8 = 2, kFindingsRepeat = 4;
constexpr std::size_t kUnknownOffset = kFindingsOffset + 1;

// Opens `path` without following a symlink or blocking; -1 unless it is a
// regular file (and, given an identity, that very file).
int open_handover(HostFiles& host, const std::string& path, int access, HandoverFile* identity,
                  bool must_match) {
  // O_NONBLOCK keeps a fifo at this path from hanging the open until its other end appears. The
  // kind is then checked on the descriptor, so the answer holds for the file actually opened, even
  // if the path changes meanwhile.
  const int fd = host.open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return -1;
  FileStatus status;
  const bool regular = host.fstat(fd, status) == 0 && status.kind == FileKind::regular;
  // With must_match set, `identity` is read without a null check, so the caller has to pass one.
  const bool same = !must_match || (status.device == identity->device && status.inode == identity->inode);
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

// Takes over `fd` and closes it whatever the outcome. A read error merely ends the loop; the bytes
// are then too few and decode_screen rejects them.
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

std::string encode_screen(const HandedScreen& screen) {
  std::string bytes(kMagic, sizeof kMagic);
  // Lowest byte first, whatever the machine's own order: generation 0x01020304 is stored as 04 03
  // 02 01.
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((screen.generation >> shift) & 0xFF);
  bytes += static_cast<char>(screen.image.row);
  bytes += static_cast<char>(screen.image.column);
  bytes += static_cast<char>(screen.full_screen ? 1 : 0);
  for (const Cell& cell : screen.image.cells) {
    bytes += static_cast<char>(cell.ch);
    bytes += static_cast<char>(cell.attr);
  }
  int findings = 0;
  if (screen.findings) {
    findings = kFindingsKnown | (screen.findings->utf8 ? kFindingsUtf8 : 0) |
               (screen.findings->repeat_works ? kFindingsRepeat : 0);
  }
  bytes += static_cast<char>(findings);
  // Eight cells share a byte, the first in the lowest bit: cell 10 is bit 2 of byte 1. The inner
  // loop reads eight entries each time, so kScreenCells has to be a multiple of 8.
  for (int i = 0; i < kScreenCells; i += 8) {
    int bits = 0;
    for (int b = 0; b < 8; ++b) bits |= screen.image.unknown[i + b] << b;
    bytes += static_cast<char>(bits);
  }
  return bytes;
}

std::optional<HandedScreen> decode_screen(std::string_view bytes) {
  if (bytes.size() != kHandoverFileSize || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) {
    return std::nullopt;
  }
  // Without the cast, a byte from 0x80 up could become a negative number and spoil the shifts and
  // range checks below.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  HandedScreen screen;
  for (int i = 0; i < 4; ++i) screen.generation |= static_cast<std::uint32_t>(byte(8 + i)) << (8 * i);
  const int row = byte(12), column = byte(13), full = byte(14), findings = byte(kFindingsOffset);
  // Row and column count from 1. The column may be one past the last, and encode_screen's
  // full-screen byte is only 0 or 1.
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns + 1 || full > 1) return std::nullopt;
  // Accepts 0, 1, 3, 5 and 7. Values 2, 4 and 6 claim a finding without the known bit, and
  // anything above 7 has bits that are not defined.
  if (findings > (kFindingsKnown | kFindingsUtf8 | kFindingsRepeat) || (findings != 0 && !(findings & kFindingsKnown))) {
    return std::nullopt;
  }
  if (findings != 0) {
    screen.findings = TerminalFindings{(findings & kFindingsUtf8) != 0, (findings & kFindingsRepeat) != 0};
  }
  screen.image.row = row;
  screen.image.column = column;
  screen.full_screen = full == 1;
  for (std::size_t i = 0; i < screen.image.cells.size(); ++i) {
    screen.image.cells[i] = Cell{byte(kCellsOffset + 2 * i), byte(kCellsOffset + 2 * i + 1)};
  }
  for (int i = 0; i < kScreenCells; ++i) screen.image.unknown[i] = (byte(kUnknownOffset + i / 8) >> (i % 8)) & 1;
  return screen;
}

std::optional<HandedScreen> read_handover_file(const HandoverFile& file) {
  HostFiles& host = posix_files();
  HandoverFile identity = file;
  const int fd = open_handover(host, file.path, O_RDONLY, &identity, true);
  if (fd < 0) return std::nullopt;
  return read_screen(host, fd);
}

bool write_handover_file(const HandoverFile& file, const HandedScreen& screen) {
  HostFiles& host = posix_files();
  HandoverFile identity = file;
  const int fd = open_handover(host, file.path, O_WRONLY, &identity, true);
  if (fd < 0) return false;
  // Cutting the file first means a write that fails halfway leaves it short, which decode_screen
  // rejects, rather than a mix of old and new screen.
  const bool written = host.truncate(fd, 0) == 0 && write_all(fd, encode_screen(screen));
  return host.close(fd) == 0 && written;
}

std::optional<HandoverFile> create_handover_file(const HandedScreen& screen) {
  HostFiles& host = posix_files();
  const char* dir = std::getenv("TMPDIR");
  HandoverFile file{std::string(dir && *dir ? dir : "/tmp") + "/qfn-screen-XXXXXX"};
  install_exit_handlers();

  int fd = -1;
  {
    // No terminating signal between making the file and noting it for removal.
    const HeldExitSignals held;
    fd = host.create_unique(file.path);
    // If the path cannot be registered, the file is given up at once, as nothing would remove it
    // on an exit signal.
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
  const bool written = known && write_all(fd, encode_screen(screen));
  // The close stands first so that it happens even when writing failed. Its own failure counts
  // too, since a late write error can show up there.
  if (host.close(fd) != 0 || !written) {
    remove_handover_file(file);
    return std::nullopt;
  }
  return file;
}

void remove_handover_file(const HandoverFile& file) {
  // Holding the signals keeps the unlink and the clearing of the registered path together as one
  // step.
  const HeldExitSignals held;
  posix_files().unlink(file.path.c_str());
  set_exit_file("");
}

std::optional<HandoverOrigin> handed_screen_from_environment() {
  const char* path = std::getenv(kScreenVariable);
  if (!path || !*path) return std::nullopt;
  HostFiles& host = posix_files();
  HandoverFile file{path};
  // No identity is known yet, so this open records it in `file`, and a later write back can insist
  // on the same file.
  const int fd = open_handover(host, file.path, O_RDONLY, &file, false);
  if (fd < 0) return std::nullopt;
  auto screen = read_screen(host, fd);
  if (!screen) return std::nullopt;
  return HandoverOrigin{file, *screen};
}

}  // namespace qfn
