// RNKSHR: the call-statistics truncator.
#include <unistd.h>

#include "platform/write_out.h"
#include "program/program.h"
#include "truncator/command_line.h"
#include "truncator/truncation.h"

int main(int argc, char** argv) {
  // Refused before anything is opened: no terminal, no lock, no file.
  if (const auto refusal = qfn::command_line_refusal({argv + 1, argv + argc})) {
    qfn::write_all(STDERR_FILENO, *refusal + "\n");
    return 2;
  }
  qfn::Runtime rt = qfn::make_runtime("rnkshr", "RNKSHR  ", argc, argv);
  // Only the menu runs commands through the interpreter.
  rt.runs_commands = qfn::asks_for_menu(rt);
  qfn::Truncator state;
  return qfn::run_program(
      rt, [&state](qfn::Runtime& r) { qfn::truncation_run(r, state); }, qfn::kTruncatorAbout);
}
