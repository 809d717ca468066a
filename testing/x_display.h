// A private X server for the tests that run real terminal emulators: Xvfb on
// a display it finds free, its clients' windows found, typed into, resized
// and photographed with xdotool and xwd.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/fault_run.h"
#include "testing/xwd_image.h"

namespace qfn::testing {

// A client's window: the top-level one (its size and picture) and the one
// that takes keys (the same, or the terminal's widget inside it).
struct XWindow {
  std::string top, keys;
};

class XDisplay {
 public:
  // The programs the server and its tools need that are not installed, by
  // name; empty when every one is.
  static std::string missing();

  // Starts the server. It writes no lock file and listens on no socket
  // file (the abstract socket alone), so nothing goes outside `home`,
  // which the clients get as HOME. Throws std::runtime_error when it does
  // not come up within 15 seconds.
  explicit XDisplay(const std::string& home);
  // Kills every client started, then the server, each by its own pid.
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  const std::string& name() const { return name_; }

  // Starts `program args` with `env` added, and returns its window once it
  // is shown; throws after 15 seconds without one.
  XWindow start(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {});
  // Ends the last client started.
  void end_last();

  Picture picture(const XWindow& window);
  // Pictures of the window until two in a row are the same and `wanted`
  // holds for it; nothing when that has not happened within `timeout_ms`.
  std::optional<Picture> settled(const XWindow& window,
                                 const std::function<bool(const Picture&)>& wanted,
                                 int timeout_ms = 15000);

  // Keys as a user types them into the window (it gets the focus first).
  void type(const XWindow& window, const std::string& text);
  void key(const XWindow& window, const std::string& name);  // xdotool's names: Return, ...
  // The window made `columns` x `rows` cells, as a user drags its edge.
  void resize(const XWindow& window, int columns, int rows);

 private:
  std::string xdotool(const std::vector<std::string>& args);
  std::string home_;
  std::string name_;
  std::unique_ptr<Child> server_;
  std::vector<std::unique_ptr<Child>> clients_;
};

}  // namespace qfn::testing
