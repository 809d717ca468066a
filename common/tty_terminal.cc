#include "common/tty_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exit_signals.h"
#include "common/key_input.h"
#include "terminal/terminal_codes.h"
#include "terminal/terminal_renderer.h"
#include "platform/write_out.h"

namespace qfn {
namespace {

// Window size changes and continuing after a stop reach the waits through a
// pipe: the handlers only write a byte to it ('r' resized, 'c' continued,
// the latter from platform/exit_signals.h).
int g_wake_pipe[2] = {-1, -1};

extern "C" void on_resize_signal(int) {
  const int saved_errno = errno;
  [[maybe_unused]] ssize_t ignored = ::write(g_wake_pipe[1], "r", 1);
  errno = saved_errno;
}

void watch_wakes() {
  if (g_wake_pipe[0] >= 0 || ::pipe(g_wake_pipe) != 0) return;
  for (int fd : g_wake_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction action {};
  action.sa_handler = on_resize_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGWINCH, &action, nullptr);
  set_resume_notice(g_wake_pipe[1]);
}

struct Wakes {
  bool resized = false;
  bool continued = false;
  bool any() const { return resized || continued; }
};

// What happened since the last call.
Wakes take_wakes() {
  Wakes wakes;
  char buffer[64];
  for (ssize_t n; g_wake_pipe[0] >= 0 && (n = ::read(g_wake_pipe[0], buffer, sizeof buffer)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) (buffer[i] == 'c' ? wakes.continued : wakes.resized) = true;
  }
  return wakes;
}

// The window's size; 80 x 25 where the terminal does not tell.
struct WindowSize {
  int rows = kScreenRows, columns = kScreenColumns;
};
WindowSize window_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return {};
  return WindowSize{size.ws_row, size.ws_col};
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

// The start-up probe. A glyph sent as UTF-8 (three bytes) and then repeated
// once moves the cursor 2 columns on a UTF-8 terminal that knows REP, 1 on
// one that does not, 3 on a terminal that shows bytes and 4 on one of those
// that repeats. Its bytes are U+28FF, whose UTF-8 form has no byte an 8-bit
// terminal takes as a C1 control (every frame glyph's has one: 0x90 in the
// double line would open a device control string).
constexpr char32_t kProbeGlyph = U'\u28FF';

struct ProbeResult {
  std::optional<CursorPosition> start;
  std::optional<TerminalFindings> findings;
};

ProbeResult read_probe(std::string& reply, bool asked_repeat) {
  ProbeResult result;
  std::optional<ReportSpan> first = find_position_report(reply);
  if (!first) return result;
  reply.erase(first->begin, first->end - first->begin);
  result.start = CursorPosition{first->row, first->column};
  const std::optional<ReportSpan> second = find_position_report(reply);
  if (!second) return result;
  reply.erase(second->begin, second->end - second->begin);
  if (second->row != first->row) return result;  // wrapped at the window's edge
  switch (second->column - first->column) {
    case 1: result.findings = TerminalFindings{true, false}; break;
    case 2: result.findings = TerminalFindings{true, asked_repeat}; break;
    case 3: result.findings = TerminalFindings{false, false}; break;
    case 4: result.findings = TerminalFindings{false, asked_repeat}; break;
    default: break;
  }
  return result;
}

// How long the position query waits for its answer. A terminal that answers
// later (a slow link) has its answer taken out of the keys, or read and
// dropped before the program ends, up to kLateReportMs after the query.
constexpr int kReportWaitMs = 150;
constexpr int kLateReportMs = 1000;
constexpr std::size_t kFlushAt = 8192;  // flowing output waits no longer than this

// The cursor's row while the program prints as ordinary terminal output.
struct FlowState {
  std::array<Cell, kScreenColumns> line{};  // what the terminal's current line shows
  int column = 1;                           // where the next glyph goes, 1-81
  int row = 0;                              // the terminal's row of the cursor; 0: not known
  std::uint8_t pen = 7;                     // 7: the terminal's own colours
};

using SteadyClock = std::chrono::steady_clock;

class TtyTerminal final : public Terminal {
 public:
  TtyTerminal(int input_fd, int output_fd, const TerminalSetup& setup)
      : output_fd_(output_fd), encoding_forced_(setup.encoding_forced), keys_(input_fd, setup.encoding) {
    target_.caps = setup.caps;
    target_.encoding = setup.encoding;
    install_exit_handlers();
    watch_wakes();
    // Ctrl+C while no key is awaited is the break ending too.
    if (keys_.is_terminal()) set_break_keys(true);
    take_window_size();
    flow_.line.fill(Cell{});
    update_exit_text();
  }

  ~TtyTerminal() override { finish(); }

  std::optional<CursorPosition> start_position() override {
    const std::optional<CursorPosition> at = ask_position();
    if (!at) return std::nullopt;
    return CursorPosition{std::clamp(at->row, 1, kScreenRows), std::clamp(at->column, 1, kScreenColumns)};
  }

  std::optional<TerminalFindings> findings() const override { return findings_; }

  void take_findings(const TerminalFindings& findings) override {
    findings_ = findings;
    target_.repeat_works = findings.repeat_works;
    if (!encoding_forced_) set_encoding(findings.utf8 ? GlyphEncoding::kUtf8 : GlyphEncoding::kRawCp437);
  }

  void adopt(const ScreenImage& image, bool full_screen) override {
    take_screen(image, full_screen);
    // The parent left the terminal's cursor at its model's cursor.
    flow_.row = image.row;
    flow_trusted_ = window_.columns >= kScreenColumns;
  }

  void flow_glyph(std::uint8_t ch, std::uint8_t attr) override {
    if (full_screen_) return;
    mirror_window_scroll();
    append_pen_change(out_, target_, flow_.pen, attr, PenColours::kTerminalDefaults);
    flow_.pen = attr;
    write_flow_glyph(ch);
    if (out_.size() >= kFlushAt) flush();
  }

  void flow_newline() override {
    if (full_screen_) return;
    mirror_window_scroll();
    end_flow_colour();
    const TerminalCaps& caps = target_.caps;
    // The next line, scrolling at the bottom: "\r\n" everywhere.
    out_ += caps.carriage_return.empty() ? "\r" : caps.carriage_return;
    out_ += caps.scroll_forward.empty() ? "\n" : caps.scroll_forward;
    flow_.line.fill(Cell{});
    flow_.column = 1;
    if (flow_.row > 0) flow_.row = std::min(flow_.row + 1, window_.rows);
  }

  void bell() override { out_ += target_.caps.bell; }

  void enter_full_screen() override {
    full_screen_ = true;
    belief_ = TerminalBelief{};
    if (!take_over_flowed_screen()) erase_for_full_screen();
    update_exit_text();
  }

  void sync(const ScreenImage& image, int scrolled, bool cursor_visible) override {
    note_wakes(take_wakes());
    if (full_screen_) {
      out_ += render_screen(belief_, image, scrolled, cursor_visible, target_);
      last_image_ = image;
      last_cursor_visible_ = cursor_visible;
      have_image_ = true;
    } else {
      if (scrolled > 0) mirror_window_scroll();
      rewrite_flow_line(image);
      last_cursor_visible_ = cursor_visible;
      if (cursor_visible) show_flow_cursor();
      flow_image_ = image;
      have_flow_image_ = true;
    }
    update_exit_text();
    flush();
  }

  void echo_line(const std::string&) override {}

  int read_key() override {
    if (take_break_request()) return kKeyCtrlC;
    // A key is awaited without a cursor, unless a line is being typed.
    if (!full_screen_ && !last_cursor_visible_ && !flow_cursor_hidden_) hide_flow_cursor();
    if (full_screen_ && !last_cursor_visible_) {
      out_ += hide_cursor(belief_, target_);
      update_exit_text();
    }
    flush();
    return keys_.read_key(g_wake_pipe[0], [this] {
      const Wakes wakes = take_wakes();
      if (!wakes.any()) return;
      note_wakes(wakes);
      if (full_screen_ && have_image_) {
        out_ += render_screen(belief_, last_image_, 0, last_cursor_visible_, target_);
      } else if (!full_screen_ && !last_cursor_visible_) {
        hide_flow_cursor();
      }
      flush();
    });
  }

  // A Ctrl+C typed while no key was awaited is typed ahead too.
  void discard_typeahead() override {
    keys_.discard_typeahead();
    take_break_request();
  }

  void before_child() override {
    // The child starts at the model's cursor: the output stands there.
    if (!full_screen_ && window_scroll_pending_ && have_flow_image_) {
      out_ += target_.caps.move_to(flow_image_.row, std::min(flow_image_.column, kScreenColumns));
      flow_.row = flow_image_.row;
    }
    window_scroll_pending_ = false;
    out_ += leave_text();
    flow_cursor_hidden_ = false;
    set_exit_text(output_fd_, "");
    flush();
    raw_before_child_ = keys_.is_raw();
    keys_.leave_raw();
    belief_.pen.reset();
    belief_.cursor_shown = true;
    belief_.autowrap_off = false;
    flow_.pen = 7;
  }

  void after_child(const std::optional<ScreenImage>& shown, bool full_screen) override {
    if (raw_before_child_) keys_.enter_raw();
    // The program's own break handling rests while a child runs.
    take_break_request();
    if (shown) {
      // Where the child's flowing output left the terminal's cursor, if the
      // terminal says (in full-screen use a child leaves it at its cursor;
      // one that printed nothing left it where it was).
      const bool printed = !have_flow_image_ || !(*shown == flow_image_);
      const int row_before = flow_.row;
      take_screen(*shown, full_screen);
      if (!full_screen && printed && position_answered_) {
        flow_.row = ask_position().value_or(CursorPosition{0, 0}).row;
      } else {
        flow_.row = printed ? shown->row : row_before;
      }
      flow_trusted_ = window_.columns >= kScreenColumns;
      window_scroll_pending_ = shown->row == kScreenRows && flow_.row == kScreenRows;
    } else {
      // What the child left is not known: it stays until written over.
      full_screen_ = full_screen;
      belief_ = TerminalBelief{};
      belief_.screen_known = true;
      belief_.unsure.set();
      flow_.row = 0;
    }
    update_exit_text();
  }

  void finish() override {
    if (finished_) return;
    finished_ = true;
    out_ += leave_text();
    set_exit_text(output_fd_, "");
    flush();
    drop_late_reports();
    keys_.leave_raw();
  }

  bool input_is_terminal() const override { return keys_.is_terminal(); }
  bool output_is_terminal() const override { return true; }

 private:
  void flush() { write_out(output_fd_, out_); }

  void take_window_size() {
    window_ = window_size(output_fd_);
    target_.window_rows = window_.rows;
    target_.window_columns = window_.columns;
  }

  // Asks the terminal where its cursor is, the first time with the probe
  // (not again once it did not answer, nor where its entry has no cursor
  // report). Keys typed meanwhile stay keys.
  std::optional<CursorPosition> ask_position() {
    const TerminalCaps& caps = target_.caps;
    if (!keys_.is_terminal() || caps.position_query.empty() || position_unanswered_) return std::nullopt;
    keys_.enter_raw();
    out_ += caps.position_query;
    const bool probe = !encoding_forced_ && !findings_ && !position_answered_ && !caps.save_cursor.empty();
    const bool ask_repeat = probe && !caps.repeat_last(1).empty();
    if (probe) out_ += probe_text(ask_repeat);
    flush();
    position_asked_at_ = SteadyClock::now();
    const int reports = probe ? 2 : 1;
    std::string reply = keys_.read_reply(kReportWaitMs, [reports](std::string_view bytes) {
      const std::optional<ReportSpan> first = find_position_report(bytes);
      return first && (reports == 1 || find_position_report(bytes.substr(first->end)).has_value());
    });
    ProbeResult found = read_probe(reply, ask_repeat);
    keys_.unread(reply);
    if (probe) take_probe_findings(found.findings);
    if (!found.start) {
      position_unanswered_ = true;
      keys_.drop_late_replies(reports, [](std::string_view bytes) -> std::optional<std::pair<std::size_t, std::size_t>> {
        const std::optional<ReportSpan> span = find_position_report(bytes);
        if (!span) return std::nullopt;
        return std::pair{span->begin, span->end};
      });
      return std::nullopt;
    }
    position_answered_ = true;
    flow_.row = found.start->row;
    // A program that starts on row 25 (or takes the screen back there after
    // another) scrolls rows 1-24 before its output goes on.
    window_scroll_pending_ = found.start->row == kScreenRows;
    flow_.column = std::clamp(found.start->column, 1, kScreenColumns);
    flow_trusted_ = window_.columns >= kScreenColumns;
    return found.start;
  }

  // An answer to the position query that has not come yet must not reach
  // the shell as typed text once the program has ended.
  void drop_late_reports() {
    const int late = keys_.late_replies();
    if (late == 0) return;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - position_asked_at_).count();
    keys_.read_reply(std::max<int>(1, kLateReportMs - static_cast<int>(waited)), [late](std::string_view bytes) {
      int found = 0;
      for (auto span = find_position_report(bytes); span && found < late; span = find_position_report(bytes)) {
        ++found;
        bytes.remove_prefix(span->end);
      }
      return found == late;
    });
  }

  // The flowed text is where the model has it, or lower by whole rows (the
  // model's window scrolled where the terminal only moved down, or the
  // program started below row 25): the terminal scrolls up by as many rows
  // and the screen is taken over as it is, nothing erased. False when where
  // the text is cannot be told.
  // The model's window scrolls once before the output goes on when the
  // cursor stood on row 25 (at the start, or after another program); the
  // terminal does the same, so that the output goes on at the model's row 24
  // with row 25 as it was.
  void mirror_window_scroll() {
    if (!window_scroll_pending_) return;
    window_scroll_pending_ = false;
    const TerminalCaps& caps = target_.caps;
    if (!flow_trusted_ || flow_.row != kScreenRows || caps.csr.empty() || caps.scroll_forward.empty()) return;
    out_ += caps.scroll_region(1, kScreenRows - 1);
    out_ += caps.move_to(kScreenRows - 1, 1);
    out_ += caps.scroll_forward;
    out_ += caps.scroll_region(1, window_.rows);
    out_ += caps.move_to(kScreenRows - 1, std::min(flow_.column, kScreenColumns));
    flow_.row = kScreenRows - 1;
    flow_.line.fill(Cell{});
  }

  bool take_over_flowed_screen() {
    if (!flow_trusted_ || flow_.row <= 0 || !have_flow_image_) return false;
    const int shift = flow_.row - flow_image_.row;
    const TerminalCaps& caps = target_.caps;
    if (shift < 0 || (shift > 0 && caps.scroll_forward.empty())) return false;
    if (shift > 0) {
      out_ += caps.sgr_reset;
      out_ += caps.move_to(window_.rows, 1);
      for (int i = 0; i < shift; ++i) out_ += caps.scroll_forward;
    }
    belief_.screen_known = true;
    belief_.cells = flow_image_.cells;
    belief_.unsure = flow_image_.unknown;
    // Below the cursor the terminal shows whatever it had, or new blank rows;
    // after a scroll the cursor's row was another row before.
    const int first_unsure = (flow_image_.row - (shift > 0 ? 1 : 0)) * kScreenColumns;
    for (int i = first_unsure; i < kScreenCells; ++i) belief_.unsure.set(i);
    return true;
  }

  // Where the flowed text is cannot be told: the terminal is erased, so
  // that what the model does not know shows as the blank it reads back as.
  void erase_for_full_screen() {
    const TerminalCaps& caps = target_.caps;
    belief_.screen_known = true;
    belief_.unsure.set();
    if (caps.clear.empty() || !caps.erase_in_pen_colour) return;
    append_pen_change(out_, target_, std::nullopt, 0x07, PenColours::kExact);
    out_ += caps.clear;
    belief_.pen = 0x07;
    belief_.cells.fill(Cell{});
    belief_.unsure.reset();
  }

  void hide_flow_cursor() {
    out_ += target_.caps.cursor_hidden;
    flow_cursor_hidden_ = !target_.caps.cursor_hidden.empty();
    update_exit_text();
  }

  void write_flow_glyph(std::uint8_t ch) {
    // An 80-column terminal that wraps as soon as column 80 is written
    // would add a line of its own before the program's new line.
    const bool last_column = flow_.column == kScreenColumns && window_.columns == kScreenColumns;
    if (last_column) out_ += target_.caps.autowrap_off;
    append_glyph(out_, ch, target_.encoding);
    if (last_column) out_ += target_.caps.autowrap_on;
    if (flow_.column <= kScreenColumns) flow_.line[flow_.column - 1] = Cell{ch, flow_.pen};
    ++flow_.column;
  }

  // A new line or an erase takes the current background along.
  void end_flow_colour() {
    if (background_of(flow_.pen) == 0) return;
    const std::uint8_t plain = attribute_of(foreground_of(flow_.pen), 0, blinks(flow_.pen));
    append_pen_change(out_, target_, flow_.pen, plain, PenColours::kTerminalDefaults);
    flow_.pen = plain;
  }

  void show_flow_cursor() {
    if (!flow_cursor_hidden_) return;
    out_ += target_.caps.cursor_shown;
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
        append_pen_change(out_, target_, flow_.pen, cell.attr, PenColours::kTerminalDefaults);
        flow_.pen = cell.attr;
        write_flow_glyph(cell.ch);
      }
      const bool tail_shown = std::any_of(flow_.line.begin() + length, flow_.line.end(),
                                          [](Cell cell) { return !looks_same(cell, Cell{}); });
      if (tail_shown) {
        end_flow_colour();
        erase_flow_tail(length);
        std::fill(flow_.line.begin() + length, flow_.line.end(), Cell{});
      }
    }
    move_flow_cursor(std::min(image.column, kScreenColumns));
    flow_.column = image.column;
  }

  // From the cursor to the end of the line, after the first `length` cells.
  void erase_flow_tail(int length) {
    const TerminalCaps& caps = target_.caps;
    if (!caps.erase_to_line_end.empty()) {
      out_ += caps.erase_to_line_end;
      return;
    }
    int last = kScreenColumns;
    while (last > length && looks_same(flow_.line[last - 1], Cell{})) --last;
    const int at = flow_.column;
    for (int c = at; c <= last; ++c) write_flow_glyph(' ');
    move_flow_cursor(at);
  }

  // Relative moves only: where on the terminal the line is is not known.
  void move_flow_cursor(int column) {
    const TerminalCaps& caps = target_.caps;
    auto right = [&](int n) {
      const std::string counted = caps.right(n);
      if (!counted.empty()) return counted;
      std::string steps;
      for (int i = 0; i < n; ++i) steps += caps.right_one;
      return steps;
    };
    const int at = flow_.column;
    if (at > kScreenColumns) {  // after column 80 terminals disagree
      out_ += caps.carriage_return;
      if (column > 1) out_ += right(column - 1);
    } else if (column > at) {
      out_ += right(column - at);
    } else if (column == 1 && at > 1) {
      out_ += caps.carriage_return;
    } else if (column < at) {
      const std::string counted = caps.left(at - column);
      if (column == at - 1 || counted.empty()) {
        for (int i = column; i < at; ++i) out_ += caps.backspace;
      } else {
        out_ += counted;
      }
    }
    flow_.column = column;
  }

  // The probe's bytes after the first position query: the cursor saved, the
  // glyph (repeated once when `repeat`), the second query, then the probe
  // erased (its at most 4 cells) and the cursor put back.
  std::string probe_text(bool repeat) const {
    const TerminalCaps& caps = target_.caps;
    std::string text = caps.save_cursor;
    append_utf8(text, kProbeGlyph);
    if (repeat) text += caps.repeat_last(1);
    text += caps.position_query;
    text += caps.restore_cursor;
    const std::string erase = caps.erase_characters(4);
    text += erase.empty() ? caps.erase_to_line_end : erase;
    return text;
  }

  // No answer: the locale has said what the terminal shows, REP is not used.
  void take_probe_findings(const std::optional<TerminalFindings>& found) {
    if (found) take_findings(*found);
  }

  void set_encoding(GlyphEncoding encoding) {
    target_.encoding = encoding;
    keys_.set_encoding(encoding);
  }

  // A program of this project showed `image` (it leaves no scroll region).
  void take_screen(const ScreenImage& image, bool full_screen) {
    full_screen_ = full_screen;
    belief_ = TerminalBelief{};
    belief_.whole_screen_scrolls = true;
    belief_.screen_known = true;
    belief_.cells = image.cells;
    belief_.unsure = image.unknown;
    belief_.cursor_shown = true;
    // A program of this project leaves the cursor where its screen has it.
    if (full_screen && image.column <= kScreenColumns) {
      belief_.cursor_row = image.row;
      belief_.cursor_column = image.column;
    }
    flow_.pen = 7;
    flow_.column = image.column;
    std::copy_n(&image.at(image.row, 1), kScreenColumns, flow_.line.begin());
  }

  // A terminal may reflow or clear its screen when its size changes; after
  // a stop the shell (and whatever ran meanwhile) has had it. Either way the
  // whole known screen is painted again, and the flowed text's place is no
  // longer known.
  void note_wakes(const Wakes& wakes) {
    if (!wakes.any()) return;
    take_window_size();
    const bool whole_screen_scrolls = belief_.whole_screen_scrolls && !wakes.continued;
    belief_ = TerminalBelief{};
    belief_.whole_screen_scrolls = whole_screen_scrolls;
    flow_trusted_ = false;
    if (wakes.continued) {
      // The stop put colours and cursor back as they were.
      flow_.pen = 7;
      flow_cursor_hidden_ = false;
    }
  }

  // Modes back as the terminal had them, the cursor at the model's cursor:
  // only what this program changed (a mode is sent when it changes).
  std::string leave_text() const {
    const TerminalCaps& caps = target_.caps;
    std::string text;
    if (!full_screen_) {
      if (flow_.pen != 7) text += caps.sgr_reset;
      if (flow_cursor_hidden_) text += caps.cursor_shown;
      return text;
    }
    if (belief_.pen) text += caps.sgr_reset;
    if (belief_.autowrap_off) text += caps.autowrap_on;
    if (belief_.cursor_shown == false) text += caps.cursor_shown;
    if (have_image_) {
      const int row = last_image_.row;
      const int column = std::min(last_image_.column, kScreenColumns);
      if (belief_.cursor_row != row || belief_.cursor_column != column) text += caps.move_to(row, column);
    }
    return text;
  }

  // What a signal leaves behind in flowing use: whatever pen, autowrap or
  // cursor change was under way is undone.
  std::string flowing_exit_text() const {
    const TerminalCaps& caps = target_.caps;
    return caps.sgr_reset + caps.autowrap_on + caps.cursor_shown;
  }

  void update_exit_text() {
    set_exit_text(output_fd_, full_screen_ ? leave_text() : flowing_exit_text());
  }

  int output_fd_;
  RenderTarget target_;
  bool encoding_forced_;
  std::optional<TerminalFindings> findings_;
  KeyInput keys_;
  std::string out_;
  WindowSize window_;
  bool full_screen_ = false;
  FlowState flow_;
  bool flow_trusted_ = false;  // the terminal's rows are the model's (flow_.row on)
  ScreenImage flow_image_;     // the model at the last sync in flowing use
  bool have_flow_image_ = false;
  bool window_scroll_pending_ = false;
  bool position_answered_ = false;
  bool position_unanswered_ = false;
  SteadyClock::time_point position_asked_at_;
  TerminalBelief belief_;
  ScreenImage last_image_;
  bool last_cursor_visible_ = false;
  bool flow_cursor_hidden_ = false;  // hidden while a key is awaited in flowing use
  bool have_image_ = false;
  bool raw_before_child_ = false;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<Terminal> make_tty_terminal(int input_fd, int output_fd, const TerminalSetup& setup) {
  return std::make_unique<TtyTerminal>(input_fd, output_fd, setup);
}

}  // namespace qfn
