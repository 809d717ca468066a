#include "console/plain_terminal.h"

#include <array>
#include <string>

#include "console/key_input.h"
#include "platform/tty_device.h"
#include "platform/write_out.h"

namespace qfn {
namespace {

// Flowing output waits no longer than this on a terminal, and gathers more
// for a file or a pipe, where only the number of writes matters.
constexpr std::size_t kFlushAt = 8192;
constexpr std::size_t kFileFlushAt = 64 * 1024;

class PlainTerminal final : public Terminal {
 public:
  PlainTerminal(int input_fd, int output_fd, GlyphEncoding encoding)
      : output_fd_(output_fd),
        output_terminal_(tty::is_terminal(output_fd)),
        flush_at_(output_terminal_ ? kFlushAt : kFileFlushAt),
        encoding_(encoding),
        keys_(input_fd, encoding) {
    // Worked out once: a long file is mostly glyphs.
    for (int code = 0; code < 256; ++code)
      append_glyph(glyphs_[code], static_cast<std::uint8_t>(code), encoding);
  }
  ~PlainTerminal() override { finish(); }

  std::optional<CursorPosition> start_position() override { return std::nullopt; }
  void adopt(const ScreenImage&, bool) override {}

  void flow_glyph(std::uint8_t ch, std::uint8_t) override {
    out_ += glyphs_[ch];
    if (out_.size() >= flush_at_) flush();
  }
  void flow_glyphs(std::span<const std::uint8_t> run, std::uint8_t) override {
    for (const std::uint8_t ch : run) out_ += glyphs_[ch];
    if (out_.size() >= flush_at_) flush();
  }
  // While a key is awaited the terminal's output processing is off (raw
  // mode): a bare LF would only go down a row.
  void flow_newline() override { out_ += output_terminal_ && keys_.is_raw() ? "\r\n" : "\n"; }
  void flow_wrap() override {}
  void bell() override {}

  void enter_full_screen() override {}
  void sync(const ScreenImage&, int, bool) override { flush(); }
  void echo_line(const std::string& typed) override {
    for (char ch : typed) append_glyph(out_, static_cast<std::uint8_t>(ch), encoding_);
  }

  int read_key() override {
    flush();
    return keys_.read_key();
  }
  void discard_typeahead() override { keys_.discard_typeahead(); }

  void before_child() override {
    flush();
    keys_.lend(keep_keys_);
  }
  void after_child(const std::optional<ScreenImage>&, bool) override { keys_.take_back(); }
  void keep_keys_across_children(bool on) override { keep_keys_ = on; }

  void finish() override {
    flush();
    keys_.leave_raw();
  }

  bool input_is_terminal() const override { return keys_.is_terminal(); }
  bool output_is_terminal() const override { return output_terminal_; }

 private:
  void flush() { write_out(output_fd_, out_); }

  int output_fd_;
  bool output_terminal_;
  std::size_t flush_at_;
  GlyphEncoding encoding_;
  std::array<std::string, 256> glyphs_;  // each code's bytes in the encoding
  KeyInput keys_;
  std::string out_;
  bool keep_keys_ = false;
};

}  // namespace

std::unique_ptr<Terminal> make_plain_terminal(int input_fd, int output_fd, GlyphEncoding encoding) {
  return std::make_unique<PlainTerminal>(input_fd, output_fd, encoding);
}

}  // namespace qfn
