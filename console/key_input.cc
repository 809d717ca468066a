// How keys are read from an input descriptor: raw mode entered and left, bytes decoded.
#include "console/key_input.h"

#include "platform/clock.h"
#include "platform/exit_signals.h"
#include "platform/tty_device.h"
#include "terminal/terminal.h"

namespace qfn {

KeyInput::KeyInput(int fd, GlyphEncoding encoding) : fd_(fd), encoding_(encoding) {}

bool KeyInput::is_terminal() const {
  if (!terminal_) terminal_ = tty::is_terminal(fd_);
  return *terminal_;
}

void KeyInput::set_up_decoder() {
  decoder_.utf8 = is_terminal() && encoding_ == GlyphEncoding::kUtf8;
  decoder_.latin1 = is_terminal() && encoding_ == GlyphEncoding::kLatin1;
  decoder_.line_ends = !is_terminal();
}

KeyInput::~KeyInput() { leave_raw(); }

void KeyInput::enter_raw() {
  if (!is_terminal() || raw_ || !tty::get_modes(fd_, saved_)) return;
  install_exit_handlers();
  quiet_ = saved_;
  quiet_.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  quiet_.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  quiet_.c_cc[VMIN] = 1;
  quiet_.c_cc[VTIME] = 0;
  // Every LF written goes with its own CR, so the terminal's LF-to-CR-LF
  // translation would only add a byte per line.
  quiet_.c_oflag &= ~OPOST;
  keys_only_ = quiet_;
  keys_only_.c_lflag &= ~ISIG;
  set_exit_modes(fd_, &saved_);
  // TCSANOW: keys typed ahead stay for us (or for a child) to read.
  if (!tty::set_modes(fd_, quiet_)) {
    set_exit_modes(fd_, nullptr);
    return;
  }
  set_resume_modes(fd_, &quiet_);
  raw_ = true;
  signal_keys_ = true;
}

void KeyInput::leave_raw() {
  if (!raw_) return;
  tty::set_modes(fd_, saved_);
  set_exit_modes(fd_, nullptr);
  set_resume_modes(fd_, nullptr);
  raw_ = false;
}

void KeyInput::lend(bool keep_keys) {
  raw_before_lending_ = raw_;
  if (!keep_keys) {
    leave_raw();
    return;
  }
  enter_raw();
  if (!raw_) return;
  termios kept = quiet_;
  kept.c_oflag = saved_.c_oflag;
  if (!tty::set_modes(fd_, kept)) return;
  set_resume_modes(fd_, &kept);
  signal_keys_ = true;
  lent_keeping_keys_ = true;
}

void KeyInput::take_back() {
  if (lent_keeping_keys_) {
    lent_keeping_keys_ = false;
    if (tty::set_modes(fd_, quiet_)) set_resume_modes(fd_, &quiet_);
    if (!raw_before_lending_) leave_raw();
  } else if (raw_before_lending_) {
    enter_raw();
  }
}

void KeyInput::use_signal_keys(bool on) {
  if (!raw_ || signal_keys_ == on) return;
  const termios& modes = on ? quiet_ : keys_only_;
  if (!tty::set_modes(fd_, modes)) return;
  set_resume_modes(fd_, &modes);
  signal_keys_ = on;
}

int KeyInput::read_key(int wake_fd, const std::function<void()>& on_wake) {
  const int key = wait_for_key(wake_fd, on_wake);
  use_signal_keys(true);
  return key;
}

int KeyInput::wait_for_key(int wake_fd, const std::function<void()>& on_wake) {
  set_up_decoder();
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
    // While a key is awaited Ctrl+C, Ctrl+Z and the like are keys.
    use_signal_keys(false);
    const tty::Readiness ready =
        tty::wait_readable(fd_, wake_fd, decoder_.pending.empty() ? -1 : kEscapeWaitMs);
    if (ready.failed) ended_ = true;
    if (ready.timed_out) settle_keys(decoder_, keys_);
    if (ready.woken && on_wake) on_wake();
    if (!ready.input) continue;
    std::string bytes;
    const int n = tty::read_available(fd_, bytes);
    if (n > 0) {
      for (; late_replies_ > 0; --late_replies_) {
        const auto span = late_reply_(bytes);
        if (!span) break;
        bytes.erase(span->first, span->second - span->first);
      }
      decode_keys(decoder_, bytes, keys_);
    } else if (n != -1) {
      ended_ = true;
    }
  }
}

void KeyInput::discard_typeahead() {
  if (!is_terminal()) return;
  tty::discard_input(fd_);
  keys_.clear();
  unread_.clear();
  decoder_.pending.clear();
}

std::string KeyInput::read_reply(int timeout_ms,
                                 const std::function<bool(std::string_view)>& complete) {
  std::string bytes;
  if (ended_) return bytes;
  enter_raw();
  const long start = monotonic_ms();
  for (;;) {
    const long waited = monotonic_ms() - start;
    if (waited >= timeout_ms) break;
    const tty::Readiness ready = tty::wait_readable(fd_, -1, static_cast<int>(timeout_ms - waited));
    if (ready.failed || ready.timed_out) break;
    if (!ready.input) continue;
    const int n = tty::read_available(fd_, bytes);
    if (n == -1) continue;
    if (n <= 0) {
      ended_ = true;
      break;
    }
    if (complete(bytes)) break;
  }
  return bytes;
}

void KeyInput::unread(std::string_view bytes) { unread_.append(bytes); }

}  // namespace qfn
