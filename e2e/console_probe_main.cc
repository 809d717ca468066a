// console_probe: a tiny program on the library for end-to-end console tests.
//   paint          clears the screen and paints "PAINT" in yellow on blue at 3,5
//   paint2         paints "CHILD" in light red on green at 10,20 (no clearing)
//   child [CMD]    "PARENT" at 1,1, runs CMD (default: this program's paint2)
//                  through run_command, prints "AFTER" where the command left
//                  the cursor, then what cells 10,20 and 1,1 read back
//   prompt         asks "Name? " and prints "Got: " and the typed line
//   error [CODE]   raises error CODE (default 53) with no trap
#include <cstdlib>
#include <string>

#include "program/program.h"
#include "values/runerror.h"

namespace {

using namespace qfn;

std::string cell_report(Runtime& rt, int row, int column) {
  return "cell " + std::to_string(row) + "," + std::to_string(column) + " = " +
         std::to_string(cell_char(rt.console, row, column)) + " " +
         std::to_string(cell_colour(rt.console, row, column));
}

void child(Runtime& rt) {
  std::string command;
  for (std::size_t i = 1; i < rt.args.size(); ++i) command += (i > 1 ? " " : "") + rt.args[i];
  if (command.empty()) {
    const std::string program = running_executable(rt);
    command = program.substr(0, program.find_last_of('/') + 1) + "console_probe paint2";
  }
  set_colour(rt.console, 15, 4);
  locate(rt.console, 1, 1);
  print_text(rt.console, "PARENT");
  run_command(rt, command);
  print_text(rt.console, "AFTER");
  set_colour(rt.console, 7, 0);
  locate(rt.console, 20, 1);
  print_line(rt.console, cell_report(rt, 10, 20));
  print_line(rt.console, cell_report(rt, 1, 1));
}

void probe(Runtime& rt) {
  const std::string mode = rt.args.empty() ? "" : rt.args[0];
  if (mode == "paint") {
    clear_screen(rt.console);
    set_colour(rt.console, 14, 1);
    locate(rt.console, 3, 5);
    print_text(rt.console, "PAINT");
    set_colour(rt.console, 7, 0);
    locate(rt.console, 5, 1);
  } else if (mode == "paint2") {
    set_colour(rt.console, 12, 2);
    locate(rt.console, 10, 20);
    print_text(rt.console, "CHILD");
  } else if (mode == "child") {
    child(rt);
  } else if (mode == "prompt") {
    print_line(rt.console, "Got: " + prompt_line(rt.console, "Name? "));
  } else if (mode == "error") {
    raise_error(rt.args.size() > 1 ? static_cast<ErrorCode>(std::atoi(rt.args[1].c_str()))
                                   : ErrorCode::kFileNotFound);
  } else {
    print_line(rt.console, "usage: console_probe paint|paint2|child [CMD]|prompt|error [CODE]");
    end_program_after_error(rt);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Runtime rt = make_runtime("console_probe", "PROBE   ", argc, argv);
  return run_program(rt, probe);
}
