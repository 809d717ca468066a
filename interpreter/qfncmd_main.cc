// qfncmd: the command interpreter run_command starts ("qfncmd /C text").
#include "program/program.h"
#include "interpreter/interpreter.h"

int main(int argc, char** argv) {
  qfn::Runtime rt = qfn::make_runtime("qfncmd", "QFNCMD  ", argc, argv);
  return qfn::run_program(rt, qfn::interpreter_main, qfn::kInterpreterAbout);
}
