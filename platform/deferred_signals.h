// Holds back the signals that end a program (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) for the lifetime of the object, so that a short step which must
// not be cut in half (replacing a file) finishes first. A signal that arrives
// meanwhile is delivered when the object goes away.
#pragma once

#include <signal.h>

namespace qfn {

class DeferredExitSignals {
 public:
  DeferredExitSignals();
  ~DeferredExitSignals();
  DeferredExitSignals(const DeferredExitSignals&) = delete;
  DeferredExitSignals& operator=(const DeferredExitSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace qfn
