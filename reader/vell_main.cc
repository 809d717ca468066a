// vell: the colour screen file reader's entry point.
//
// vell: shows a colour screen file named on the command line, in the drop
// file BIG.VLS, or typed by the user.
#include "program/program.h"
#include "reader/reader_startup.h"

int main(int argc, char** argv) {
  qfn::Runtime rt = qfn::make_runtime("vell", "VELL_3  ", argc, argv);
  qfn::ReaderState state;
  return qfn::run_program(
      rt, [&state](qfn::Runtime& r) { qfn::reader_main(r, state); }, qfn::kReaderAbout);
}
