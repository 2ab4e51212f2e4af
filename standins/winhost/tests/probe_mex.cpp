// qelm_probe.mexw32: a MEX file that tries the stand-in host's promises.
//   'hold'   keeps a block of this call, returns 'held'
//   'error'  keeps a block of this call, then raises an error
//   'free'   frees the kept block: a fault once its call has ended
//   'atexit' registers an exit function that prints bye
//   'ctrlc'  waits up to 3 s for a pending Ctrl-C, leaves it pending, and
//            returns 'pressed' or 'not pressed'
#include <string.h>
#include <windows.h>

#include "standins/winhost/hostctl.h"

static void *kept;

static void bye(void) { mexPrintf("bye\n"); }

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  char what[16] = "";
  if (nrhs != 1 || !mxIsChar(prhs[0]) || mxGetString_730(prhs[0], what, sizeof what) != 0) {
    mexErrMsgTxt("probe: one short text");
  }
  if (strcmp(what, "hold") == 0 || strcmp(what, "error") == 0) {
    kept = mxMalloc(64);
    if (what[0] == 'e') {
      mexErrMsgTxt("probe error\n");
      mexPrintf("not reached\n");
    }
    plhs[0] = mxCreateString("held");
  } else if (strcmp(what, "free") == 0) {
    mxFree(kept);
  } else if (strcmp(what, "atexit") == 0) {
    mexAtExit(bye);
  } else if (strcmp(what, "ctrlc") == 0) {
    int waited = 0;
    while (!utIsInterruptPending() && waited < 3000) {
      Sleep(10);
      waited += 10;
    }
    plhs[0] = mxCreateString(utIsInterruptPending() ? "pressed" : "not pressed");
  }
}
