// The Windows flavour's answers to the host questions that MEX itself does
// not cover.
#include <windows.h>

#include "platform/host_api.h"
#include "platform/mathlink_api.h"

// MATLAB's own libut.dll, loaded beside libmex.dll, holds the pending
// Ctrl-C. It is not part of the MEX interface, so it is looked up at run
// time: where it is absent the module still loads and is never interrupted.
typedef bool(__cdecl *QELM_ut_is_pending)(void);
typedef bool(__cdecl *QELM_ut_set_pending)(bool pending);

static QELM_ut_is_pending QELM_ut_is_interrupt_pending = NULL;
static QELM_ut_set_pending QELM_ut_set_interrupt_pending = NULL;

// Both or neither: a pending Ctrl-C that could not be forgotten would be
// answered twice.
static int QELM_have_ut(void) {
  HMODULE ut;
  FARPROC is_pending;
  FARPROC set_pending;
  if (QELM_ut_is_interrupt_pending != NULL) return 1;
  ut = GetModuleHandleA("libut.dll");
  if (ut == NULL) return 0;
  is_pending = GetProcAddress(ut, "utIsInterruptPending");
  set_pending = GetProcAddress(ut, "utSetInterruptPending");
  if (is_pending == NULL || set_pending == NULL) return 0;
  QELM_ut_is_interrupt_pending = reinterpret_cast<QELM_ut_is_pending>(reinterpret_cast<void *>(is_pending));
  QELM_ut_set_interrupt_pending = reinterpret_cast<QELM_ut_set_pending>(reinterpret_cast<void *>(set_pending));
  return 1;
}

// MATLAB keeps a flag, not a count: a second Ctrl-C while the abort is
// pending is the same request, and the abort's bound ends the wait.
extern "C" int QELM_host_interrupt_pending(void) {
  return QELM_have_ut() && QELM_ut_is_interrupt_pending() ? 1 : 0;
}

// Left pending, MATLAB would answer the Ctrl-C itself after the call.
extern "C" void QELM_host_interrupt_clear(void) {
  if (QELM_have_ut()) (void)QELM_ut_set_interrupt_pending(false);
}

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

// MATLAB's Ctrl-C is its only request that the module sees: it has no other
// signal for the module to leave to it.
extern "C" int QELM_host_signal_pending(void) { return 0; }

extern "C" void QELM_host_answer_signals(void) {}

extern "C" long QELM_host_process_id(void) { return (long)GetCurrentProcessId(); }

// Windows has no fork: no process holds a copy of another's link.
extern "C" int QELM_mathlink_drop_inherited(MLINK) { return 0; }
