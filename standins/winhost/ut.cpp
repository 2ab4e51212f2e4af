// libut.dll of the stand-in host: the pending Ctrl-C. The host presses it
// while a call runs; a MEX file may look at it and forget it.
#include <atomic>

#include "hostctl.h"

namespace {

std::atomic<bool> g_pending{false};

}  // namespace

extern "C" {

bool utIsInterruptPending(void) { return g_pending.load(); }

// Gives the state before.
bool utSetInterruptPending(bool pending) { return g_pending.exchange(pending); }
}
