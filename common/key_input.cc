/*
 * Turns bytes from one descriptor into keys, handed out one per read_key call. Bytes from read()
 * or unread() pass through decoder_ into keys_, which is emptied before more input is read. A
 * terminal is switched to raw mode on first need and stays so until leave_raw or the destructor
 * restores the saved modes.
 */
#include "common/key_input.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <ctime>

#include "platform/exit_signals.h"
#include "terminal/terminal.h"

namespace qfn {

KeyInput::KeyInput(int fd, GlyphEncoding encoding) : fd_(fd), terminal_(::isatty(fd) == 1) {
  decoder_.utf8 = terminal_ && encoding == GlyphEncoding::kUtf8;
  decoder_.line_ends = !terminal_;
}

KeyInput::~KeyInput() { leave_raw(); }

void KeyInput::enter_raw() {
  if (!terminal_ || raw_ || ::tcgetattr(fd_, &saved_) != 0) return;
  install_exit_handlers();
  quiet_ = saved_;
  quiet_.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  quiet_.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  quiet_.c_cc[VMIN] = 1;
  quiet_.c_cc[VTIME] = 0;
  // Every LF written goes with its own CR, so the terminal's LF-to-CR-LF
  // translation would only add a byte per line.
  quiet_.c_oflag &= ~OPOST;
  // The two mode sets differ only in ISIG: with quiet_ Ctrl+C still raises a signal, with
  // keys_only_ it arrives as a byte.
  keys_only_ = quiet_;
  keys_only_.c_lflag &= ~ISIG;
  // Registered before the switch, so the terminal is never raw without its saved modes on record;
  // a failed switch withdraws them.
  set_exit_modes(fd_, &saved_);
  // TCSANOW: keys typed ahead stay for us (or for a child) to read.
  if (::tcsetattr(fd_, TCSANOW, &quiet_) != 0) {
    set_exit_modes(fd_, nullptr);
    return;
  }
  set_resume_modes(fd_, &quiet_);
  raw_ = true;
  signal_keys_ = true;
}

void KeyInput::leave_raw() {
  if (!raw_) return;
  ::tcsetattr(fd_, TCSANOW, &saved_);
  set_exit_modes(fd_, nullptr);
  set_resume_modes(fd_, nullptr);
  raw_ = false;
}

void KeyInput::use_signal_keys(bool on) {
  if (!raw_ || signal_keys_ == on) return;
  const termios& modes = on ? quiet_ : keys_only_;
  if (::tcsetattr(fd_, TCSANOW, &modes) != 0) return;
  set_resume_modes(fd_, &modes);
  signal_keys_ = on;
}

int KeyInput::read_key(int wake_fd, const std::function<void()>& on_wake) {
  const int key = wait_for_key(wake_fd, on_wake);
  // Between reads Ctrl+C has to raise its signal again, as nobody is waiting for keys.
  use_signal_keys(true);
  return key;
}

int KeyInput::wait_for_key(int wake_fd, const std::function<void()>& on_wake) {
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
    // Bytes still pending at the end become keys first; after that every call returns
    // kKeyEndOfInput.
    if (ended_) {
      settle_keys(decoder_, keys_);
      if (keys_.empty()) return kKeyEndOfInput;
      continue;
    }
    enter_raw();
    // While a key is awaited Ctrl+C, Ctrl+Z and the like are keys.
    use_signal_keys(false);
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // An unfinished sequence, such as a lone Escape, limits the wait to kEscapeWaitMs; on timeout
    // it is settled as it stands.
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
    // If only wake_fd was ready, read() would block here.
    if (fds[0].revents == 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      std::string bytes(buffer, static_cast<std::size_t>(n));
      // Replies that arrive late are cut out before decoding, or they would show up as typed keys.
      // The count left over carries on to the next read.
      for (; late_replies_ > 0; --late_replies_) {
        const auto span = late_reply_(bytes);
        if (!span) break;
        bytes.erase(span->first, span->second - span->first);
      }
      decode_keys(decoder_, bytes, keys_);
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

// Returns whatever came before the timeout, complete or not. The limit covers the whole wait:
// after 30 of 100 ms, the next poll gets 70.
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

// Kept bytes are decoded by the next wait_for_key, before it polls.
void KeyInput::unread(std::string_view bytes) { unread_.append(bytes); }

}  // namespace qfn
