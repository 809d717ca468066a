// RNKSHR: the call-statistics truncator.
#include "program/program.h"
#include "truncator/truncation.h"

int main(int argc, char** argv) {
  qfn::Runtime rt = qfn::make_runtime("rnkshr", "RNKSHR  ", argc, argv);
  qfn::Truncator state;
  return qfn::run_program(rt, [&state](qfn::Runtime& r) { qfn::truncation_run(r, state); }, qfn::kTruncatorAbout);
}
