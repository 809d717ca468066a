#include "program/error_log.h"

#include "platform/write_out.h"

namespace qfn {

void write_log_line(int fd, const std::string& line, GlyphEncoding encoding) {
  if (fd < 0) return;
  std::string bytes;
  for (const char ch : line) append_glyph(bytes, static_cast<std::uint8_t>(ch), encoding);
  bytes += '\n';
  write_out(fd, bytes);
}

}  // namespace qfn
