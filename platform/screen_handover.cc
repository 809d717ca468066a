#include "platform/screen_handover.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/exit_signals.h"
#include "platform/write_out.h"

namespace qfn {
namespace {

constexpr char kMagic[8] = {'Q', 'F', 'N', 'S', 'C', 'R', 'N', '2'};
constexpr std::size_t kCellsOffset = 15;
constexpr std::size_t kFindingsOffset = kCellsOffset + 2 * kScreenRows * kScreenColumns;
// The findings byte.
constexpr int kFindingsKnown = 1, kFindingsUtf8 = 2, kFindingsRepeat = 4;

}  // namespace

std::string encode_screen(const HandedScreen& screen) {
  std::string bytes(kMagic, sizeof kMagic);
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
  return bytes;
}

std::optional<HandedScreen> decode_screen(std::string_view bytes) {
  if (bytes.size() != kHandoverFileSize || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) {
    return std::nullopt;
  }
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  HandedScreen screen;
  for (int i = 0; i < 4; ++i) screen.generation |= static_cast<std::uint32_t>(byte(8 + i)) << (8 * i);
  const int row = byte(12), column = byte(13), full = byte(14), findings = byte(kFindingsOffset);
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns + 1 || full > 1) return std::nullopt;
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
  return screen;
}

std::optional<HandedScreen> read_handover_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // One byte more than a screen, so that an overlong file shows as damaged.
  std::string bytes(kHandoverFileSize + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return decode_screen(bytes);
}

bool write_handover_file(const std::string& path, const HandedScreen& screen) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write_all(fd, encode_screen(screen));
  return ::close(fd) == 0 && written;
}

std::optional<std::string> create_handover_file(const HandedScreen& screen) {
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/qfn-screen-XXXXXX";
  install_exit_handlers();

  int fd = -1;
  {
    // No terminating signal between making the file and noting it for removal.
    const HeldExitSignals held;
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0 && !set_exit_file(name)) {
      ::close(fd);
      ::unlink(name.c_str());
      return std::nullopt;
    }
  }
  if (fd < 0) return std::nullopt;

  const bool written = write_all(fd, encode_screen(screen));
  if (::close(fd) != 0 || !written) {
    remove_handover_file(name);
    return std::nullopt;
  }
  return name;
}

void remove_handover_file(const std::string& path) {
  const HeldExitSignals held;
  ::unlink(path.c_str());
  set_exit_file("");
}

std::optional<HandoverOrigin> handed_screen_from_environment() {
  const char* path = std::getenv(kScreenVariable);
  if (!path || !*path) return std::nullopt;
  auto screen = read_handover_file(path);
  if (!screen) return std::nullopt;
  return HandoverOrigin{path, *screen};
}

}  // namespace qfn
