// A program run in an 80 x 25 pseudo-terminal, keys typed step by step, its output counted.
//
// Runs a program in an 80 x 25 pseudo-terminal (TERM and LANG as the
// options say), types scripted keys one step at a time, and counts what
// the program writes in each step. A step ends when the output has been
// quiet for the settle time; the last step ends when the program has ended
// and its terminal has closed.
//
// With `emulate`, the output is played into an emulated terminal, which also
// answers the program's queries, and each step keeps its bytes and the
// screen as it stood when the step ended. Without it, only the byte count is
// kept and a cursor position query is answered as a terminal that has shown
// nothing yet would (row 1, column 1).
//
// Everything that prevents a measurement (the program cannot be started,
// a step never settles, the program ends before its keys are typed or does
// not end after the last one) raises std::runtime_error.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/screen_model.h"

namespace qfn::bench {

struct SessionOptions {
  std::vector<std::string> command;     // program and arguments, found on PATH
  std::string cwd;                      // empty: the current directory
  std::vector<std::string> keys;        // typed one entry per step after the start
  std::string term = "xterm-256color";  // TERM for the program
  bool utf8 = true;         // LANG=C.UTF-8 and a UTF-8 terminal; else LANG=C and a byte terminal
  bool monochrome = false;  // the emulated terminal's bold and reverse stand for colours
  int settle_ms = 250;
  int step_timeout_ms = 20000;
  bool emulate = true;
};

struct StepResult {
  std::string keys;       // what was typed to start the step (empty for the start)
  std::size_t bytes = 0;  // written by the program during the step
  // From the step's start (the program's start for the first step) to the
  // last byte of it: for the first step, how long the first screen took.
  double seconds = 0;
  std::string output;  // those bytes, when emulating
  Screen screen;       // when emulating
  Pen pen;             // when emulating: the terminal's pen when the step ended
};

struct SessionResult {
  std::vector<StepResult> steps;
  double seconds = 0;    // from the start until the program's terminal closed
  long peak_rss_kb = 0;  // largest resident size of the program (and its children)
  int exit_status = -1;  // or 128 + signal
};

SessionResult run_session(const SessionOptions& options);

}  // namespace qfn::bench
