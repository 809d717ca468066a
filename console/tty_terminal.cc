// How the operator's terminal flows text, keeps the model's screen shown and is put back.
#include "console/tty_terminal.h"

#include <termios.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "console/cursor_colour.h"
#include "console/flow_output.h"
#include "console/key_input.h"
#include "console/position_question.h"
#include "platform/exit_signals.h"
#include "platform/tty_device.h"
#include "platform/write_out.h"
#include "terminal/terminal_renderer.h"

namespace qfn {
namespace {

constexpr std::size_t kFlushAt = 8192;  // flowing output waits no longer than this
constexpr int kProbeCells = 4;          // the most the probe's glyph and its repeat cover

// The terminal in full-screen use: what it is believed to show, and the
// model it was last brought up to.
struct FullScreenUse {
  TerminalBelief belief;
  std::optional<ScreenImage> last_image;
};

class TtyTerminal final : public Terminal {
 public:
  TtyTerminal(int input_fd, int output_fd, const TerminalSetup& setup)
      : output_fd_(output_fd),
        encoding_forced_(setup.encoding_forced),
        eight_bit_(setup.eight_bit),
        locale_utf8_(!setup.encoding_forced && setup.encoding == GlyphEncoding::kUtf8),
        keys_(input_fd, setup.encoding) {
    // Input from elsewhere (a file, /dev/null): the terminal is asked and
    // answers through the device itself.
    if (!keys_.is_terminal()) {
      answers_fd_ = tty::open_answers(output_fd);
      if (answers_fd_ >= 0) answers_ = std::make_unique<KeyInput>(answers_fd_, setup.encoding);
    }
    target_.caps = setup.caps;
    target_.encoding = setup.encoding;
    cursor_colouring_ = cursor_colouring(setup.caps, std::nullopt);
    install_exit_handlers();
    wake_fd_ = tty::watch_window_and_resume();
    // Ctrl+C while no key is awaited is the break ending too.
    if (keys_.is_terminal()) set_break_keys(true);
    take_window_size();
  }

  ~TtyTerminal() override {
    finish();
    answers_.reset();
    tty::close_answers(answers_fd_);
  }

  std::optional<CursorPosition> start_position() override {
    probe_wanted_ = !findings_ && !encoding_forced_;
    const std::optional<CursorPosition> at = ask_position(true);
    if (!at) return std::nullopt;
    // The console works on row 24 when the cursor stood on row 25.
    if (FlowOutput* flow = flowing())
      flow->model_row = std::min(std::clamp(at->row, 1, kScreenRows), kScrollRows);
    return CursorPosition{std::clamp(at->row, 1, kScreenRows),
                          std::clamp(at->column, 1, kScreenColumns)};
  }

  std::optional<TerminalFindings> findings() const override { return findings_; }

  void take_findings(const TerminalFindings& findings) override {
    findings_ = findings;
    target_.repeat_works = findings.repeat_works;
    if (encoding_forced_) return;
    set_encoding(findings.utf8     ? GlyphEncoding::kUtf8
                 : findings.latin1 ? GlyphEncoding::kLatin1
                                   : GlyphEncoding::kRawCp437);
  }

  void adopt(const ScreenImage& image, bool full_screen) override {
    take_screen(image, full_screen);
    // The parent left the terminal's cursor at its model's cursor.
    know_row(image.row);
  }

  // The probe's cells are the next glyphs' own: it goes now, or not at all
  // once something else was written.
  void before_glyphs(int count) override {
    FlowOutput* flow = flowing();
    if (probe_wanted_ && flow && count >= kProbeCells &&
        flow->column + kProbeCells - 1 <= target_.window_columns) {
      // The probe goes where the glyphs go: after the model's scroll of a
      // start on row 25.
      flow->mirror_window_scroll(out_, target_);
      probe();
    }
  }

  void flow_glyph(std::uint8_t ch, std::uint8_t attr) override {
    FlowOutput* flow = flowing();
    if (!flow) return;
    probe_wanted_ = false;
    flow->glyph(out_, target_, ch, attr);
    if (out_.size() >= kFlushAt) flush();
  }

  void flow_newline() override {
    probe_wanted_ = false;
    FlowOutput* flow = flowing();
    if (!flow) return;
    flow->line_feed_returns = line_feeds_return();
    flow->newline(out_, target_);
  }

  void bell() override { out_ += target_.caps.bell; }

  // The flowed text is taken over where it stands, or the terminal erased,
  // so that what the model does not know shows as the blank it reads back
  // as.
  void enter_full_screen() override {
    probe_wanted_ = false;
    const FlowOutput* flow = flowing();
    if (!flow) return;
    FullScreenUse full;
    if (!take_over_flowed_screen(*flow, full.belief)) out_ += erase_window(full.belief, target_);
    use_ = std::move(full);
  }

  // The clear erases the whole window after a probe, whose glyph may stand
  // anywhere; otherwise only where the window is larger than the model.
  void screen_cleared(std::uint8_t attr) override {
    clear_attr_ = attr;
    const bool probed = probe_wanted_ && probe();
    clear_pending_ =
        probed || target_.window_rows > kScreenRows || target_.window_columns > kScreenColumns;
  }

  void sync(const ScreenImage& image, int scrolled, bool cursor_visible) override {
    note_wakes(tty::take_wakes());
    if (cursor_visible) colour_cursor();
    if (FullScreenUse* full = full_screen_use()) {
      // What the window shows past the model goes with the model's clear.
      if (clear_pending_) out_ += erase_window(full->belief, target_, clear_attr_ & 0x7F);
      clear_pending_ = false;
      target_.line_feed_returns = line_feeds_return();
      out_ += render_screen(full->belief, image, scrolled, cursor_visible, target_);
      full->last_image = image;
    } else {
      FlowOutput& flow = std::get<FlowOutput>(use_);
      if (scrolled > 0) flow.mirror_window_scroll(out_, target_);
      flow.rewrite_line(out_, target_, image);
      if (cursor_visible) flow.show_cursor(out_, target_.caps);
      flow.synced = image;
    }
    last_cursor_visible_ = cursor_visible;
    flush();
  }

  void echo_line(const std::string&) override {}

  int read_key() override {
    if (take_break_request()) return kKeyCtrlC;
    // A key is awaited without a cursor, unless a line is being typed.
    if (!last_cursor_visible_) hide_waiting_cursor();
    flush();
    return keys_.read_key(wake_fd_, [this] {
      const tty::Wakes wakes = tty::take_wakes();
      if (!wakes.any()) return;
      note_wakes(wakes);
      if (last_cursor_visible_) colour_cursor();
      FullScreenUse* full = full_screen_use();
      if (full && full->last_image) {
        out_ += render_screen(full->belief, *full->last_image, 0, last_cursor_visible_, target_);
      } else if (!full && !last_cursor_visible_) {
        hide_waiting_cursor();
      }
      flush();
    });
  }

  // A Ctrl+C typed while no key was awaited is typed ahead too.
  void discard_typeahead() override {
    keys_.discard_typeahead();
    take_break_request();
  }

  // A child gets the findings through the hand-over (the reader painting
  // the menu's frame), so the probe goes now if it has not; what the child
  // writes may not cover it, so it goes on the alternate screen, or where
  // the entry has none its cells are erased again (the child's output
  // starts there, on the blanks that follow the cursor of a shell). Asked
  // by the child instead, the question would take keys typed ahead for this
  // program.
  void before_child() override {
    if (probe_wanted_ && !target_.caps.alternate_screen_on.empty()) {
      probe(ProbePlace::kOffScreen);
    } else if (probe_wanted_ && flowing() &&
               flowing()->column + kProbeCells - 1 <= target_.window_columns) {
      probe(ProbePlace::kErased);
    }
    probe_wanted_ = false;
    out_ += leave_text();
    cursor_coloured_ = false;
    lent_ = true;
    flush();
    keys_.lend(keep_keys_);
    if (answers_) answers_->leave_raw();
    // The terminal went back to its own pen, autowrap and cursor, the
    // cursor to the model's.
    if (FullScreenUse* full = full_screen_use()) {
      full->belief.pen.reset();
      full->belief.cursor_shown = true;
      full->belief.autowrap_off = false;
      full->belief.notice_row = 0;
      if (full->last_image) {
        full->belief.cursor_row = full->last_image->row;
        full->belief.cursor_column = std::min(full->last_image->column, kScreenColumns);
      }
    } else {
      std::get<FlowOutput>(use_).pen = 7;
      std::get<FlowOutput>(use_).cursor_hidden = false;
    }
  }

  void keep_keys_across_children(bool on) override { keep_keys_ = on; }

  void after_child(const std::optional<ScreenImage>& shown, bool full_screen) override {
    keys_.take_back();
    lent_ = false;
    // The program's own break handling rests while a child runs.
    take_break_request();
    if (shown) {
      // Where the child's flowing output left the terminal's cursor, if the
      // terminal says (in full-screen use a child leaves it at its cursor;
      // one that printed nothing left it where it was).
      const FlowOutput* before = flowing();
      const bool printed = !before || !before->synced || !(*shown == *before->synced);
      const int row_before = before ? before->row : 0;
      take_screen(*shown, full_screen);
      if (FlowOutput* flow = flowing()) {
        if (printed && question_.answered()) {
          know_row(ask_position().value_or(CursorPosition{0, 0}).row);
        } else {
          know_row(printed ? shown->row : row_before);
        }
        flow->window_scroll_pending = shown->row == kScreenRows && flow->row == kScreenRows;
      }
    } else if (full_screen) {
      // What the child left is not known: it stays until written over.
      FullScreenUse full;
      full.belief.screen_known = true;
      full.belief.unsure.set();
      if (const FullScreenUse* was = full_screen_use()) full.last_image = was->last_image;
      use_ = std::move(full);
    } else {
      if (!flowing()) use_ = FlowOutput{};
      flowing()->row = 0;
    }
  }

  void finish() override {
    if (finished_) return;
    finished_ = true;
    out_ += leave_text();
    cursor_coloured_ = false;
    flush();
    question_.drop_late_answers(answer_input());
    keys_.leave_raw();
    if (answers_) answers_->leave_raw();
  }

  bool input_is_terminal() const override { return keys_.is_terminal(); }
  bool output_is_terminal() const override { return true; }

 private:
  // Every byte goes out here, and with it what an exit signal is to send
  // for the terminal as these bytes leave it: the exit text changes only
  // with what the terminal is sent. Nothing while the terminal is lent to
  // a child or given back for good.
  void flush() {
    set_exit_text(output_fd_, lent_ || finished_  ? std::string()
                              : full_screen_use() ? leave_text(false)
                                                  : flowing_exit_text());
    write_out(output_fd_, out_);
  }

  // Where the terminal's answers come from: the keys, or the device.
  KeyInput& answer_input() { return answers_ ? *answers_ : keys_; }

  // 80 x 25 where the terminal does not tell.
  void take_window_size() {
    const tty::WindowSize window =
        tty::window_size(output_fd_).value_or(tty::WindowSize{kScreenRows, kScreenColumns});
    target_.window_rows = window.rows;
    target_.window_columns = window.columns;
  }

  // The position alone: the probe waits for output that covers it. Where
  // the probe is still to decide what the terminal shows, this answer is
  // waited for as long as the probe's: without it no probe follows. The
  // start's question asks the cursor's colour too, where the entry cannot
  // set it.
  std::optional<CursorPosition> ask_position(bool at_start = false) {
    const Asking asking{.probe = false,
                        .place = ProbePlace::kCovered,
                        .probe_decides = probe_wanted_ && !locale_utf8_,
                        .cursor_colour = at_start && asks_cursor_colour(target_.caps)};
    const std::optional<PositionAnswer> answer =
        question_.ask(answer_input(), target_.caps, asking, send_now());
    if (!answer) return std::nullopt;
    if (answer->cursor_colour)
      cursor_colouring_ = cursor_colouring(target_.caps, answer->cursor_colour);
    if (FlowOutput* flow = flowing()) {
      know_row(answer->at.row);
      // A program that starts on row 25 (or takes the screen back there
      // after another) scrolls rows 1-24 before its output goes on.
      flow->window_scroll_pending = answer->at.row == kScreenRows;
      flow->column = std::clamp(answer->at.column, 1, kScreenColumns);
    }
    return answer->at;
  }

  // The terminal's row of the cursor (0: not known); its rows are the
  // model's where the window is wide enough that no model row wraps.
  void know_row(int row) {
    FlowOutput* flow = flowing();
    if (!flow) return;
    flow->row = row;
    flow->rows_trusted = target_.window_columns >= kScreenColumns;
  }

  std::function<void(std::string_view)> send_now() {
    return [this](std::string_view bytes) {
      out_ += bytes;
      flush();
    };
  }

  // Asks with the probe, once; true when it went out. No finding: the
  // locale has said what the terminal shows, REP is not used.
  bool probe(ProbePlace place = ProbePlace::kCovered) {
    probe_wanted_ = false;
    if (findings_ || encoding_forced_) return false;
    const Asking asking{
        .probe = true, .place = place, .probe_decides = !locale_utf8_, .cursor_colour = false};
    const std::optional<PositionAnswer> answer =
        question_.ask(answer_input(), target_.caps, asking, send_now());
    if (answer && answer->findings) {
      TerminalFindings found = *answer->findings;
      found.latin1 = !found.utf8 && eight_bit_ == GlyphEncoding::kLatin1;
      take_findings(found);
    }
    return answer.has_value();
  }

  // The flowed text is where the model has it, or lower by whole rows (the
  // model's window scrolled where the terminal only moved down, or the
  // program started below row 25): the terminal scrolls up by as many rows
  // and the screen is taken over as it is, nothing erased. False when where
  // the text is cannot be told.
  bool take_over_flowed_screen(const FlowOutput& flow, TerminalBelief& belief) {
    if (!flow.rows_trusted || flow.row <= 0 || !flow.synced) return false;
    const ScreenImage& flowed = *flow.synced;
    const int shift = flow.row - flowed.row;
    const TerminalCaps& caps = target_.caps;
    if (shift < 0 || (shift > 0 && caps.scroll_forward.empty())) return false;
    if (shift > 0) {
      out_ += caps.sgr_reset;
      out_ += caps.move_to(target_.window_rows, 1);
      for (int i = 0; i < shift; ++i) out_ += caps.scroll_forward;
    }
    belief.screen_known = true;
    belief.cells = flowed.cells;
    belief.unsure = flowed.unknown;
    // Below the cursor the terminal shows whatever it had, or new blank rows;
    // after a scroll the cursor's row was another row before.
    const int first_unsure = (flowed.row - (shift > 0 ? 1 : 0)) * kScreenColumns;
    for (int i = first_unsure; i < kScreenCells; ++i) belief.unsure.set(i);
    return true;
  }

  void hide_waiting_cursor() {
    if (FullScreenUse* full = full_screen_use()) {
      out_ += hide_cursor(full->belief, target_);
    } else if (!std::get<FlowOutput>(use_).cursor_hidden) {
      std::get<FlowOutput>(use_).hide_cursor(out_, target_.caps);
    }
  }

  void set_encoding(GlyphEncoding encoding) {
    target_.encoding = encoding;
    keys_.set_encoding(encoding);
  }

  // A program of this project showed `image` (it leaves no scroll region).
  void take_screen(const ScreenImage& image, bool full_screen) {
    if (!full_screen) {
      if (!flowing()) use_ = FlowOutput{};
      flowing()->take_screen(image);
      return;
    }
    FullScreenUse full;
    full.belief.whole_screen_scrolls = true;
    full.belief.screen_known = true;
    full.belief.cells = image.cells;
    full.belief.unsure = image.unknown;
    full.belief.cursor_shown = true;
    // A program of this project leaves the cursor where its screen has it.
    if (image.column <= kScreenColumns) {
      full.belief.cursor_row = image.row;
      full.belief.cursor_column = image.column;
    }
    if (const FullScreenUse* was = full_screen_use()) full.last_image = was->last_image;
    use_ = std::move(full);
  }

  // A terminal may reflow or clear its screen when its size changes; after
  // a stop the shell (and whatever ran meanwhile) has had it. Either way the
  // whole known screen is painted again, and the flowed text's place is no
  // longer known. Where the window changed size in full-screen use, the
  // terminal may have moved text about (re-wrapped its lines, as tmux and
  // VTE do): it is erased first, so that nothing shows that the program
  // did not write there. So it is after a stop in a window larger than the
  // model, where the shell's lines past its 80 x 25 would stay, and after
  // one the window changed size in: the resize's signal went to the shell.
  void note_wakes(const tty::Wakes& wakes) {
    if (!wakes.any()) return;
    const int rows = target_.window_rows;
    const int columns = target_.window_columns;
    take_window_size();
    const bool resized =
        wakes.resized || rows != target_.window_rows || columns != target_.window_columns;
    const bool past_model =
        target_.window_rows > kScreenRows || target_.window_columns > kScreenColumns;
    // The stop put colours and cursor back as they were.
    if (wakes.continued) cursor_coloured_ = false;
    if (FullScreenUse* full = full_screen_use()) {
      const bool whole_screen_scrolls = full->belief.whole_screen_scrolls && !wakes.continued;
      full->belief = TerminalBelief{};
      full->belief.whole_screen_scrolls = whole_screen_scrolls;
      if (resized || (wakes.continued && past_model)) out_ += erase_window(full->belief, target_);
      return;
    }
    FlowOutput& flow = std::get<FlowOutput>(use_);
    flow.rows_trusted = false;
    if (wakes.continued) {
      flow.pen = 7;
      flow.cursor_hidden = false;
    }
  }

  // Modes back as the terminal had them, the cursor at the model's cursor:
  // only what this program changed (a mode is sent when it changes). The
  // cursor moves the cheapest way from where it is believed to be, or, for
  // a signal's text (which may cut a write short), to its place itself.
  std::string leave_text(bool after_whole_writes = true) const {
    const TerminalCaps& caps = target_.caps;
    std::string text = cursor_colour_back();
    const FullScreenUse* full = full_screen_use();
    if (!full) {
      const FlowOutput& flow = std::get<FlowOutput>(use_);
      if (flow.pen != 7) text += caps.sgr_reset;
      if (flow.cursor_hidden) text += caps.cursor_shown;
      return text;
    }
    const TerminalBelief& belief = full->belief;
    // The notice is for this program's own use of the screen only.
    const std::string notice = erase_notice(belief, target_);
    text += notice;
    if (belief.pen && notice.empty()) text += caps.sgr_reset;
    if (belief.autowrap_off) text += caps.autowrap_on;
    if (belief.cursor_shown == false) text += caps.cursor_shown;
    if (full->last_image && after_whole_writes && notice.empty()) {
      // The pen is the terminal's own now: no glyph is written as a move.
      TerminalBelief moved = belief;
      moved.pen.reset();
      text += move_cursor(moved, *full->last_image, target_);
    } else if (full->last_image) {
      const int row = full->last_image->row;
      const int column = std::min(full->last_image->column, kScreenColumns);
      if (!notice.empty() || belief.cursor_row != row || belief.cursor_column != column) {
        text += caps.move_to(row, column);
      }
    }
    return text;
  }

  // What a signal leaves behind in flowing use: whatever pen, autowrap or
  // cursor change was under way is undone.
  std::string flowing_exit_text() const {
    const TerminalCaps& caps = target_.caps;
    return cursor_colour_back() + caps.sgr_reset + caps.autowrap_on + caps.cursor_shown;
  }

  // A cursor in the terminal's default colours may not show over a black
  // cell (black on white terminals): while it is shown it has a colour of
  // its own, where the entry or the terminal's answer tells how.
  void colour_cursor() {
    if (cursor_coloured_ || cursor_colouring_.set.empty()) return;
    out_ += cursor_colouring_.set;
    cursor_coloured_ = true;
  }

  // A program that reads no keys (the reader painting the menu's frame)
  // writes with the terminal's own output processing.
  bool line_feeds_return() const {
    termios modes{};
    return tty::get_modes(output_fd_, modes) && (modes.c_oflag & OPOST) != 0 &&
           (modes.c_oflag & ONLCR) != 0;
  }

  std::string cursor_colour_back() const { return cursor_coloured_ ? cursor_colouring_.back : ""; }

  // The state the terminal is in, where it is that one.
  FlowOutput* flowing() { return std::get_if<FlowOutput>(&use_); }
  FullScreenUse* full_screen_use() { return std::get_if<FullScreenUse>(&use_); }
  const FullScreenUse* full_screen_use() const { return std::get_if<FullScreenUse>(&use_); }

  int output_fd_;
  int wake_fd_ = -1;
  RenderTarget target_;
  bool encoding_forced_;
  GlyphEncoding eight_bit_;
  bool locale_utf8_;  // the locale says UTF-8: the probe tells only whether REP works
  std::optional<TerminalFindings> findings_;
  KeyInput keys_;
  int answers_fd_ = -1;
  std::unique_ptr<KeyInput> answers_;  // where input is not the terminal
  PositionQuestion question_;
  std::string out_;
  // Flowing (console/flow_output.h) until the program first places the
  // cursor or clears the screen, or a child leaves the screen in
  // full-screen use; full-screen from then on.
  std::variant<FlowOutput, FullScreenUse> use_;
  bool last_cursor_visible_ = false;
  bool keep_keys_ = false;
  bool clear_pending_ = false;   // the next full-screen sync erases the whole window
  std::uint8_t clear_attr_ = 7;  // in the colour of the clear
  // What the terminal shows is still to be probed: from the start question
  // until anything but the output that covers the probe is written.
  bool probe_wanted_ = false;
  bool cursor_coloured_ = false;  // the cursor has kCursorColour, not the terminal's own
  CursorColouring cursor_colouring_;
  bool lent_ = false;  // a child program has the terminal
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<Terminal> make_tty_terminal(int input_fd, int output_fd,
                                            const TerminalSetup& setup) {
  return std::make_unique<TtyTerminal>(input_fd, output_fd, setup);
}

}  // namespace qfn
