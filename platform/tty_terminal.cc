#include "platform/tty_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/terminal_renderer.h"

namespace qfn {
namespace {

// ---- What a dying process puts back -------------------------------------
//
// Signal handlers may only read plain memory and make async-signal-safe
// calls, so the restore is prepared ahead: the bytes to write (two slots,
// the live one switched only once the other is complete) and the saved
// modes of the keyboard.

struct ExitRestore {
  int output_fd = -1;
  std::array<std::array<char, 96>, 2> text{};
  std::array<std::size_t, 2> length{};
  volatile sig_atomic_t live = 0;
  termios modes{};
  volatile sig_atomic_t modes_fd = -1;  // -1: nothing to put back
};
ExitRestore g_restore;

constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[NSIG];

void restore_now() {
  const int slot = g_restore.live;
  if (g_restore.output_fd >= 0 && g_restore.length[slot] > 0) {
    [[maybe_unused]] ssize_t ignored =
        ::write(g_restore.output_fd, g_restore.text[slot].data(), g_restore.length[slot]);
  }
  if (g_restore.modes_fd >= 0) ::tcsetattr(g_restore.modes_fd, TCSANOW, &g_restore.modes);
}

extern "C" void on_exit_signal(int signal_number) {
  const int saved_errno = errno;
  restore_now();
  // The previous action (the default: the process ends) runs once this
  // handler returns, the signal being blocked until then.
  ::sigaction(signal_number, &g_previous[signal_number], nullptr);
  ::raise(signal_number);
  errno = saved_errno;
}

void install_exit_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // A stack overflow must still be able to restore the terminal.
  static std::array<char, 64 * 1024> alternate_stack;
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    ::sigaltstack(&stack, nullptr);
  }
  for (int signal_number : kExitSignals) {
    struct sigaction action {};
    action.sa_handler = on_exit_signal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ::sigaction(signal_number, nullptr, &previous);
    // Whoever started us ignoring a signal (nohup) keeps it ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    g_previous[signal_number] = previous;
    ::sigaction(signal_number, &action, nullptr);
  }
}

void set_exit_text(int output_fd, std::string_view text) {
  const int next = 1 - g_restore.live;
  const std::size_t n = std::min(text.size(), g_restore.text[next].size());
  std::memcpy(g_restore.text[next].data(), text.data(), n);
  g_restore.length[next] = n;
  g_restore.output_fd = output_fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_restore.live = next;
}

void set_exit_modes(int fd, const termios* modes) {
  g_restore.modes_fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!modes) return;
  g_restore.modes = *modes;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_restore.modes_fd = fd;
}

// ---- Window size changes --------------------------------------------------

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

// "ESC [ row ; column R" in `bytes`: where it starts and ends.
struct ReportSpan {
  std::size_t begin, end;
  int row, column;
};
std::optional<ReportSpan> find_position_report(std::string_view bytes) {
  for (std::size_t i = bytes.find("\x1b["); i != std::string_view::npos; i = bytes.find("\x1b[", i + 1)) {
    std::size_t j = i + 2;
    auto number = [&](int& n) {
      const std::size_t from = j;
      n = 0;
      while (j < bytes.size() && j - from < 5 && bytes[j] >= '0' && bytes[j] <= '9') n = n * 10 + (bytes[j++] - '0');
      return j > from && j < bytes.size();
    };
    int row = 0, column = 0;
    if (number(row) && bytes[j] == ';' && (++j, number(column)) && bytes[j] == 'R') {
      return ReportSpan{i, j + 1, row, column};
    }
  }
  return std::nullopt;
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
    out_ += "\x1b[6n";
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
    out_ += "\r\n";
    flow_.line.fill(Cell{});
    flow_.column = 1;
  }

  void bell() override { out_ += '\a'; }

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
    }
    update_exit_text();
    flush();
  }

  void echo_line(const std::string&) override {}

  int read_key() override {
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
    if (last_column) out_ += "\x1b[?7l";
    append_glyph(out_, ch, encoding_);
    if (last_column) out_ += "\x1b[?7h";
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
      if (length < kScreenColumns) {
        end_flow_colour();
        out_ += "\x1b[K";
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
      out_ += '\r';
      if (column > 1) out_ += "\x1b[" + std::to_string(column - 1) + "C";
    } else if (column > at) {
      out_ += "\x1b[" + std::to_string(column - at) + "C";
    } else if (column == 1 && at > 1) {
      out_ += '\r';
    } else if (column == at - 1) {
      out_ += '\b';
    } else if (column < at) {
      out_ += "\x1b[" + std::to_string(at - column) + "D";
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
    if (!full_screen_) return flow_.pen == 7 ? "" : "\x1b[0m";
    std::string text = "\x1b[0m\x1b[r\x1b[?7h\x1b[?25h";
    if (have_image_) append_cursor_move(text, last_image_.row, std::min(last_image_.column, kScreenColumns));
    return text;
  }

  void update_exit_text() {
    set_exit_text(output_fd_, full_screen_ ? leave_text() : "\x1b[0m\x1b[?7h");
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
  bool have_image_ = false;
  bool raw_before_child_ = false;
  bool finished_ = false;
};

}  // namespace

KeyInput::KeyInput(int fd, GlyphEncoding encoding) : fd_(fd), terminal_(::isatty(fd) == 1) {
  decoder_.utf8 = terminal_ && encoding == GlyphEncoding::kUtf8;
  decoder_.line_ends = !terminal_;
}

KeyInput::~KeyInput() { leave_raw(); }

void KeyInput::enter_raw() {
  if (!terminal_ || raw_ || ::tcgetattr(fd_, &saved_) != 0) return;
  install_exit_handlers();
  termios raw = saved_;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  set_exit_modes(fd_, &saved_);
  // TCSANOW: keys typed ahead stay for us (or for a child) to read.
  if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
    set_exit_modes(fd_, nullptr);
    return;
  }
  raw_ = true;
}

void KeyInput::leave_raw() {
  if (!raw_) return;
  ::tcsetattr(fd_, TCSANOW, &saved_);
  set_exit_modes(fd_, nullptr);
  raw_ = false;
}

int KeyInput::read_key(int wake_fd, const std::function<void()>& on_wake) {
  for (;;) {
    if (!keys_.empty()) {
      const int key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (!unread_.empty()) {
      decode_keys(decoder_, unread_, keys_);
      unread_.clear();
      continue;
    }
    if (ended_) {
      settle_keys(decoder_, keys_);
      if (keys_.empty()) return kKeyEndOfInput;
      continue;
    }
    enter_raw();
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = ::poll(fds, wake_fd >= 0 ? 2 : 1, decoder_.pending.empty() ? -1 : kEscapeWaitMs);
    if (ready < 0) {
      if (errno != EINTR && errno != EAGAIN) ended_ = true;
      continue;
    }
    if (ready == 0) {
      settle_keys(decoder_, keys_);
      continue;
    }
    if (wake_fd >= 0 && (fds[1].revents & POLLIN) && on_wake) on_wake();
    if (fds[0].revents == 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      decode_keys(decoder_, std::string_view(buffer, static_cast<std::size_t>(n)), keys_);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;
    }
  }
}

void KeyInput::discard_typeahead() {
  if (!terminal_) return;
  ::tcflush(fd_, TCIFLUSH);
  keys_.clear();
  unread_.clear();
  decoder_.pending.clear();
}

std::string KeyInput::read_reply(int timeout_ms, const std::function<bool(std::string_view)>& complete) {
  std::string bytes;
  if (ended_) return bytes;
  enter_raw();
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= timeout_ms) break;
    pollfd fd{fd_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(timeout_ms - waited));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ended_ = true;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (complete(bytes)) break;
  }
  return bytes;
}

void KeyInput::unread(std::string_view bytes) { unread_.append(bytes); }

void write_out(int fd, std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  bytes.clear();
}

std::unique_ptr<Terminal> make_tty_terminal(int input_fd, int output_fd, GlyphEncoding encoding) {
  return std::make_unique<TtyTerminal>(input_fd, output_fd, encoding);
}

}  // namespace qfn
