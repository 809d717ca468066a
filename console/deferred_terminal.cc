// How a terminal is set up only when something is first shown or asked.
#include "console/deferred_terminal.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/standard_files.h"
#include "platform/tty_device.h"

namespace qfn {
namespace {

// Stands in for a terminal until a call needs the real one. While real_ is null, the findings, the
// screen and the keyboard mode it is told are kept here; real() then opens the terminal and passes
// them on, and from there on calls are forwarded.
class DeferredTerminal final : public Terminal {
 public:
  explicit DeferredTerminal(std::function<std::unique_ptr<Terminal>()> open)
      : open_(std::move(open)) {}

  std::optional<TerminalFindings> findings() const override {
    return real_ ? real_->findings() : findings_;
  }
  void take_findings(const TerminalFindings& findings) override {
    if (real_) return real_->take_findings(findings);
    findings_ = findings;
  }

  std::optional<CursorPosition> start_position() override { return real().start_position(); }
  void adopt(const ScreenImage& image, bool full_screen) override {
    if (real_) return real_->adopt(image, full_screen);
    // One slot: a later screen, handed over here or left by a child, replaces this one, so the
    // real terminal adopts the latest.
    shown_ = Shown{image, full_screen};
  }

  void flow_glyph(std::uint8_t ch, std::uint8_t attr) override { real().flow_glyph(ch, attr); }
  void flow_glyphs(std::span<const std::uint8_t> glyphs, std::uint8_t attr) override {
    real().flow_glyphs(glyphs, attr);
  }
  void before_glyphs(int count) override { real().before_glyphs(count); }
  void flow_newline() override { real().flow_newline(); }
  void flow_wrap() override { real().flow_wrap(); }
  void bell() override { real().bell(); }
  void enter_full_screen() override { real().enter_full_screen(); }
  void screen_cleared(std::uint8_t attr) override { real().screen_cleared(attr); }

  // The screen handed over, unchanged, needs nothing sent.
  void sync(const ScreenImage& image, int scrolled, bool cursor_visible) override {
    // Both conditions count: a scroll has to reach the terminal even if the image ends up equal. A
    // change of cursor_visible alone sets nothing up.
    if (!real_ && shown_ && scrolled == 0 && image == shown_->image) return;
    real().sync(image, scrolled, cursor_visible);
  }
  void echo_line(const std::string& typed) override { real().echo_line(typed); }

  int read_key() override { return real().read_key(); }
  void discard_typeahead() override { real().discard_typeahead(); }

  // Nothing taken, nothing to give back; a child that reports its screen
  // hands it on as a parent would.
  void before_child() override {
    if (real_) real_->before_child();
  }
  void after_child(const std::optional<ScreenImage>& shown, bool full_screen) override {
    // With nothing set up, the child's screen becomes the one to compare with in sync and to adopt
    // later. A child that reports none leaves nothing to compare with, so the terminal is set up
    // and told.
    if (!real_ && shown) {
      shown_ = Shown{*shown, full_screen};
      return;
    }
    real().after_child(shown, full_screen);
  }
  void keep_keys_across_children(bool on) override {
    if (real_) return real_->keep_keys_across_children(on);
    keep_keys_ = on;
  }

  // A terminal that was not set up is not opened just to be finished.
  void finish() override {
    if (real_) real_->finish();
  }

  bool input_is_terminal() const override { return real().input_is_terminal(); }
  bool output_is_terminal() const override { return real().output_is_terminal(); }
  // Nothing has been written through a terminal not yet opened, so there is no error to report,
  // and asking does not open it.
  int output_error() const override { return real_ ? real_->output_error() : 0; }

 private:
  struct Shown {
    ScreenImage image;
    bool full_screen;
  };

  // The terminal, set up now if it is not yet, told what it would have been
  // told since the start.
  Terminal& real() const {
    // Runs once: after that real_ is set and the kept values are no longer read. They are passed
    // on before the call that caused the opening goes ahead, so that call finds the screen already
    // adopted.
    if (!real_) {
      real_ = open_();
      if (findings_) real_->take_findings(*findings_);
      // Just the "on" state is passed on; switched on and off again before the opening, it leaves
      // no call to make.
      if (keep_keys_) real_->keep_keys_across_children(true);
      if (shown_) real_->adopt(shown_->image, shown_->full_screen);
    }
    return *real_;
  }

  std::function<std::unique_ptr<Terminal>()> open_;
  // Mutable because const questions such as input_is_terminal() may be the ones that open it.
  mutable std::unique_ptr<Terminal> real_;
  std::optional<TerminalFindings> findings_;
  std::optional<Shown> shown_;
  bool keep_keys_ = false;
};

}  // namespace

std::unique_ptr<Terminal> open_terminal_when_needed() {
  // Done now, not on opening: the program may open files of its own first, and a closed descriptor
  // 0, 1 or 2 would be given to one of them.
  occupy_closed_standard_files();
  tty::ignore_broken_pipes();
  return defer_terminal(open_terminal);
}

std::unique_ptr<Terminal> defer_terminal(std::function<std::unique_ptr<Terminal>()> open) {
  return std::make_unique<DeferredTerminal>(std::move(open));
}

}  // namespace qfn
