// The reader's main procedure and its error trap. The file name comes from
// the command tail, else from the first item of the drop file BIG.VLS, else
// from the user; then the display stage shows it and ends the program.
#pragma once

#include "program/program.h"
#include "reader/reader_state.h"

namespace qfn {

// What --help and --version print.
extern const ProgramAbout kReaderAbout;

// The program's main step. Installs reader_error_trap first; never returns
// (the display stage ends the program). `state` must outlive the run: the
// trap and the steps it resumes keep referring to it.
[[noreturn]] void reader_main(Runtime& rt, ReaderState& state);

// The handler for every trapped RunError, by stage:
//  - finding_name: frees the channel, prints the usage block and resumes at
//    the prompt for a file name;
//  - display: "Invalid Vell File!" in colour 12, colour 7, and the end with
//    an error status;
//  - start: returns, which the runtime reports as "No RESUME".
void reader_error_trap(Runtime& rt, ReaderState& state);

}  // namespace qfn
