// What the stand-in host program asks of its own libmex.dll and libmx.dll,
// beside the MEX calls they serve a module: the frame of the running call,
// the per-call reclaiming of memory and arrays, the exit hook, and arrays
// the host itself owns (arguments and kept results); and libut.dll's pending
// Ctrl-C, which the host presses.
#ifndef QELM_WINHOST_HOSTCTL_H
#define QELM_WINHOST_HOSTCTL_H

#include <setjmp.h>
#include <stddef.h>

#include "platform/host_api.h"

#ifdef QELM_WINHOST_BUILDING_MEX
#define QELM_MEXCTL __declspec(dllexport)
#else
#define QELM_MEXCTL __declspec(dllimport)
#endif
#ifdef QELM_WINHOST_BUILDING_MX
#define QELM_MXCTL __declspec(dllexport)
#else
#define QELM_MXCTL __declspec(dllimport)
#endif
#ifdef QELM_WINHOST_BUILDING_UT
#define QELM_UTCTL
#else
#define QELM_UTCTL __declspec(dllimport)
#endif

extern "C" {

// libmex.dll. mexErrMsgTxt stores its text and jumps to *frame; the host
// enters a frame around every call into the module (mexFunction, the exit hook).
QELM_MEXCTL void qelm_mex_enter(jmp_buf *frame);
QELM_MEXCTL void qelm_mex_leave(void);
// The text of the error that ended the last call (valid until the next error).
QELM_MEXCTL const char *qelm_mex_error_text(void);
// The function registered by mexAtExit, handed over and forgotten.
QELM_MEXCTL void (*qelm_mex_take_exit_hook(void))(void);

// libmx.dll. Between begin and end every block and array the module makes
// belongs to the call; end reclaims all of them but the kept arrays, which
// become the host's.
QELM_MXCTL void qelm_mx_begin_call(void);
QELM_MXCTL void qelm_mx_end_call(mxArray **keep, int nkeep);
// Faults of the module seen by libmx (a block freed twice or never handed
// out, a foreign array); the host reports them.
QELM_MXCTL int qelm_mx_faults(void);
QELM_MXCTL const char *qelm_mx_last_fault(void);
// Arrays owned by the host.
QELM_MXCTL mxArray *qelm_mx_char_row(const char *bytes, size_t size);
QELM_MXCTL mxArray *qelm_mx_double(double value);
QELM_MXCTL int qelm_mx_is_double(const mxArray *array, double *value);
QELM_MXCTL void qelm_mx_destroy(mxArray *array);

// libut.dll, as MATLAB's exports them (platform/imports/libut.def).
QELM_UTCTL bool utIsInterruptPending(void);
QELM_UTCTL bool utSetInterruptPending(bool pending);
}

#endif
