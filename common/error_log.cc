/*
 * Picks the descriptor for error lines and writes them there as glyph-encoded text.
 */
#include "common/error_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/write_out.h"

namespace qfn {

bool same_open_file(int fd_a, int fd_b) {
  struct stat a {}, b {};
  if (::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Gives -1 when stderr is closed or is the same file as stdout, as after 2>&1; write_log_line then
// writes nothing.
int separate_error_output() {
  struct stat info {};
  if (::fstat(STDERR_FILENO, &info) != 0) return -1;
  return same_open_file(STDERR_FILENO, STDOUT_FILENO) ? -1 : STDERR_FILENO;
}

void write_log_line(int fd, const std::string& line, GlyphEncoding encoding) {
  if (fd < 0) return;
  std::string bytes;
  for (const char ch : line) append_glyph(bytes, static_cast<std::uint8_t>(ch), encoding);
  bytes += '\n';
  write_out(fd, bytes);
}

}  // namespace qfn
