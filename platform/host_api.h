// Declarations of the host (MEX/MX) calls the module makes, with the host's
// public C signatures, so the same sources build against a real host or a double.
#ifndef QELM_PLATFORM_HOST_API_H
#define QELM_PLATFORM_HOST_API_H

#include <stddef.h>

#if defined(_WIN32)
#define QELM_HOSTAPI __cdecl
#else
#define QELM_HOSTAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;

void QELM_HOSTAPI mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

int QELM_HOSTAPI mexPrintf(const char *fmt, ...);
void QELM_HOSTAPI mexErrMsgTxt(const char *text);
// The error with an identifier a script can test (err.identifier); the text
// is a format, as for mexPrintf.
void QELM_HOSTAPI mexErrMsgIdAndTxt(const char *identifier, const char *fmt, ...);
int QELM_HOSTAPI mexAtExit(void (*exit_fcn)(void));

mxArray *QELM_HOSTAPI mxDuplicateArray(const mxArray *array);
bool QELM_HOSTAPI mxIsChar(const mxArray *array);
size_t QELM_HOSTAPI mxGetM(const mxArray *array);
size_t QELM_HOSTAPI mxGetN(const mxArray *array);
int QELM_HOSTAPI mxGetString_730(const mxArray *array, char *buf, size_t buflen);
void *QELM_HOSTAPI mxMalloc(size_t n);
void QELM_HOSTAPI mxFree(void *ptr);
mxArray *QELM_HOSTAPI mxCreateString(const char *text);

// Not a MEX call: each host flavour maps these to what its host offers.
// Non-zero when the user has asked the host to interrupt the running call; a
// host that counts the requests gives their number.
int QELM_host_interrupt_pending(void);
// The module has answered the user's interrupt request: the host forgets
// it, so that the call's own error reaches the user instead of the host's
// interrupt.
void QELM_host_interrupt_clear(void);
// Non-zero when the host has caught a signal (a request to quit, a child's
// end, the interrupt itself) that it has not answered yet.
int QELM_host_signal_pending(void);
// The host answers the signals it has caught, as it would once the call
// returns, all but the user's interrupt, which stays pending for the module.
// A request to quit ends the host here: the call does not come back, and the
// host's exit runs the module's exit callback.
void QELM_host_answer_signals(void);
// A monotonic clock in milliseconds, for bounds on waits.
long QELM_host_clock_ms(void);
// The id of the process the module runs in: a host that forks (Octave's
// fork()) gives its child a copy of the module.
long QELM_host_process_id(void);

#ifdef __cplusplus
}
#endif

#endif
