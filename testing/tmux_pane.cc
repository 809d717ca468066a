// How a tmux pane is run, sent keys and captured into cells.
#include "testing/tmux_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "terminal/cp437.h"

namespace qfn::testing {
namespace {

// Runs a program in a tmux server of its own and turns what the pane shows into a grid of cells to
// compare with a ScreenImage. Captured text goes through parse_capture, whose pen apply_sgr
// updates, while seen_from_model makes the expected grid from the image. One cell is judged by
// matches(), on which same(), wait_for() and expect_seen() rest. Grids are indexed from 0 and
// images from 1, and both sides hold PC colour numbers.
std::size_t utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Applies one SGR parameter list as tmux writes it in capture-pane -e.
void apply_sgr(Seen& pen, const std::string& params) {
  std::vector<int> codes;
  std::size_t at = 0;
  // The body runs once even for empty parameters, so a bare "CSI m" yields the single code 0 and
  // resets the pen.
  do {
    const std::size_t end = params.find(';', at);
    const std::string part = params.substr(at, end == std::string::npos ? end : end - at);
    codes.push_back(part.empty() ? 0 : std::stoi(part));
    at = end == std::string::npos ? end : end + 1;
  } while (at != std::string::npos);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    // PC colour numbers run blue 1, green 2, red 4; SGR's red 1, green 2, blue 4.
    const auto pc = [](int sgr) { return ((sgr & 1) << 2) | (sgr & 2) | ((sgr & 4) >> 2); };
    if (code == 0)
      pen = Seen{};
    else if (code >= 30 && code <= 37)
      pen.foreground = pc(code - 30);
    else if (code >= 90 && code <= 97)
      pen.foreground = 8 + pc(code - 90);
    else if (code == 39)
      pen.foreground = 7;
    else if (code >= 40 && code <= 47)
      pen.background = pc(code - 40);
    else if (code == 49)
      pen.background = 0;
    else if (code == 1)
      pen.bold = true;
    else if (code == 22)
      pen.bold = false;
    else if (code == 5)
      pen.blink = true;
    else if (code == 25)
      pen.blink = false;
    else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      // Colours 0-15 of the 256-colour form are mapped, higher ones count as light grey. "38;5;9"
      // gives 8 + pc(1) = 12 as foreground; as background only the low three bits stay, which
      // makes it 4.
      const int n = codes[i + 2];
      const int colour = n < 8 ? pc(n) : n < 16 ? 8 + pc(n - 8) : 7;
      (code == 38 ? pen.foreground : pen.background) = code == 38 ? colour : colour & 7;
      // Steps over the two parameters just used; otherwise the 5 would be read as blink.
      i += 2;
    }
  }
}

}  // namespace

// An expected cell with an empty glyph accepts anything. On a blank only the background counts, as
// foreground and blink cannot be seen there. The bold field is not compared, because parse_capture
// has already folded it into the colour.
bool matches(const Seen& shown, const Seen& expected) {
  if (expected.glyph.empty()) return true;
  if (shown.glyph != expected.glyph || shown.background != expected.background) return false;
  return shown.glyph == " " ||
         (shown.foreground == expected.foreground && shown.blink == expected.blink);
}

std::string describe(const Seen& seen) {
  return "'" + seen.glyph + "' fg " + std::to_string(seen.foreground) + " bg " +
         std::to_string(seen.background) + (seen.blink ? " blink" : "");
}

SeenScreen seen_from_model(const ScreenImage& image, int width, int height) {
  // Cells of a pane larger than the image stay blanks in the default colours, and are compared as
  // such.
  SeenScreen screen(height, std::vector<Seen>(width, Seen{" "}));
  for (int row = 1; row <= std::min(kScreenRows, height); ++row) {
    for (int column = 1; column <= std::min(kScreenColumns, width); ++column) {
      const Cell cell = image.at(row, column);
      Seen& seen = screen[row - 1][column - 1];
      // The glyph is emptied before the known() test, so that an unknown cell becomes one that
      // matches() accepts whatever is shown.
      seen.glyph.clear();
      if (!image.known(row, column)) continue;  // the terminal shows what it had
      // A glyph in its own background's colour goes out as a blank.
      const bool hidden = (cell.attr & 15) == ((cell.attr >> 4) & 7);
      append_utf8(seen.glyph, hidden ? U' ' : cp437_to_unicode(cell.ch));
      seen.foreground = cell.attr & 15;
      seen.background = (cell.attr >> 4) & 7;
      seen.blink = (cell.attr & 128) != 0;
    }
  }
  return screen;
}

// `shown` must be at least as large as `expected`, whose size sets the loops; expect_seen() needs
// the same.
bool same(const SeenScreen& shown, const SeenScreen& expected) {
  for (std::size_t row = 0; row < expected.size(); ++row)
    for (std::size_t column = 0; column < expected[row].size(); ++column)
      if (!matches(shown[row][column], expected[row][column])) return false;
  return true;
}

SeenScreen parse_capture(const std::string& captured, int width, int height) {
  SeenScreen screen(height, std::vector<Seen>(width, Seen{" "}));
  // The pen lives across line ends, so a colour set in one row goes on into the next until another
  // SGR changes it.
  Seen pen;
  int row = 0, column = 0;
  for (std::size_t i = 0; i < captured.size() && row < height;) {
    const unsigned char byte = captured[i];
    if (byte == '\n') {
      ++row;
      column = 0;
      ++i;
    } else if (byte == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
      // The sequence ends at its first final letter. Only 'm' has an effect; others are skipped,
      // and one cut off by the end of the capture stops the parse.
      const std::size_t end = captured.find_first_of("ABCDEFGHJKSTfhlmnr", i + 2);
      if (end == std::string::npos) break;
      if (captured[end] == 'm') apply_sgr(pen, captured.substr(i + 2, end - i - 2));
      i = end + 1;
    } else {
      const std::size_t length = utf8_length(byte);
      // Glyphs beyond the width are dropped but still consumed, which keeps the walk in step up to
      // the next newline.
      if (column < width) {
        Seen cell = pen;
        cell.glyph = captured.substr(i, length);
        // Bold with one of the first 8 colours is its bright colour, as the
        // Linux console and board terminals show it.
        if (cell.bold && cell.foreground < 8) cell.foreground += 8;
        cell.bold = false;
        screen[row][column] = cell;
      }
      ++column;
      i += length;
    }
  }
  return screen;
}

// ASSERT_TRUE ends this function at the first cell that differs, so one wrong screen gives one
// message; the calling test itself goes on.
void expect_seen(const SeenScreen& shown, const SeenScreen& expected, const std::string& step) {
  for (std::size_t row = 0; row < expected.size(); ++row)
    for (std::size_t column = 0; column < expected[row].size(); ++column)
      ASSERT_TRUE(matches(shown[row][column], expected[row][column]))
          << step << ": row " << row + 1 << ", column " << column + 1 << " shows "
          << describe(shown[row][column]) << ", the model holds "
          << describe(expected[row][column]);
}

// Reads 25 rows of 80 cells, so `seen` must be at least that large. A glyph of more than one byte,
// or an empty one, becomes '?'.
ScreenImage image_from_seen(const SeenScreen& seen, int row, int column) {
  ScreenImage image;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const Seen& cell = seen[r - 1][c - 1];
      const auto ch = static_cast<std::uint8_t>(cell.glyph.size() == 1 ? cell.glyph[0] : '?');
      image.at(r, c) = Cell{ch, attribute_of(cell.foreground, cell.background, cell.blink)};
    }
  }
  image.row = row;
  image.column = column;
  return image;
}

// Waits up to 200 x 50 ms, about ten seconds, for the name to exist; the file's contents may still
// be on their way.
bool wait_for_file(const std::string& path) {
  for (int tries = 0; tries < 200; ++tries) {
    if (file_exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TmuxPane::TmuxPane(int width, int height, const std::string& cwd, const std::string& command)
    : width_(width), height_(height) {
  // The file must exist before the first tmux call, since that call starts the server which reads
  // it. Without the status line the program gets the full height.
  write_file(scratch_.file("tmux.conf"), "set -g status off\n");
  tmux({"-f", scratch_.file("tmux.conf"), "new-session", "-d", "-x", std::to_string(width), "-y",
        std::to_string(height), "-c", cwd, command});
}

// The members are destroyed after this body, so the socket in scratch_ is still there to reach the
// server.
TmuxPane::~TmuxPane() { tmux({"kill-server"}); }

void TmuxPane::send_literal(const std::string& keys) {
  // With -l the text is typed as it stands; send_key() leaves it out so that tmux can recognise
  // key names such as Enter.
  if (!keys.empty()) tmux({"send-keys", "-l", keys});
}

void TmuxPane::send_key(const std::string& key) { tmux({"send-keys", key}); }

SeenScreen TmuxPane::capture() {
  // -e keeps the colours as SGR sequences and -N the trailing spaces, whose background counts in
  // the comparison.
  return parse_capture(tmux({"capture-pane", "-p", "-e", "-N"}).output, width_, height_);
}

std::string TmuxPane::text() { return tmux({"capture-pane", "-p"}).output; }

void TmuxPane::resize(int width, int height) {
  // capture() cuts the grid to these sizes, so they have to follow the window.
  width_ = width;
  height_ = height;
  tmux({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxPane::display(const std::string& format) {
  std::string shown = tmux({"display-message", "-p", format}).output;
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

// Returns the last capture even when time ran out, so the caller must still compare it, for
// example with expect_seen().
SeenScreen TmuxPane::wait_for(const SeenScreen& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const SeenScreen shown = capture();
    // The deadline is looked at only after a capture, so the screen is examined at least once.
    if (same(shown, expected) || std::chrono::steady_clock::now() > deadline) return shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool TmuxPane::wait_for_text(const std::string& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (text().find(wanted) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

RunResult TmuxPane::tmux(std::vector<std::string> args) {
  // These options go before the tmux command. The socket in the scratch directory leads each call
  // of this pane to the same server and keeps other panes apart.
  args.insert(args.begin(), {"-u", "-S", scratch_.file("tmux.sock")});
  RunOptions options;
  options.env = {{"LANG", "C.UTF-8"}};
  options.unset_env = {"TMUX"};  // a private server even when the tests run inside tmux
  return run(kTmux, args, options);
}

}  // namespace qfn::testing
