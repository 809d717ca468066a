/*
 * Blocks the four signals on construction and puts back the mask saved then, so nested holds
 * unwind in order.
 */
#include "platform/deferred_signals.h"

#include <initializer_list>

namespace qfn {

DeferredExitSignals::DeferredExitSignals() {
  sigset_t exits;
  sigemptyset(&exits);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&exits, signal);
  sigprocmask(SIG_BLOCK, &exits, &previous_);
}

DeferredExitSignals::~DeferredExitSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace qfn
