/*
 * Runs a program as a main step on a Runtime and turns whatever ends it into an exit status.
 * run_program starts the console, on the parent's screen if one was handed over, then loops in
 * run_main_sequence. Steps leave by exceptions: a RunError goes to the installed handler or else
 * to the default report, while the end and resume functions throw types of their own. run_command
 * lends the screen to a child through a hand-over file and takes it back afterwards.
 */
#include "common/program.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include "common/runerror.h"
#include "platform/child_process.h"
#include "platform/screen_handover.h"

extern char** environ;

namespace qfn {
namespace {

// Thrown by end_program / resume_at and caught only by run_program.
struct ProgramEnd {
  int status;
};
struct Resumption {
  Step step;
};

constexpr std::size_t kMaxCommandLength = 124;
// Long enough for keys of the moment that ended the program to arrive, so
// that they are discarded and not taken as the answer to the prompt.
constexpr auto kKeyPromptPause = std::chrono::milliseconds(200);

struct DefaultText {
  int code;
  const char* text;
};
constexpr DefaultText kDefaultTexts[] = {
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

Text default_text(int code) {
  for (const DefaultText& entry : kDefaultTexts) {
    if (entry.code == code) return entry.text;
  }
  return "Unprintable error";
}

Text address_text(std::uint32_t location) {
  char digits[10];
  // High 16 bits first: 0x0012ABCD gives 0012:ABCD, nine characters that fill the buffer together
  // with the terminating null.
  std::snprintf(digits, sizeof digits, "%04X:%04X", static_cast<unsigned>(location >> 16),
                static_cast<unsigned>(location & 0xFFFF));
  return digits;
}

void start_program_console(Runtime& rt) {
  if (auto origin = handed_screen_from_environment()) {
    start_console(rt.console, *rt.terminal, origin->screen.image, origin->screen.full_screen);
    rt.screen_file = origin->path;
    rt.screen_generation = origin->screen.generation;
  } else {
    start_console(rt.console, *rt.terminal);
  }
}

void hand_screen_back(const Runtime& rt) {
  if (rt.screen_file.empty()) return;
  // The raised generation tells the parent that the image was written back: it handed over 0, so
  // it finds 1.
  write_handover_file(rt.screen_file,
                      HandedScreen{rt.console.image, rt.console.full_screen, rt.screen_generation + 1});
}

// Step 7 of the default error report, shared by the break ending: files
// closed, then the key prompt on an unredirected console.
void end_after_error(Runtime& rt) {
  close_all_files(rt.files);
  // With either side redirected there is no prompt, so such a run does not wait for a key.
  if (!rt.terminal->input_is_terminal() || !rt.terminal->output_is_terminal()) return;
  print_line(rt.console, "");
  print_text(rt.console, "Hit any key to return to system");
  // Shows the prompt before the pause; read_key would sync only after it.
  sync_console(rt.console);
  std::this_thread::sleep_for(kKeyPromptPause);
  rt.terminal->discard_typeahead();
  try {
    read_key(rt.console);
  } catch (const BreakRequest&) {
    // Ctrl+C or a closed input is as good as any key here.
  }
  print_line(rt.console, "");
}

void default_error_report(Runtime& rt, const RunError& error) {
  print_line(rt.console, "");
  print_line(rt.console, default_text(error.code) + " in line No line number in module " +
                             rt.module_name + " at address " + address_text(error.location));
  end_after_error(rt);
}

void break_ending(Runtime& rt) {
  rt.terminal->discard_typeahead();
  print_characters(rt.console, "*Break*");  // right at the cursor, never on a new row
  end_after_error(rt);
}

void run_step(Runtime& rt, const Step& step) {
  try {
    step(rt);
  } catch (const std::bad_alloc&) {
    // Makes running out of memory trappable like other errors. The reported location is this call,
    // not the allocation that failed.
    raise_error(7);
  }
}

// The main sequence, the handler and the steps resumed at, until the program
// ends; returns the exit status with the ending's output done.
int run_main_sequence(Runtime& rt, Step step) {
  // Each turn runs one step. A handler or resumed step starts only after the exception has unwound
  // the previous one, so repeated errors and resumes do not deepen the stack.
  for (;;) {
    try {
      run_step(rt, step);
      // A handler must leave through resume_at or an end function. If it just returns, handling is
      // still set, and error 19, raised inside the try, goes to the default report with status 1.
      if (rt.handling) raise_error(19);
      close_all_files(rt.files);
      return 0;
    } catch (const ProgramEnd& end) {
      close_all_files(rt.files);
      return end.status;
    } catch (Resumption& resumption) {
      step = std::move(resumption.step);
    } catch (const RunError& error) {
      // An error inside a running handler is not trapped again; it ends the program with the
      // report.
      if (rt.handler && !rt.handling) {
        rt.error = error.code;
        rt.handling = true;
        // A copy, so the trap stays installed for later errors and a running handler may call
        // error_trap without destroying itself.
        step = rt.handler;
      } else {
        default_error_report(rt, error);
        return 1;
      }
    } catch (const BreakRequest&) {
      break_ending(rt);
      return 130;
    }
  }
}

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string command_interpreter(const Runtime& rt) {
  if (const char* comspec = std::getenv("COMSPEC")) return comspec;
  return directory_of(rt.program_path) + "/qfncmd";
}

// This process's environment, with the hand-over variable naming `file`
// (or not at all when there is no file).
std::vector<std::string> child_environment(const std::optional<std::string>& file) {
  const std::string prefix = std::string(kScreenVariable) + "=";
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    // An inherited entry is dropped even when there is no new file; otherwise a child of this
    // project would take up, and write back to, the screen file of this program's own parent.
    if (std::string_view(*entry).substr(0, prefix.size()) != prefix) env.emplace_back(*entry);
  }
  if (file) env.push_back(prefix + *file);
  return env;
}

}  // namespace

Runtime make_runtime(const std::string& module_name, int argc, char** argv) {
  Runtime rt;
  rt.module_name = module_name;
  for (int i = 1; i < argc; ++i) rt.args.emplace_back(argv[i]);
  std::string self(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
  // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
  // may be incomplete and argv[0] is used instead.
  if (length > 0 && static_cast<std::size_t>(length) < self.size()) {
    self.resize(static_cast<std::size_t>(length));
    rt.program_path = self;
  } else if (argc > 0) {
    rt.program_path = argv[0];
  }
  rt.terminal = open_terminal();
  return rt;
}

int run_program(Runtime& rt, const Step& main) {
  rt.handler = nullptr;
  rt.handling = false;
  rt.error = 0;
  start_program_console(rt);
  const int status = run_main_sequence(rt, main);
  sync_console(rt.console);
  hand_screen_back(rt);
  rt.terminal->finish();
  return status;
}

void error_trap(Runtime& rt, Step handler) { rt.handler = std::move(handler); }

int error_code(const Runtime& rt) { return rt.error; }

void resume_at(Runtime& rt, Step step) {
  if (!rt.handling) raise_error(20);
  // Cleared before the throw so that an error in the resumed step reaches the handler again
  // instead of ending the program.
  rt.handling = false;
  rt.error = 0;
  throw Resumption{std::move(step)};
}

void end_program(Runtime&) { throw ProgramEnd{0}; }

void end_program_after_error(Runtime&) { throw ProgramEnd{1}; }

// Joins the arguments with single blanks, then drops leading blanks, which an empty or blank-led
// argument can cause: "", "a b" and "c" join to " a b c" and give "A B C".
Text command_tail(const Runtime& rt) {
  Text line;
  for (std::size_t i = 0; i < rt.args.size(); ++i) {
    if (i > 0) line += ' ';
    line += rt.args[i];
  }
  const auto first = line.find_first_not_of(' ');
  return upper_case(first == Text::npos ? Text() : line.substr(first));
}

void run_command(Runtime& rt, const Text& text) {
  if (text.size() > kMaxCommandLength) raise_error(5);
  const std::string interpreter = command_interpreter(rt);
  std::vector<std::string> args{interpreter};
  if (!text.empty()) {
    args.emplace_back("/C");
    args.push_back(text);
  }

  sync_console(rt.console);
  // Generation 0 is ours; a child of this project writes back 1.
  const std::optional<std::string> file =
      create_handover_file(HandedScreen{rt.console.image, rt.console.full_screen, 0});
  rt.terminal->before_child();
  const int failure = run_and_wait(interpreter, args, child_environment(file));
  std::optional<HandedScreen> back;
  if (file) {
    back = read_handover_file(*file);
    remove_handover_file(*file);
  }
  // The child never started, so the terminal is taken back with our own image before raising: a
  // handler may trap the error and go on printing.
  if (failure != 0) {
    rt.terminal->after_child(rt.console.image, rt.console.full_screen);
    raise_error(failure == ENOMEM ? 7 : 5);
  }

  std::optional<ScreenImage> shown;
  bool full_screen = rt.console.full_screen;
  // Generation 0 means nobody wrote the file back: the image is still the one sent, not what the
  // child left. shown then stays empty and the terminal treats the screen as unknown.
  if (back && back->generation != 0) {
    shown = back->image;
    full_screen = back->full_screen;
  }
  rt.terminal->after_child(shown, full_screen);
  resume_console(rt.console, shown, full_screen);
}

}  // namespace qfn
