// Keys from one input descriptor, decoded by terminal/key_decoder.h.
//
// A terminal is put into raw mode (no echo, no line editing, CR arrives as
// 13) when first read, and stays so until leave_raw(); meanwhile the exit
// handlers (platform/exit_signals.h) hold its own modes to put back. The
// terminal's signal keys work in raw mode too, except while read_key waits:
// then Ctrl+C arrives as 3 and Ctrl+Z as 26. Any other input is taken byte by byte,
// CR, LF and CR LF each being Enter. After the input ends or hangs up every
// read gives kKeyEndOfInput at once.
#pragma once

#include <termios.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/cp437.h"
#include "terminal/key_decoder.h"

namespace qfn {

class KeyInput {
 public:
  // `fd` is not owned. UTF-8 typing on a terminal is taken when `encoding`
  // says the terminal speaks it.
  KeyInput(int fd, GlyphEncoding encoding);
  ~KeyInput();  // leaves raw mode
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  // Asked of the host the first time it matters: a run that reads no key
  // never asks.
  bool is_terminal() const;
  // The terminal turned out to speak another encoding than first thought.
  void set_encoding(GlyphEncoding encoding) { encoding_ = encoding; }
  void enter_raw();
  void leave_raw();
  bool is_raw() const { return raw_; }

  // Around a child program: the terminal's own modes for it, or, where
  // `keep_keys`, raw mode with the signal keys and the output as the
  // terminal's own modes have them, so that keys typed while it runs are
  // neither echoed nor changed (CR stays CR) and wait, in order, for this
  // program. take_back() gives this program the modes it had.
  void lend(bool keep_keys);
  void take_back();

  // Waits, blocked in poll(2), for the next key. When `wake_fd` (if >= 0)
  // becomes readable `on_wake` runs and the wait goes on.
  int read_key(int wake_fd = -1, const std::function<void()>& on_wake = {});
  // Drops what was typed ahead on a terminal. Bytes from a file or pipe are
  // not typed ahead but the input itself: they stay.
  void discard_typeahead();

  // Raw bytes arriving within `timeout_ms` (in raw mode), until `complete`
  // accepts what has come. Nothing of it is taken as keys.
  std::string read_reply(int timeout_ms, const std::function<bool(std::string_view)>& complete);
  // Bytes read by read_reply that are keys after all; they come before any
  // new read.
  void unread(std::string_view bytes);

  // Where a reply starts and ends in some bytes read, if they hold one.
  using ReplyFinder =
      std::function<std::optional<std::pair<std::size_t, std::size_t>>(std::string_view)>;
  // Replies that did not come in time may still come: the first `count`
  // found among the keys read are taken out of them.
  void drop_late_replies(int count, ReplyFinder finder) {
    late_replies_ = count;
    late_reply_ = std::move(finder);
  }
  int late_replies() const { return late_replies_; }

 private:
  int fd_;
  mutable std::optional<bool> terminal_;
  GlyphEncoding encoding_;
  bool raw_ = false;
  // The decoder's settings for what the input is and speaks, before bytes
  // are decoded.
  void set_up_decoder();
  int wait_for_key(int wake_fd, const std::function<void()>& on_wake);
  void use_signal_keys(bool on);

  termios saved_{};
  termios quiet_{};      // raw, the signal keys on
  termios keys_only_{};  // raw, the signal keys read as keys
  bool signal_keys_ = true;
  bool raw_before_lending_ = false;
  bool lent_keeping_keys_ = false;
  KeyDecoder decoder_;
  std::string unread_;
  ReplyFinder late_reply_;
  int late_replies_ = 0;
  std::deque<int> keys_;
  bool ended_ = false;
};

}  // namespace qfn
