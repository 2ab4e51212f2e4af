// Octave's names for the host calls that the module declares under MATLAB's
// large-array names, and Octave's answers to the host questions that MEX does
// not cover. This is the only file of the Octave flavour that sees Octave's
// own headers (so it cannot see the module's declarations of these calls).
#include <stdint.h>
#include <time.h>

#include "mex.h"
#include "quit.h"

extern "C" int mxGetString_730(const mxArray *array, char *buf, size_t buflen) {
  // Octave's mwSize is signed 64-bit: a length beyond its range can only be
  // a caller's mistake, and the host would read it as negative.
  if (buflen > static_cast<size_t>(INT64_MAX)) {
    buflen = static_cast<size_t>(INT64_MAX);
  }
  return mxGetString(array, buf, static_cast<mwSize>(buflen));
}

// Ctrl-C during a MEX call does not stop the call: Octave counts the
// requests here and acts on them once the call returns. A quit request
// (SIGTERM, SIGHUP) only raises octave_signal_caught, which Octave answers
// after the call too, by quitting; that counts as one request more, so that
// the call returns and Octave quits. The flag rises for any signal Octave
// catches; a launch gives Octave one child, the link library's watcher,
// which ends without a signal (no SIGCHLD), so a kernel's end raises none.
extern "C" int QELM_host_interrupt_pending(void) {
  int pending = octave_interrupt_state;
  if (pending > 0) return pending;
  return octave_signal_caught ? 1 : 0;
}

// Left pending, Octave would answer the interrupt itself after the call,
// dropping the call's output and its error. The signal flag stays: a quit
// request is for Octave to act on.
extern "C" void QELM_host_interrupt_clear(void) { octave_interrupt_state = 0; }

extern "C" long QELM_host_clock_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long>(now.tv_sec) * 1000L + static_cast<long>(now.tv_nsec / 1000000L);
}
