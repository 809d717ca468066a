// qfncmd: the command interpreter run_command starts ("qfncmd /C text").
#include "console/deferred_terminal.h"
#include "interpreter/interpreter.h"
#include "program/program.h"

int main(int argc, char** argv) {
  // A rename, or a program run in its place, on a screen handed to it shows
  // nothing of its own: no terminal is set up for it.
  qfn::Runtime rt =
      qfn::make_runtime("qfncmd", "QFNCMD  ", argc, argv, qfn::open_terminal_when_needed);
  return qfn::run_program(rt, qfn::interpreter_main, qfn::kInterpreterAbout);
}
