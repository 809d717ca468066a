// How a log line is written whole, with control codes as glyphs.
#include "program/error_log.h"

#include <cstdio>

#include "platform/write_out.h"

namespace qfn {

void write_log_line(int fd, const std::string& line, GlyphEncoding encoding) {
  if (fd < 0) return;
  std::string bytes;
  for (const char ch : line) append_glyph(bytes, static_cast<std::uint8_t>(ch), encoding);
  bytes += '\n';
  write_out(fd, bytes);
}

std::string log_time_text(const LocalTime& at) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day,
                at.hour, at.minute, at.second);
  return text;
}

}  // namespace qfn
