// Program control: the error trap, resume_at, end_program, the break ending,
// the default error report, the command tail and running a command through
// the command interpreter. A program is its main step run by run_program,
// which owns everything the program's run needs (Runtime).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/screen_handover.h"
#include "files/records.h"
#include "terminal/terminal.h"
#include "values/runerror.h"
#include "values/text.h"

namespace qfn {

struct Runtime;
using Step = std::function<void(Runtime&)>;

struct Runtime {
  std::string program_name;       // as the operator's log names it: "rnkshr"
  std::string module_name;        // 8 characters, blank-padded: "RNKSHR  "
  std::vector<std::string> args;  // the arguments after the program name
  std::string invoked_as;         // argv[0]
  Console console;
  ChannelTable files;
  std::unique_ptr<Terminal> terminal;
  Step handler;  // the installed error trap, if any
  // The error the running handler handles, whole; none while no handler runs.
  std::optional<RunError> handled;
  // Where error reports are repeated as one line for the operator's log
  // (program/error_log.h); -1 for nowhere. make_runtime leaves it
  // kErrorLogUnasked: the host is asked the first time a line may go there
  // (error_log_of), and a run that logs nothing never asks.
  mutable int error_log = -1;
  // The hand-over file the program's screen came from, where the final
  // screen goes back at the end (console/screen_handover.h); no path if none.
  HandoverFile screen_file;
  std::uint32_t screen_generation = 0;
  // Whether this run may start commands through the interpreter (the
  // truncator's menu does, its truncation does not): root's look at the
  // board takes the interpreter in only then.
  bool runs_commands = true;
  // The working directory, open, as root's look at the board left it for
  // whatever takes it next (the board's lock), so that a run opens its board
  // once; -1: none. Closed at the end of the run if nothing took it.
  int board_dir = -1;
};

// A runtime for the process: program and module name, arguments, the
// terminal of the process's standard input and output (as `open_terminal`
// gives it), and standard error as the error log when it is not where
// standard output goes.
Runtime make_runtime(const std::string& program_name, const std::string& module_name, int argc,
                     char** argv,
                     std::unique_ptr<Terminal> (*open_terminal)() = qfn::open_terminal);

// What a program prints when asked for help or for its version.
struct ProgramAbout {
  std::vector<Text> usage;
  std::vector<Text> version;
};

// Runs `main` to the program's end and returns the exit status:
// 0 normal end, 1 end through an error report (75 for an error raised as
// one a later run may not meet), 130 the break ending.
// Starts the console (on the screen handed over through QFN_SCREEN, if any),
// then, before `main`, gives up root for the board's owner or refuses the
// board (act_as_board_owner, program/board_owner.h); at the end closes every file, brings the
// terminal up to date, hands the screen back and finishes the terminal. A RunError goes to the
// handler when one is armed and none is running, otherwise to the default error report;
// std::bad_alloc counts as RunError 7 and any other standard exception as
// RunError 51; a BreakRequest is the break ending. No exception leaves it:
// whatever else escapes (an Unwinding thrown where no step runs, or any
// other exception) ends the program with status 1, the terminal given back.
// A main step that returns is a normal end; a handler that returns raises 19.
// end_program, end_program_after_error and resume_at work by unwinding to
// run_program: they may only be called from inside the steps it runs.
// A command tail of exactly --help, -h or /? (any letter case) prints
// `about.usage`, of exactly --version `about.version`, and ends the program
// (exit status 0) instead of `main`, asking the terminal nothing (where
// `about` has such lines); any other tail keeps its meaning.
int run_program(Runtime& rt, const Step& main, const ProgramAbout& about = {});

void error_trap(Runtime& rt, Step handler);
int error_code(const Runtime& rt);
// Inside a handler, the file the error concerns as the program named it;
// empty when it concerns none.
const Text& error_file(const Runtime& rt);
// Inside a handler, the error's note for the log; empty when it has none.
const std::string& error_note(const Runtime& rt);
// Leaves the handler and continues the program at `step`. Raises 20 when no
// handler is running.
[[noreturn]] void resume_at(Runtime& rt, Step step);
// Ends the program: files closed, screen left as it is.
[[noreturn]] void end_program(Runtime& rt);
// Ends the program after a report of its own: exit status 1, or the
// handled error's own (75 for a busy board).
[[noreturn]] void end_program_after_error(Runtime& rt);
// Inside a handler, raises the handled error again as it was raised (code,
// place, file, note and exit status), for a handler that handles only some.
[[noreturn]] void raise_handled_error(Runtime& rt);

// The error log's text for an error: "error 53: File not found (yearly.ans)",
// the code with its default text and, when known, the file and the note.
Text error_message(int code, const Text& file, const std::string& note);
// The same with a text of the program's own report in place of the default.
Text error_message(int code, const Text& text, const Text& file, const std::string& note);
inline constexpr int kErrorLogUnasked = -2;
// Runtime::error_log, asked of the host the first time.
int error_log_of(const Runtime& rt);
// Writes "<program name>: <message>" as one line to the error log, if any.
// Every error report of a program calls it once.
void log_error(const Runtime& rt, const Text& message);
// One line for the operator, "<program name>: <line>": on standard error
// where it is the log, else printed on the console (which is then where
// standard error goes too).
void tell_operator(Runtime& rt, const Text& line);

// The arguments joined with single blanks, leading blanks dropped, a-z
// upper-cased; trailing blanks stay.
Text command_tail(const Runtime& rt);
// The running executable, looked up when asked for (only a program that
// starts the interpreter beside itself needs it); argv[0] when the system
// does not say.
std::string running_executable(const Runtime& rt);
// The program run_command starts: COMSPEC, else the project's interpreter
// beside the running executable.
std::string command_interpreter(const Runtime& rt);
// Runs `text` through the command interpreter (COMSPEC, else the project's
// interpreter beside the running executable) on the shared screen, and waits.
// Raises 5 for texts over 124 characters or when it cannot start (7 for
// lack of memory); the command's own outcome is not examined.
void run_command(Runtime& rt, const Text& text);

}  // namespace qfn
