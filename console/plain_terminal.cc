// How the plain terminal prints lines as plain text and reads keys from its input.
#include "console/plain_terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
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

// A code's bytes in the encoding: UTF-8 takes at most three.
constexpr std::size_t kLongestGlyph = 4;
struct GlyphBytes {
  std::array<char, kLongestGlyph> bytes{};
  std::size_t size = 0;
};

class PlainTerminal final : public Terminal {
 public:
  PlainTerminal(int input_fd, int output_fd, GlyphEncoding encoding, bool output_terminal)
      : output_fd_(output_fd),
        output_terminal_(output_terminal),
        flush_at_(output_terminal_ ? kFlushAt : kFileFlushAt),
        encoding_(encoding),
        keys_(input_fd, encoding) {
    // Worked out once: a long file is mostly glyphs.
    for (int code = 0; code < 256; ++code) {
      std::string bytes;
      append_glyph(bytes, static_cast<std::uint8_t>(code), encoding);
      GlyphBytes& glyph = glyphs_[static_cast<std::size_t>(code)];
      glyph.size = std::min(bytes.size(), kLongestGlyph);
      std::copy_n(bytes.begin(), glyph.size, glyph.bytes.begin());
    }
  }
  ~PlainTerminal() override { finish(); }

  std::optional<CursorPosition> start_position() override { return std::nullopt; }
  // What a parent program left is already on the terminal.
  void adopt(const ScreenImage& image, bool full_screen) override {
    take_rows(&image, full_screen);
  }

  // Shown by rows, what is printed is kept aside as well: where the screen
  // scrolls (a long colour file) rows go by unseen, and it goes out as
  // printed instead.
  void flow_glyph(std::uint8_t ch, std::uint8_t attr) override {
    flow_glyphs(std::span<const std::uint8_t>(&ch, 1), attr);
  }
  void flow_glyphs(std::span<const std::uint8_t> run, std::uint8_t) override {
    std::string& out = by_rows_ ? printed_ : out_;
    // Room for the longest glyph each, cut back after: a long file is mostly
    // glyphs.
    const std::size_t start = out.size();
    out.resize(start + run.size() * kLongestGlyph);
    char* to = out.data() + start;
    for (const std::uint8_t ch : run) {
      const GlyphBytes& glyph = glyphs_[ch];
      std::memcpy(to, glyph.bytes.data(), kLongestGlyph);
      to += glyph.size;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    if (out_.size() >= flush_at_) flush();
    if (printed_.size() >= flush_at_) {
      send_printed();
      flush();
    }
  }
  void flow_newline() override { (by_rows_ ? printed_ : out_) += line_end(); }
  void flow_wrap() override {}
  void bell() override {}

  void enter_full_screen() override { by_rows_ = output_terminal_; }
  void sync(const ScreenImage& image, int scrolled, bool cursor_visible) override {
    if (by_rows_ && (scrolled > 0 || printed_sent_)) send_printed();
    if (by_rows_ && !printed_sent_) {
      show_rows(image, cursor_visible);
    } else {
      // What flowed is on the terminal as the model has it.
      for (int row = 1; row <= kScreenRows; ++row) shown_[row - 1] = row_text(image, row);
    }
    printed_.clear();
    printed_sent_ = false;
    flush();
  }
  void echo_line(const std::string& typed) override {
    for (char ch : typed) append_glyph(out_, static_cast<std::uint8_t>(ch), encoding_);
    if (by_rows_ && open_row_ != 0) {
      // The typed line completes the open row on the terminal; the rest of
      // the row (a frame's edge) counts as shown with it unless the row
      // changes before the next sync.
      out_ += line_end();
      typed_row_ = open_row_;
      typed_text_ = trimmed(open_prefix_ + typed);
      shown_[open_row_ - 1] = typed_text_;
      open_row_ = 0;
    }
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
  void after_child(const std::optional<ScreenImage>& shown, bool full_screen) override {
    keys_.take_back();
    close_open_row();
    take_rows(shown ? &*shown : nullptr, full_screen);
  }
  void keep_keys_across_children(bool on) override { keep_keys_ = on; }

  void finish() override {
    close_open_row();
    flush();
    keys_.leave_raw();
  }

  bool input_is_terminal() const override { return keys_.is_terminal(); }
  bool output_is_terminal() const override { return output_terminal_; }
  int output_error() const override { return output_error_; }

 private:
  void flush() {
    if (!write_all(output_fd_, out_) && output_error_ == 0)
      output_error_ = errno != 0 ? errno : EIO;
    out_.clear();
  }

  // While a key is awaited the terminal's output processing is off (raw
  // mode): a bare LF would only go down a row.
  const char* line_end() const { return output_terminal_ && keys_.is_raw() ? "\r\n" : "\n"; }

  // A glyph in the colour of its own background shows as a blank, as it
  // looks on a screen (the dialogs' filled boxes).
  static std::string row_cells(const ScreenImage& image, int row, int columns) {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
      const Cell cell = image.at(row, column);
      text +=
          foreground_of(cell.attr) == background_of(cell.attr) ? ' ' : static_cast<char>(cell.ch);
    }
    return text;
  }
  static std::string trimmed(const std::string& text) {
    const auto end = text.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
  }
  // The row as bytes, trailing blanks dropped.
  static std::string row_text(const ScreenImage& image, int row) {
    return trimmed(row_cells(image, row, kScreenColumns));
  }

  void put_row(const std::string& text) {
    for (char ch : text) append_glyph(out_, static_cast<std::uint8_t>(ch), encoding_);
  }

  // What was printed since the last sync, as it was printed.
  void send_printed() {
    close_open_row();
    out_ += printed_;
    printed_.clear();
    printed_sent_ = true;
  }

  // Ends the line of a row left open for typing that no typed line ended
  // (the program went on without it: a break, a child program, the end).
  void close_open_row() {
    if (open_row_ == 0) return;
    out_ += line_end();
    open_row_ = 0;
  }

  void show_rows(const ScreenImage& image, bool cursor_visible) {
    if (typed_row_ != 0) {
      const std::string text = row_text(image, typed_row_);
      if (text.starts_with(typed_text_)) shown_[typed_row_ - 1] = text;
      typed_row_ = 0;
    }
    const int typing_row = cursor_visible ? image.row : 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      if (row == typing_row && row == open_row_) continue;  // still being typed
      const std::string text = row_text(image, row);
      if (row == typing_row || text == shown_[row - 1]) continue;
      shown_[row - 1] = text;
      if (text.empty()) continue;
      close_open_row();
      put_row(text);
      out_ += line_end();
    }
    if (typing_row != 0 && typing_row != open_row_) {
      close_open_row();
      // The prompt and what is typed up to the cursor; the echo adds the rest.
      open_prefix_ = row_cells(image, typing_row, std::min(image.column, kScreenColumns + 1) - 1);
      put_row(open_prefix_);
      shown_[typing_row - 1] = trimmed(open_prefix_);
      open_row_ = typing_row;
    }
  }

  // `image` is on the terminal now (nullptr: nothing known of it).
  void take_rows(const ScreenImage* image, bool full_screen) {
    by_rows_ = output_terminal_ && full_screen;
    for (int row = 1; row <= kScreenRows; ++row) {
      shown_[row - 1] = image ? row_text(*image, row) : std::string();
    }
  }

  int output_fd_;
  bool output_terminal_;
  std::size_t flush_at_;
  GlyphEncoding encoding_;
  std::array<GlyphBytes, 256> glyphs_;  // each code's bytes in the encoding
  KeyInput keys_;
  std::string out_;
  bool keep_keys_ = false;
  bool by_rows_ = false;       // full-screen use on a terminal: shown by rows
  std::string printed_;        // shown by rows: what was printed since the last sync
  bool printed_sent_ = false;  // ... and it went out as printed
  std::array<std::string, kScreenRows> shown_;  // each row as last shown
  int open_row_ = 0;                            // the row left open for typing, 0 when none
  std::string open_prefix_;                     // what it shows of the row
  int typed_row_ = 0;       // the row a typed line completed since the last sync
  std::string typed_text_;  // what it showed then
  int output_error_ = 0;
};

}  // namespace

std::unique_ptr<Terminal> make_plain_terminal(int input_fd, int output_fd, GlyphEncoding encoding,
                                              std::optional<bool> output_is_terminal) {
  const bool terminal = output_is_terminal ? *output_is_terminal : tty::is_terminal(output_fd);
  return std::make_unique<PlainTerminal>(input_fd, output_fd, encoding, terminal);
}

}  // namespace qfn
