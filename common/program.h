// Program control: the error trap, resume_at, end_program, the break ending,
// the default error report, the command tail and running a command through
// the command interpreter. A program is its main step run by run_program,
// which owns everything the program's run needs (Runtime).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/screen.h"
#include "common/text.h"
#include "platform/terminal.h"

namespace qfn {

struct Runtime;
using Step = std::function<void(Runtime&)>;

struct Runtime {
  std::string module_name;         // 8 characters, blank-padded: "RNKSHR  "
  std::vector<std::string> args;   // the arguments after the program name
  std::string program_path;        // the running executable (argv[0] resolved)
  Console console;
  ChannelTable files;
  std::unique_ptr<Terminal> terminal;
  Step handler;           // the installed error trap, if any
  bool handling = false;  // a handler is running
  int error = 0;          // error_code
};

// A runtime for the process: module name, arguments, and the terminal of
// the process's standard input and output.
Runtime make_runtime(const std::string& module_name, int argc, char** argv);

// Runs `main` to the program's end and returns the exit status:
// 0 normal end, 1 end through an error report, 130 the break ending.
int run_program(Runtime& rt, const Step& main);

void error_trap(Runtime& rt, Step handler);
int error_code(const Runtime& rt);
// Leaves the handler and continues the program at `step`. Raises 20 when no
// handler is running.
[[noreturn]] void resume_at(Runtime& rt, Step step);
// Ends the program: files closed, screen left as it is.
[[noreturn]] void end_program(Runtime& rt);
// Ends the program after a report of its own (exit status 1).
[[noreturn]] void end_program_after_error(Runtime& rt);

Text command_tail(const Runtime& rt);
// Runs `text` through the command interpreter (COMSPEC, else the project's
// interpreter beside the running executable) on the shared screen, and waits.
// Raises 5 for texts over 124 characters or when it cannot start (7 for
// lack of memory); the command's own outcome is not examined.
void run_command(Runtime& rt, const Text& text);

}  // namespace qfn
