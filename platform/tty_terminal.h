// The operator's terminal when standard output is one: flowing output as
// ordinary terminal text, full-screen output through the renderer
// (platform/terminal_renderer.h), keys through the key decoder, and the
// terminal's modes put back on every way out.
//
// Also the pieces the plain terminal (platform/plain_terminal.h) shares:
// reading keys from a descriptor and restoring the keyboard's modes.
#pragma once

#include <termios.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"

namespace qfn {

// Keys from one input descriptor (not owned). A terminal is put into raw
// mode (no echo, no line editing, no signals from keys: Ctrl+C arrives as
// 3, CR as 13) when first read and stays so until leave_raw(); while it is
// raw, the signal handlers of this file put its own modes back before the
// process dies. Any other input is taken byte by byte (CR, LF, CR LF are
// Enter). After the input ends or hangs up every read gives kKeyEndOfInput
// at once.
class KeyInput {
 public:
  KeyInput(int fd, GlyphEncoding encoding);
  ~KeyInput();  // leaves raw mode
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  bool is_terminal() const { return terminal_; }
  void enter_raw();
  void leave_raw();
  bool is_raw() const { return raw_; }

  // Waits, blocked in poll(2), for the next key. When `wake_fd` (if >= 0)
  // becomes readable `on_wake` runs and the wait goes on.
  int read_key(int wake_fd = -1, const std::function<void()>& on_wake = {});
  // Drops what was typed ahead on a terminal. Bytes from a file or pipe are
  // not typed ahead: they stay.
  void discard_typeahead();

  // Raw bytes arriving within `timeout_ms` (in raw mode), until `complete`
  // accepts what has come. Nothing of it is taken as keys.
  std::string read_reply(int timeout_ms, const std::function<bool(std::string_view)>& complete);
  // Bytes read elsewhere that are keys after all; they come before any read.
  void unread(std::string_view bytes);

 private:
  int fd_;
  bool terminal_;
  bool raw_ = false;
  termios saved_{};
  KeyDecoder decoder_;
  std::string unread_;
  std::deque<int> keys_;
  bool ended_ = false;
};

// Writes all of `bytes` to `fd` in as few calls as it takes; gives up
// quietly when the descriptor is gone (a hung-up terminal). Clears `bytes`.
void write_out(int fd, std::string& bytes);

// `output_fd` is a terminal, `input_fd` may be one (neither owned). Installs the
// process's exit handlers: SIGINT, SIGTERM, SIGHUP, SIGQUIT and crash
// signals restore the terminal, then take their previous action.
std::unique_ptr<Terminal> make_tty_terminal(int input_fd, int output_fd, GlyphEncoding encoding);

}  // namespace qfn
