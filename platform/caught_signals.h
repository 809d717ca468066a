// The signals this process has handlers of its own for, installed here so that a child started
// with vfork can drop them before it may take a signal.
//
// A child made with vfork runs in its parent's memory until it has started
// its program: a handler of the parent's that ran in it meanwhile would
// clean up (restore the terminal, remove files) as if the parent ended. So
// every handler is installed through catch_signal, and the child puts those
// of them that still have a handler back to their defaults instead of
// asking after every signal.
#pragma once

#include <signal.h>

namespace qfn {

// sigaction(signal_number, &action, nullptr), the signal noted as caught.
void catch_signal(int signal_number, const struct sigaction& action);

// Every signal catch_signal has been given so far, whatever its action is
// now (a handler may have been put back to what it was since).
sigset_t caught_signals();

}  // namespace qfn
