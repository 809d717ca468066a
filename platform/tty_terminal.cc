#include "platform/tty_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exit_signals.h"
#include "platform/key_input.h"
#include "platform/terminal_codes.h"
#include "platform/terminal_renderer.h"
#include "platform/write_out.h"

namespace qfn {
namespace {

// Window size changes reach the waits through a pipe: the handler only
// writes a byte to it.
int g_resize_pipe[2] = {-1, -1};

extern "C" void on_resize_signal(int) {
  const int saved_errno = errno;
  [[maybe_unused]] ssize_t ignored = ::write(g_resize_pipe[1], "r", 1);
  errno = saved_errno;
}

void watch_resizes() {
  if (g_resize_pipe[0] >= 0 || ::pipe(g_resize_pipe) != 0) return;
  for (int fd : g_resize_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction action {};
  action.sa_handler = on_resize_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGWINCH, &action, nullptr);
}

// True when the window changed size since the last call.
bool take_resize() {
  char buffer[64];
  bool resized = false;
  while (g_resize_pipe[0] >= 0 && ::read(g_resize_pipe[0], buffer, sizeof buffer) > 0) resized = true;
  return resized;
}

int window_columns(int fd) {
  winsize size{};
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// A cursor position report in `bytes`: where it starts and ends.
struct ReportSpan {
  std::size_t begin, end;
  int row, column;
};
std::optional<ReportSpan> find_position_report(std::string_view bytes) {
  for (std::size_t i = bytes.find(codes::kCsi); i != std::string_view::npos; i = bytes.find(codes::kCsi, i + 1)) {
    std::size_t j = i + codes::kCsi.size();
    auto number = [&](int& n) {
      const std::size_t from = j;
      n = 0;
      while (j < bytes.size() && j - from < 5 && bytes[j] >= '0' && bytes[j] <= '9') n = n * 10 + (bytes[j++] - '0');
      return j > from && j < bytes.size();
    };
    int row = 0, column = 0;
    if (number(row) && bytes[j] == ';' && (++j, number(column)) && bytes[j] == codes::kPositionReportFinal) {
      return ReportSpan{i, j + 1, row, column};
    }
  }
  return std::nullopt;
}

// What a signal leaves behind in flowing use: whatever pen, autowrap or
// cursor change was under way is undone.
std::string flowing_exit_text() {
  std::string text(codes::kResetAttributes);
  text += codes::kAutowrapOn;
  text += codes::kCursorShown;
  return text;
}

constexpr int kReportWaitMs = 150;
constexpr std::size_t kFlushAt = 8192;  // flowing output waits no longer than this

// The cursor's row while the program prints as ordinary terminal output.
struct FlowState {
  std::array<Cell, kScreenColumns> line{};  // what the terminal's current line shows
  int column = 1;                           // where the next glyph goes, 1-81
  std::uint8_t pen = 7;                     // 7: the terminal's own colours
};

class TtyTerminal final : public Terminal {
 public:
  TtyTerminal(int input_fd, int output_fd, GlyphEncoding encoding)
      : output_fd_(output_fd), encoding_(encoding), keys_(input_fd, encoding) {
    install_exit_handlers();
    watch_resizes();
    columns_ = window_columns(output_fd_);
    flow_.line.fill(Cell{});
    update_exit_text();
  }

  ~TtyTerminal() override { finish(); }

  std::optional<CursorPosition> start_position() override {
    if (!keys_.is_terminal()) return std::nullopt;
    keys_.enter_raw();
    out_ += codes::kPositionQuery;
    flush();
    std::string reply = keys_.read_reply(kReportWaitMs, [](std::string_view bytes) {
      return find_position_report(bytes).has_value();
    });
    const std::optional<ReportSpan> report = find_position_report(reply);
    if (report) reply.erase(report->begin, report->end - report->begin);
    keys_.unread(reply);
    if (!report) return std::nullopt;
    const CursorPosition at{std::clamp(report->row, 1, kScreenRows),
                            std::clamp(report->column, 1, kScreenColumns)};
    flow_.column = at.column;
    return at;
  }

  void adopt(const ScreenImage& image, bool full_screen) override { take_screen(image, full_screen); }

  void flow_glyph(std::uint8_t ch, std::uint8_t attr) override {
    if (full_screen_) return;
    append_pen_change(out_, flow_.pen, attr, PenColours::kTerminalDefaults);
    flow_.pen = attr;
    write_flow_glyph(ch);
    if (out_.size() >= kFlushAt) flush();
  }

  void flow_newline() override {
    if (full_screen_) return;
    end_flow_colour();
    out_ += codes::kCarriageReturn;
    out_ += codes::kLineFeed;
    flow_.line.fill(Cell{});
    flow_.column = 1;
  }

  void bell() override { out_ += codes::kBell; }

  void enter_full_screen() override {
    full_screen_ = true;
    belief_ = TerminalBelief{};
    update_exit_text();
  }

  void sync(const ScreenImage& image, int scrolled, bool cursor_visible) override {
    if (take_resize()) note_resize();
    if (full_screen_) {
      out_ += render_screen(belief_, image, scrolled, cursor_visible, encoding_);
      last_image_ = image;
      last_cursor_visible_ = cursor_visible;
      have_image_ = true;
    } else {
      rewrite_flow_line(image);
      last_cursor_visible_ = cursor_visible;
      if (cursor_visible) show_flow_cursor();
    }
    update_exit_text();
    flush();
  }

  void echo_line(const std::string&) override {}

  int read_key() override {
    // A key is awaited without a cursor, unless a line is being typed.
    if (!full_screen_ && !last_cursor_visible_ && !flow_cursor_hidden_) {
      out_ += codes::kCursorHidden;
      flow_cursor_hidden_ = true;
      update_exit_text();
    }
    flush();
    return keys_.read_key(g_resize_pipe[0], [this] {
      if (!take_resize()) return;
      note_resize();
      if (full_screen_ && have_image_) {
        out_ += render_screen(belief_, last_image_, 0, last_cursor_visible_, encoding_);
        flush();
      }
    });
  }

  void discard_typeahead() override { keys_.discard_typeahead(); }

  void before_child() override {
    out_ += leave_text();
    flow_cursor_hidden_ = false;
    set_exit_text(output_fd_, "");
    flush();
    raw_before_child_ = keys_.is_raw();
    keys_.leave_raw();
    belief_.pen.reset();
    belief_.cursor_row = 0;
    belief_.cursor_shown = true;
    belief_.autowrap_off = false;
    flow_.pen = 7;
  }

  void after_child(const std::optional<ScreenImage>& shown, bool full_screen) override {
    if (raw_before_child_) keys_.enter_raw();
    if (shown) {
      take_screen(*shown, full_screen);
    } else {
      full_screen_ = full_screen;
      belief_ = TerminalBelief{};
    }
    update_exit_text();
  }

  void finish() override {
    if (finished_) return;
    finished_ = true;
    out_ += leave_text();
    set_exit_text(output_fd_, "");
    flush();
    keys_.leave_raw();
  }

  bool input_is_terminal() const override { return keys_.is_terminal(); }
  bool output_is_terminal() const override { return true; }

 private:
  void flush() { write_out(output_fd_, out_); }

  void write_flow_glyph(std::uint8_t ch) {
    // An 80-column terminal that wraps as soon as column 80 is written
    // would add a line of its own before the program's new line.
    const bool last_column = flow_.column == kScreenColumns && columns_ == kScreenColumns;
    if (last_column) out_ += codes::kAutowrapOff;
    append_glyph(out_, ch, encoding_);
    if (last_column) out_ += codes::kAutowrapOn;
    if (flow_.column <= kScreenColumns) flow_.line[flow_.column - 1] = Cell{ch, flow_.pen};
    ++flow_.column;
  }

  // A new line or an erase takes the current background along.
  void end_flow_colour() {
    if ((flow_.pen & 0x70) == 0) return;
    const auto plain = static_cast<std::uint8_t>(flow_.pen & 0x8F);
    append_pen_change(out_, flow_.pen, plain, PenColours::kTerminalDefaults);
    flow_.pen = plain;
  }

  void show_flow_cursor() {
    if (!flow_cursor_hidden_) return;
    out_ += codes::kCursorShown;
    flow_cursor_hidden_ = false;
  }

  // The line being edited (prompt_line works on the model only): its cells
  // from the first that differs, an erase where it got shorter, the cursor
  // placed.
  void rewrite_flow_line(const ScreenImage& image) {
    const int row = image.row;
    int first = 1;
    while (first <= kScreenColumns && looks_same(flow_.line[first - 1], image.at(row, first))) ++first;
    if (first <= kScreenColumns) {
      int length = kScreenColumns;
      while (length > 0 && looks_same(image.at(row, length), Cell{})) --length;
      move_flow_cursor(first);
      for (int c = first; c <= length; ++c) {
        const Cell cell = image.at(row, c);
        append_pen_change(out_, flow_.pen, cell.attr, PenColours::kTerminalDefaults);
        flow_.pen = cell.attr;
        write_flow_glyph(cell.ch);
      }
      const bool tail_shown = std::any_of(flow_.line.begin() + length, flow_.line.end(),
                                          [](Cell cell) { return !looks_same(cell, Cell{}); });
      if (tail_shown) {
        end_flow_colour();
        out_ += codes::kEraseToLineEnd;
        std::fill(flow_.line.begin() + length, flow_.line.end(), Cell{});
      }
    }
    move_flow_cursor(std::min(image.column, kScreenColumns));
    flow_.column = image.column;
  }

  // Relative moves only: where on the terminal the line is is not known.
  void move_flow_cursor(int column) {
    const int at = flow_.column;
    if (at > kScreenColumns) {  // after column 80 terminals disagree
      out_ += codes::kCarriageReturn;
      if (column > 1) out_ += codes::cursor_right(column - 1);
    } else if (column > at) {
      out_ += codes::cursor_right(column - at);
    } else if (column == 1 && at > 1) {
      out_ += codes::kCarriageReturn;
    } else if (column == at - 1) {
      out_ += codes::kBackspace;
    } else if (column < at) {
      out_ += codes::cursor_left(at - column);
    }
    flow_.column = column;
  }

  void take_screen(const ScreenImage& image, bool full_screen) {
    full_screen_ = full_screen;
    belief_ = TerminalBelief{};
    belief_.screen_known = true;
    belief_.cells = image.cells;
    belief_.cursor_shown = true;
    flow_.pen = 7;
    flow_.column = image.column;
    std::copy_n(&image.at(image.row, 1), kScreenColumns, flow_.line.begin());
  }

  // A terminal may reflow or clear its screen when its size changes.
  void note_resize() {
    columns_ = window_columns(output_fd_);
    belief_ = TerminalBelief{};
  }

  // Modes back as the terminal had them, the cursor at the model's cursor.
  std::string leave_text() const {
    if (!full_screen_) {
      std::string text;
      if (flow_.pen != 7) text += codes::kResetAttributes;
      if (flow_cursor_hidden_) text += codes::kCursorShown;
      return text;
    }
    std::string text;
    text += codes::kResetAttributes;
    text += codes::kWholeScreenScrolls;
    text += codes::kAutowrapOn;
    text += codes::kCursorShown;
    if (have_image_) append_cursor_move(text, last_image_.row, std::min(last_image_.column, kScreenColumns));
    return text;
  }

  void update_exit_text() {
    set_exit_text(output_fd_, full_screen_ ? leave_text() : flowing_exit_text());
  }

  int output_fd_;
  GlyphEncoding encoding_;
  KeyInput keys_;
  std::string out_;
  int columns_ = 0;
  bool full_screen_ = false;
  FlowState flow_;
  TerminalBelief belief_;
  ScreenImage last_image_;
  bool last_cursor_visible_ = false;
  bool flow_cursor_hidden_ = false;  // hidden while a key is awaited in flowing use
  bool have_image_ = false;
  bool raw_before_child_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<Terminal> make_tty_terminal(int input_fd, int output_fd, GlyphEncoding encoding) {
  return std::make_unique<TtyTerminal>(input_fd, output_fd, encoding);
}

}  // namespace qfn
