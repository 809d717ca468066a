// Which signals this process has installed a handler for.
#include "platform/caught_signals.h"

namespace qfn {
namespace {

// Filled only outside handlers; read by the parent before it starts a child.
sigset_t g_caught = [] {
  sigset_t none;
  sigemptyset(&none);
  return none;
}();

}  // namespace

void catch_signal(int signal_number, const struct sigaction& action) {
  sigaddset(&g_caught, signal_number);
  ::sigaction(signal_number, &action, nullptr);
}

sigset_t caught_signals() { return g_caught; }

}  // namespace qfn
