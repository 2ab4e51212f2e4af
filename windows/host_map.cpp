// The Windows flavour's answers to the two host questions that MEX itself
// does not cover.
#include <windows.h>

#include "platform/host_api.h"

// MATLAB 7's libraries that a MEX file may import offer no way to see a
// pending Ctrl-C, so a running call is never asked to stop.
extern "C" int QELM_host_interrupt_pending(void) { return 0; }

// Nothing is ever pending, so there is nothing to forget.
extern "C" void QELM_host_interrupt_clear(void) {}

// Counted from the first call, in unsigned arithmetic, so that the tick
// count's wrap (every 49.7 days) never shows as time going backwards and the
// value stays positive in a 32-bit long for the first 24 days of a session.
extern "C" long QELM_host_clock_ms(void) {
  static DWORD origin;
  static int have_origin;
  DWORD now = GetTickCount();
  if (!have_origin) {
    origin = now;
    have_origin = 1;
  }
  return (long)(DWORD)(now - origin);
}
