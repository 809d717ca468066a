// Running Xvfb for a test and driving its clients' windows.
#include "testing/x_display.h"

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testing/test_support.h"

namespace qfn::testing {
namespace {

// Runs an X server as a child process, waits until it has printed its display number, and then
// starts client programs on that display. The constructor fills name_, which start, picture and
// xdotool put into DISPLAY, so they depend on it having returned. start hands back window ids,
// which the calls for typing, resizing and taking pictures then use. A tool that fails ends in
// std::runtime_error, while settled answers a timeout with nothing.
constexpr char kXvfb[] = "/usr/bin/Xvfb";
constexpr char kXdotool[] = "/usr/bin/xdotool";
constexpr char kXwd[] = "/usr/bin/xwd";
constexpr int kStartSeconds = 15;

// The display number Xvfb wrote on its own line, once it has.
std::optional<std::string> display_number(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  // A line counts only once its newline has come: getline sets eof when it runs into the end of
  // the text instead. So "12" is passed over, since more digits may follow, while "12\n" gives
  // "12".
  while (std::getline(lines, line))
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos && !lines.eof())
      return line;
  return std::nullopt;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> all;
  for (std::string word; in >> word;) all.push_back(word);
  return all;
}

bool all_digits(const std::string& word) {
  // An empty word needs its own check, as find_first_not_of gives npos for it too.
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string XDisplay::missing() {
  std::string names;
  for (const char* tool : {kXvfb, kXdotool, kXwd})
    if (access(tool, X_OK) != 0) names += std::string(names.empty() ? "" : ", ") + tool;
  return names;
}

XDisplay::XDisplay(const std::string& home) : home_(home) {
  ChildSetup setup;
  setup.program = kXvfb;
  // With -displayfd 1 the server picks a free display itself and writes its number to standard
  // output, where the loop below looks for it.
  setup.args = {"-displayfd", "1",       "-nolock", "-nolisten",    "tcp",      "-nolisten",
                "unix",       "-screen", "0",       "1280x1024x24", "-nocursor"};
  setup.cwd = home;
  server_ = std::make_unique<Child>(setup);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<std::string> number = display_number(server_->output())) {
      name_ = ":" + *number;
      return;
    }
    // A server that has ended will print no number, so the rest of the deadline is not waited out.
    if (server_->wait_exit(0)) break;
    server_->wait_quiet(20, 100);
  }
  throw std::runtime_error("Xvfb did not start: " + server_->output());
}

XDisplay::~XDisplay() {
  // The clients go while their server still runs; the other way round they would lose their
  // connection first.
  clients_.clear();
  server_.reset();
}

// `args` must not be empty: its first element is the command, and the error names it.
std::string XDisplay::xdotool(const std::vector<std::string>& args) {
  RunOptions options;
  options.env = {{"DISPLAY", name_}};
  options.timeout_seconds = kStartSeconds;
  const RunResult done = run(kXdotool, args, options);
  if (done.status != 0)
    throw std::runtime_error("xdotool " + args.front() + " failed: " + done.output);
  return done.output;
}

XWindow XDisplay::start(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env) {
  ChildSetup setup;
  setup.program = program;
  setup.args = args;
  setup.cwd = home_;
  setup.env = env;
  // Set after `env` is copied, so a DISPLAY or HOME given by the caller is replaced.
  setup.env["DISPLAY"] = name_;
  setup.env["HOME"] = home_;
  setup.unset_env = {
      "XDG_CONFIG_HOME",          "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
      "DBUS_SESSION_BUS_ADDRESS", "COMSPEC",        "QFN_SCREEN",    "QFN_ENCODING"};
  // Stored before the search for its window, so a client whose search throws still has an owner
  // that ends it.
  clients_.push_back(std::make_unique<Child>(setup));
  std::vector<std::string> found;
  for (const std::string& word : words(xdotool(
           {"search", "--sync", "--onlyvisible", "--pid", std::to_string(clients_.back()->pid())})))
    if (all_digits(word)) found.push_back(word);
  if (found.empty()) throw std::runtime_error(program + " showed no window");
  // With one id found, both members get it; with 7 and 9 found, top is 7 and keys is 9.
  return {found.front(), found.back()};
}

void XDisplay::end_last() {
  if (!clients_.empty()) clients_.pop_back();
}

Picture XDisplay::picture(const XWindow& window) {
  // The same file serves each picture, so it is read back before the next one is taken.
  const std::string file = home_ + "/window.xwd";
  RunOptions options;
  options.env = {{"DISPLAY", name_}};
  options.output_file = file;
  options.timeout_seconds = kStartSeconds;
  const RunResult done = run(kXwd, {"-silent", "-id", window.top}, options);
  const std::optional<Picture> picture =
      done.status == 0 ? read_xwd(read_file(file)) : std::nullopt;
  if (!picture) throw std::runtime_error("xwd gave no picture: " + done.output);
  return *picture;
}

std::optional<Picture> XDisplay::settled(const XWindow& window,
                                         const std::function<bool(const Picture&)>& wanted,
                                         int timeout_ms) {
  // The deadline is looked at between rounds only, so a picture begun just before it may end after
  // it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::optional<Picture> last;
  while (std::chrono::steady_clock::now() < deadline) {
    Picture now = picture(window);
    // `wanted` is asked only about a picture equal to the one before, so a window still being
    // drawn is not judged. At least two pictures are needed.
    if (last && now == *last && wanted(now)) return now;
    last = std::move(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  return std::nullopt;
}

void XDisplay::type(const XWindow& window, const std::string& text) {
  // Waits for the focus to arrive, because the next command names no window and its keys go to
  // whichever has the focus.
  xdotool({"windowfocus", "--sync", window.keys});
  xdotool({"type", "--delay", "40", text});
}

void XDisplay::key(const XWindow& window, const std::string& name) {
  xdotool({"windowfocus", "--sync", window.keys});
  xdotool({"key", name});
}

void XDisplay::resize(const XWindow& window, int columns, int rows) {
  // --usehints makes xdotool count in the window's own size steps, which for a terminal are
  // character cells, not pixels.
  xdotool({"windowsize", "--usehints", "--sync", window.top, std::to_string(columns),
           std::to_string(rows)});
}

}  // namespace qfn::testing
