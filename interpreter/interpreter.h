// The command interpreter qfncmd: rename, and running a program in place.
//
// The project's command interpreter, qfncmd: what run_command starts as
// "qfncmd /C text". It knows the two things the truncator asks of it:
//   rename OLD NEW   (also "ren", any letter case) renames a file found by
//                    the drive-letter name rules; NEW lands in OLD's
//                    directory unless it names a directory of its own, and
//                    an existing file is never overwritten;
//   PROGRAM ARGS...  runs a program found in the current directory by the
//                    same name rules, else on PATH, replacing the
//                    interpreter (so the program paints on the screen handed
//                    over and hands it back itself).
// Words are separated by blanks. Every failure is one line on the console
// and an exit status of 1. Started without a command ("qfncmd" alone, as
// run_command starts it for an empty text) it reads commands from the user,
// one per line after a C:\DIR> prompt, until EXIT.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "program/program.h"

namespace qfn {

// The interpreter program's main step.
// What --help and --version print.
extern const ProgramAbout kInterpreterAbout;

void interpreter_main(Runtime& rt);

std::vector<std::string> split_words(const Text& line);

// Renames OLD to NEW; "" when done, else the message to show. A working
// directory the host cannot report raises 68.
Text rename_entry(ChannelTable& files, const Text& old_name, const Text& new_name);

// The host path of the executable file `word` names among the current
// directory's entries (by the drive-letter name rules), if there is one.
std::optional<std::string> find_program_here(ChannelTable& files, const Text& word);

}  // namespace qfn
