// Octave's names for the host calls that the module declares under MATLAB's
// large-array names, and Octave's answers to the host questions that MEX does
// not cover. This is the only file of the Octave flavour that sees Octave's
// own headers (so it cannot see the module's declarations of these calls).
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include "mex.h"
#include "quit.h"
#include "sighandlers.h"

extern "C" int mxGetString_730(const mxArray *array, char *buf, size_t buflen) {
  // Octave's mwSize is signed 64-bit: a length beyond its range can only be
  // a caller's mistake, and the host would read it as negative.
  if (buflen > static_cast<size_t>(INT64_MAX)) {
    buflen = static_cast<size_t>(INT64_MAX);
  }
  return mxGetString(array, buf, static_cast<mwSize>(buflen));
}

// Ctrl-C during a MEX call does not stop the call: Octave counts the
// requests here and acts on them once the call returns.
extern "C" int QELM_host_interrupt_pending(void) {
  int pending = octave_interrupt_state;
  return pending > 0 ? pending : 0;
}

// Left pending, Octave would answer the interrupt itself after the call,
// dropping the call's output and its error.
extern "C" void QELM_host_interrupt_clear(void) { octave_interrupt_state = 0; }

// Raised for every signal Octave catches (Ctrl-C too); which one it was only
// Octave's own answer tells. A launch gives Octave one child, the link
// library's watcher, which ends without a signal (no SIGCHLD), so a
// kernel's end raises none; a child of Octave's own fork() does.
extern "C" int QELM_host_signal_pending(void) { return octave_signal_caught ? 1 : 0; }

// What Octave does at its next check: a quit request (SIGTERM, SIGHUP) saves
// the workspace as Octave saves it and throws Octave's exit through the call,
// past every try and evalc of the caller; a child's end is reaped, SIGUSR1
// warned of. An error raised over a pending signal would lose it: Octave's
// recovery from the error clears the flag. The interrupt is answered
// separately (octave_interrupt_state), so it stays pending.
extern "C" void QELM_host_answer_signals(void) {
  if (!octave_signal_caught) return;
  octave_signal_caught = 0;
  octave::respond_to_pending_signals();
}

extern "C" long QELM_host_clock_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000L + static_cast<long>(now.tv_nsec / 1000000L);
}

extern "C" long QELM_host_process_id(void) { return static_cast<long>(getpid()); }
