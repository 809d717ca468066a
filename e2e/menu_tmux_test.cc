// The configuration menu in a real terminal: rnkshr /C runs in a tmux pane
// and every screen the operator sees is compared, character and colour, with
// the screen the program's own model holds at the same point (taken from a
// run through the screen hand-over with the same keys). Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "testing/screen_file.h"
#include "testing/test_support.h"

namespace qfn::testing {
namespace {

const char kTmux[] = "/usr/bin/tmux";

// A cell as the terminal shows it.
struct Seen {
  std::string glyph;  // UTF-8; empty in an expected screen: any cell will do
  int foreground = 7;
  int background = 0;
  bool blink = false;
};

// The foreground and blinking of a blank cannot be seen, so only its
// background counts.
bool matches(const Seen& shown, const Seen& expected) {
  if (expected.glyph.empty()) return true;
  if (shown.glyph != expected.glyph || shown.background != expected.background) return false;
  return shown.glyph == " " ||
         (shown.foreground == expected.foreground && shown.blink == expected.blink);
}

using SeenScreen = std::vector<std::vector<Seen>>;

std::string describe(const Seen& seen) {
  return "'" + seen.glyph + "' fg " + std::to_string(seen.foreground) + " bg " +
         std::to_string(seen.background) + (seen.blink ? " blink" : "");
}

// The model's screen in the same terms, `width` x `height` with the rest of
// a larger pane blank.
SeenScreen seen_from_model(const ScreenImage& image, int width, int height) {
  SeenScreen screen(height, std::vector<Seen>(width, Seen{" "}));
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell cell = image.at(row, column);
      Seen& seen = screen[row - 1][column - 1];
      seen.glyph.clear();
      append_utf8(seen.glyph, cp437_to_unicode(cell.ch));
      seen.foreground = cell.attr & 15;
      seen.background = (cell.attr >> 4) & 7;
      seen.blink = (cell.attr & 128) != 0;
    }
  }
  return screen;
}

std::size_t utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Applies one SGR parameter list as tmux writes it in capture-pane -e.
void apply_sgr(Seen& pen, const std::string& params) {
  std::vector<int> codes;
  std::size_t at = 0;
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
    else if (code == 5)
      pen.blink = true;
    else if (code == 25)
      pen.blink = false;
    else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      const int n = codes[i + 2];
      const int colour = n < 8 ? pc(n) : n < 16 ? 8 + pc(n - 8) : 7;
      (code == 38 ? pen.foreground : pen.background) = code == 38 ? colour : colour & 7;
      i += 2;
    }
  }
}

bool same(const SeenScreen& shown, const SeenScreen& expected) {
  for (std::size_t row = 0; row < expected.size(); ++row)
    for (std::size_t column = 0; column < expected[row].size(); ++column)
      if (!matches(shown[row][column], expected[row][column])) return false;
  return true;
}

SeenScreen parse_capture(const std::string& captured, int width, int height) {
  SeenScreen screen(height, std::vector<Seen>(width, Seen{" "}));
  Seen pen;
  int row = 0, column = 0;
  for (std::size_t i = 0; i < captured.size() && row < height;) {
    const unsigned char byte = captured[i];
    if (byte == '\n') {
      ++row;
      column = 0;
      ++i;
    } else if (byte == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
      const std::size_t end = captured.find_first_of("ABCDEFGHJKSTfhlmnr", i + 2);
      if (end == std::string::npos) break;
      if (captured[end] == 'm') apply_sgr(pen, captured.substr(i + 2, end - i - 2));
      i = end + 1;
    } else {
      const std::size_t length = utf8_length(byte);
      if (column < width) {
        Seen cell = pen;
        cell.glyph = captured.substr(i, length);
        screen[row][column] = cell;
      }
      ++column;
      i += length;
    }
  }
  return screen;
}

class TmuxPane {
 public:
  TmuxPane(int width, int height, const std::string& cwd, const std::string& command)
      : width_(width), height_(height) {
    write_file(scratch_.file("tmux.conf"), "set -g status off\n");
    tmux({"-f", scratch_.file("tmux.conf"), "new-session", "-d", "-x", std::to_string(width), "-y",
          std::to_string(height), "-c", cwd, command});
  }
  ~TmuxPane() { tmux({"kill-server"}); }

  void send_literal(const std::string& keys) {
    if (!keys.empty()) tmux({"send-keys", "-l", keys});
  }

  SeenScreen capture() {
    return parse_capture(tmux({"capture-pane", "-p", "-e", "-N"}).output, width_, height_);
  }

  // Polls the pane until it shows `expected`, or the deadline passes;
  // returns the last screen seen.
  SeenScreen wait_for(const SeenScreen& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const SeenScreen shown = capture();
      if (same(shown, expected) || std::chrono::steady_clock::now() > deadline) return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  RunResult tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-u", "-S", scratch_.file("tmux.sock")});
    RunOptions options;
    options.env = {{"LANG", "C.UTF-8"}};
    options.unset_env = {"TMUX"};  // a private server even when the tests run inside tmux
    return run(kTmux, args, options);
  }
  ScratchDir scratch_;
  int width_, height_;
};

void expect_seen(const SeenScreen& shown, const SeenScreen& expected, const std::string& step) {
  for (std::size_t row = 0; row < expected.size(); ++row)
    for (std::size_t column = 0; column < expected[row].size(); ++column)
      ASSERT_TRUE(matches(shown[row][column], expected[row][column]))
          << step << ": row " << row + 1 << ", column " << column + 1 << " shows "
          << describe(shown[row][column]) << ", the model holds "
          << describe(expected[row][column]);
}

class MenuInTmux : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    const RunResult kit =
        run(source_path("tools/install-board.sh"), {QFN_BIN_DIR, board_.path()}, {});
    ASSERT_EQ(kit.status, 0) << kit.output;
  }

  // The model's screen after `keys`, from a run that ends when they run out.
  // The break ending writes "*Break*" at the cursor over cells the pane,
  // still waiting for a key, shows as they were: those are left open.
  SeenScreen model_after(const std::string& keys) {
    const std::string screen = board_.file("model.screen");
    write_screen_file(screen);
    const std::string settings = read_file(board_.file("rnkshr.cfg"));
    run(board_.file("rnkshr"), {"/C"},
        {.cwd = board_.path(),
         .input = keys,
         .env = {{"QFN_SCREEN", screen}},
         .unset_env = {"COMSPEC"}});
    const ScreenImage image = read_screen_file(screen).image;
    std::remove(screen.c_str());
    write_file(board_.file("rnkshr.cfg"), settings);
    const auto [width, height] = GetParam();
    SeenScreen seen = seen_from_model(image, width, height);
    for (int row = 1; row <= kScreenRows; ++row) {
      const std::size_t at = row_text(image, row).find("*Break*");
      if (at == std::string::npos) continue;
      for (std::size_t i = 0; i < 7; ++i) seen[row - 1][at + i].glyph.clear();
    }
    return seen;
  }

  ScratchDir board_;
};

// What the operator types, one screen at a time: every dialog opened and
// closed, then leaving with Y.
const char* const kSteps[] = {
    "",    "1\r",       "x",   "n",   "2\r", "y",       "3\r",
    "n",   "4\r",       "n",   "5\r", "y",   "6\r",     "c:\\sbbs\\text\r",
    "7\r", "top.ans\r", "8\r", "\r",  "9\r", "b.ans\r", "10\r",
    "\r",  "R\r",       "n",   "Q\r", "c",   "Q\r",     "y",
};

TEST_P(MenuInTmux, EveryScreenShowsWhatTheModelHolds) {
  const auto [width, height] = GetParam();
  // The models first: the pane's run saves rnkshr.cfg at its end.
  std::vector<SeenScreen> models;
  std::string typed;
  for (const char* keys : kSteps) models.push_back(model_after(typed += keys));
  SeenScreen& exit_screen = models.back();
  for (int i = 0; i < 8; ++i) exit_screen[1][i] = Seen{std::string(1, "[exit 0]"[i])};  // the shell

  TmuxPane pane(width, height, board_.path(),
                "unset COMSPEC QFN_SCREEN; TERM=xterm-256color LANG=C.UTF-8 ./rnkshr /C; "
                "echo \"[exit $?]\"; sleep 60");
  for (std::size_t step = 0; step < models.size(); ++step) {
    pane.send_literal(kSteps[step]);
    expect_seen(
        pane.wait_for(models[step]), models[step],
        "after typing \"" + std::string(kSteps[step]) + "\" (step " + std::to_string(step) + ")");
  }
  EXPECT_EQ(read_file(board_.file("rnkshr.cfg")),
            " 0 \r\n 1 \r\n 0 \r\n 0 \r\n 1 \r\nc:\\sbbs\\text\\\r\ntop.ans\r\nTRNMON.ASC\r\n"
            "b.ans\r\nTRNYRLY.ASC\r\n");
}

INSTANTIATE_TEST_SUITE_P(PaneSizes, MenuInTmux,
                         ::testing::Values(std::pair{80, 25}, std::pair{100, 30}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace qfn::testing
