// pty_run: runs a program in an 80 x 25 pseudo-terminal and tells what it
// writes to the terminal.
//
//   pty_run [--cwd DIR] [--settle MS] [--term TERM] [--cp437] [--no-bounds]
//           [--keys "K1 K2 ..."] [--screens-out FILE] [--expect-screens FILE]
//           -- COMMAND ARGS...
//     The program gets TERM (default xterm-256color) and LANG=C.UTF-8 on a
//     UTF-8 terminal, or with --cp437 LANG=C.CP437 on a terminal that shows bytes.
//     Types one key token per step (\r CR, \e ESC, \s blank, \\ backslash)
//     and prints one line per step and a total:
//       step KEYS BYTES BOUND FULL_REPAINT BOUND_WITHOUT_REP SECONDS   (tab-separated)
//     BOUND (ECH, EL and, where the entry has it, REP), BOUND_WITHOUT_REP
//     and FULL_REPAINT are the yardsticks of bench/update_cost.h for
//     going from the terminal as the program left it at the end of the step
//     before to the screen it left at the end of this one; both are played
//     into a terminal in that state and must come out as the same screen.
//     SECONDS runs from the step's start (the program's start for step 0)
//     to its last byte: step 0's is how long the first screen took.
//     --screens-out keeps those screens; --expect-screens fails unless the
//     first screens are the ones in FILE; --log writes, for each step, the
//     program's bytes and the minimum's, control bytes escaped, on two lines
//     "STEP program BYTES" and "STEP minimum BYTES".
//
//   pty_run --drain [--cwd DIR] [--repeat N] -- COMMAND ARGS...
//     No keys, no screens: prints BYTES MEDIAN_SECONDS PEAK_RSS_KB.
//
// Exit status 0 only when every measurement was taken; otherwise a message
// on standard error and status 1.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/emulated_screen.h"
#include "bench/pty_session.h"
#include "bench/screen_file.h"
#include "bench/update_cost.h"
#include "terminal/cp437.h"

namespace qfn::bench {
namespace {

struct Arguments {
  SessionOptions session;
  bool drain = false;
  bool bounds = true;
  int repeat = 1;
  std::string screens_out, expect_screens, log;
  std::vector<std::string> key_names;
};

std::string decode_key(const std::string& token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '\\' || i + 1 == token.size()) {
      out += token[i];
      continue;
    }
    switch (token[++i]) {
      case 'r':
        out += '\r';
        break;
      case 'e':
        out += '\x1b';
        break;
      case 's':
        out += ' ';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        throw std::invalid_argument("unknown key escape in " + token);
    }
  }
  return out;
}

Arguments parse(int argc, char** argv) {
  Arguments args;
  int i = 1;
  auto value = [&](const std::string& flag) -> std::string {
    if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
    return argv[++i];
  };
  for (; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--") {
      ++i;
      break;
    }
    if (flag == "--cwd")
      args.session.cwd = value(flag);
    else if (flag == "--term")
      args.session.term = value(flag);
    else if (flag == "--cp437")
      args.session.utf8 = false;
    else if (flag == "--no-bounds")
      args.bounds = false;
    else if (flag == "--settle")
      args.session.settle_ms = std::stoi(value(flag));
    else if (flag == "--drain")
      args.drain = true;
    else if (flag == "--repeat")
      args.repeat = std::stoi(value(flag));
    else if (flag == "--screens-out")
      args.screens_out = value(flag);
    else if (flag == "--expect-screens")
      args.expect_screens = value(flag);
    else if (flag == "--log")
      args.log = value(flag);
    else if (flag == "--keys") {
      std::istringstream tokens(value(flag));
      for (std::string token; tokens >> token;) {
        args.key_names.push_back(token);
        args.session.keys.push_back(decode_key(token));
      }
    } else {
      throw std::invalid_argument("unknown option " + flag);
    }
  }
  for (; i < argc; ++i) args.session.command.push_back(argv[i]);
  if (args.session.command.empty()) throw std::invalid_argument("no command given");
  if (args.repeat < 1) throw std::invalid_argument("--repeat must be at least 1");
  return args;
}

void require_success(const SessionResult& result, const std::string& program) {
  if (result.exit_status != 0) {
    throw std::runtime_error(program + " ended with status " + std::to_string(result.exit_status));
  }
}

int drain(Arguments& args) {
  args.session.emulate = false;
  args.session.keys.clear();
  std::vector<double> seconds;
  std::size_t bytes = 0;
  long peak = 0;
  for (int run = 0; run < args.repeat; ++run) {
    const SessionResult result = run_session(args.session);
    require_success(result, args.session.command[0]);
    if (run > 0 && result.steps[0].bytes != bytes)
      throw std::runtime_error("the output differs between runs");
    bytes = result.steps[0].bytes;
    seconds.push_back(result.seconds);
    peak = std::max(peak, result.peak_rss_kb);
  }
  std::sort(seconds.begin(), seconds.end());
  std::cout << bytes << '\t' << seconds[seconds.size() / 2] << '\t' << peak << '\n';
  return 0;
}

std::string escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    if (b == 0x1b)
      out += "\\e";
    else if (b == '\\')
      out += "\\\\";
    else if (b >= 0x20 && b != 0x7f)
      out += static_cast<char>(b);
    else
      out += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
  }
  return out;
}

// What a terminal that shows bytes, as libvterm does, shows for a screen of
// code page 437 glyphs sent as their bytes: bytes from 0xA0 up as libvterm's
// ASCII stand-ins (the low seven bits). Glyphs whose bytes libvterm takes
// for C1 controls (0x80-0x9F) cannot be compared.
Screen as_byte_terminal_shows(Screen screen) {
  for (Cell& cell : screen.cells) {
    if (cell.ch < 0x80) continue;
    const int code = unicode_to_cp437_high(cell.ch);
    if (code < 0xA0) throw std::runtime_error("a screen glyph a byte terminal cannot show here");
    cell.ch = static_cast<char32_t>(code & 0x7F);
  }
  return screen;
}

// Plays a yardstick's bytes into a terminal that first got everything the
// program wrote before the step, and makes sure they show what the program
// showed at the end of the step.
void check_reproduces(const std::string& before, const std::string& bytes, const Screen& wanted,
                      const std::string& yardstick, std::size_t step, bool utf8, bool monochrome) {
  EmulatedTerminal terminal(kRows, kColumns, utf8);
  terminal.feed(before);
  terminal.feed(bytes);
  const std::string difference = first_difference(snapshot(terminal, monochrome), wanted);
  if (!difference.empty()) {
    throw std::logic_error(yardstick + " does not reproduce step " + std::to_string(step) + ": " +
                           difference);
  }
}

int measure(Arguments& args) {
  const TerminalCaps caps = terminfo_caps(args.session.term.c_str()).value_or(conservative_caps());
  args.session.monochrome = caps.colours == ColourDepth::kNone;
  const SessionResult result = run_session(args.session);
  require_success(result, args.session.command[0]);
  std::vector<Screen> screens;
  for (const StepResult& step : result.steps) screens.push_back(step.screen);

  if (!args.expect_screens.empty()) {
    std::vector<Screen> expected = read_screens(args.expect_screens);
    if (!args.session.utf8) {
      for (Screen& screen : expected) screen = as_byte_terminal_shows(screen);
    }
    if (expected.size() > screens.size())
      throw std::runtime_error("fewer steps than expected screens");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::string difference = first_difference(screens[i], expected[i]);
      if (!difference.empty()) {
        throw std::runtime_error("step " + std::to_string(i) +
                                 " shows another screen: " + difference);
      }
    }
  }
  if (!args.screens_out.empty()) write_screens(args.screens_out, screens);

  // Each step's yardsticks start from the terminal as the program left it
  // at the end of the step before; the first from a terminal that nothing is
  // known of.
  std::string before;
  std::ofstream log;
  if (!args.log.empty()) log.open(args.log);
  // The yardsticks paint for the program's terminal: its terminfo entry,
  // bright as bold where it has 8 colours or shows code page 437 bytes; the
  // bound repeats glyphs where the entry has REP, the other bound does not.
  Yardstick bound;
  bound.caps = caps;
  bound.monochrome = args.session.monochrome;
  bound.bytes = !args.session.utf8;
  bound.bright_by_bold = bound.caps.colours == ColourDepth::kEight || !args.session.utf8;
  bound.repeat = !bound.caps.rep.empty();
  bound.black_is_default =
      !bound.caps.erase_in_pen_colour && bound.caps.colours != ColourDepth::kNone;
  Yardstick erase_only = bound;
  erase_only.repeat = false;
  const bool utf8 = args.session.utf8;
  std::size_t total_bytes = 0, total_minimum = 0, total_full = 0, total_erase_only = 0;
  for (std::size_t i = 0; i < result.steps.size(); ++i) {
    Pen pen = result.steps[i - (i > 0)].pen;
    if (bound.black_is_default && !pen.background) pen.background = 0;
    // Autowrap as the program's last word on it left it.
    const std::size_t off = before.rfind(caps.autowrap_off), on = before.rfind(caps.autowrap_on);
    const bool autowrap_off = !caps.autowrap_off.empty() && off != std::string::npos &&
                              (on == std::string::npos || on < off);
    const PainterState start =
        i == 0 ? PainterState{} : known_state(screens[i - 1], pen, autowrap_off);
    PainterState minimum_state = start, full_state = start, erase_state = start;
    std::string minimum, without_repeat, full;
    if (args.bounds) {
      minimum = cheapest_update(minimum_state, screens[i], bound);
      without_repeat = cheapest_update(erase_state, screens[i], erase_only);
      full = full_repaint(full_state, screens[i], bound);
      const bool mono = args.session.monochrome;
      check_reproduces(before, minimum, screens[i], "the bound", i, utf8, mono);
      check_reproduces(before, without_repeat, screens[i], "the bound without REP", i, utf8, mono);
      check_reproduces(before, full, screens[i], "the full repaint", i, utf8, mono);
      // The minimum is a floor: what the program sent is one of the ways
      // the search looks through.
      if (minimum.size() > result.steps[i].bytes) {
        throw std::logic_error("the bound costs more than the program at step " +
                               std::to_string(i));
      }
    }
    before += result.steps[i].output;
    if (log.is_open()) {
      log << i << "\tprogram\t" << escaped(result.steps[i].output) << '\n'
          << i << "\tminimum\t" << escaped(minimum) << '\n';
    }
    const std::string name = i == 0 ? "start" : args.key_names[i - 1];
    std::cout << i << '\t' << name << '\t' << result.steps[i].bytes << '\t' << minimum.size()
              << '\t' << full.size() << '\t' << without_repeat.size() << '\t'
              << result.steps[i].seconds << '\n';
    total_bytes += result.steps[i].bytes;
    total_minimum += minimum.size();
    total_full += full.size();
    total_erase_only += without_repeat.size();
  }
  if (log.is_open() && !log.flush()) throw std::runtime_error("cannot write " + args.log);
  std::cout << "total\t-\t" << total_bytes << '\t' << total_minimum << '\t' << total_full << '\t'
            << total_erase_only << '\n';
  return 0;
}

}  // namespace
}  // namespace qfn::bench

int main(int argc, char** argv) {
  try {
    qfn::bench::Arguments args = qfn::bench::parse(argc, argv);
    return args.drain ? qfn::bench::drain(args) : qfn::bench::measure(args);
  } catch (const std::exception& error) {
    std::cerr << "pty_run: " << error.what() << '\n';
    return 1;
  }
}
