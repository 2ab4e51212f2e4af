// The one reporter: a status becomes nothing, a printed message or a host error.
#include <stddef.h>

#include "gateway/gateway.h"

// Turns a status into what the user sees and a result number. QELM_matlabcall_error_handling looks
// the status up in a constant table, and the row found says whether to stay silent, print the
// message or raise it as a host error. A status without a row falls back to one that raises an
// error.
#define QELM_CHANNEL_NONE 0
#define QELM_CHANNEL_PRINT 1
#define QELM_CHANNEL_ERROR 2

// code is the key searched for, and result is what the reporter returns. message may be NULL only
// with QELM_CHANNEL_NONE, since the other two channels pass it on as a format string.
typedef struct {
  int code;
  int channel;
  const char *message;
  int result;
} QELM_status_row;

// Results do not identify a status: the nrhs, nlhs, prhs and plhs rows all give 5920. A silent row
// can still return a nonzero number, as QELM_STATUS_NO_LINK does with 5991. QELM_STATUS_HELP has
// no row, because mexFunction changes it to QELM_STATUS_OK before reporting.
static const QELM_status_row QELM_status_rows[] = {
    {QELM_STATUS_OK, QELM_CHANNEL_NONE, NULL, 0},
    {QELM_LINK_FAILED, QELM_CHANNEL_NONE, NULL, QELM_LINK_FAILED},
    {QELM_STATUS_INVALID_INPUTS, QELM_CHANNEL_PRINT, " QELM_matlabcall - Invalid inputs...\n", 1100},
    {QELM_STATUS_LINK_CLOSING, QELM_CHANNEL_PRINT, " QELM_matlabcall - LINK is closing ...\n", 2400},
    {QELM_STATUS_ERROR_NULL_COMMAND, QELM_CHANNEL_PRINT,
     " QELM_matlabcall - NULL Command String Data-flow...\n", 5810},
    {QELM_STATUS_ERROR_PKT_ILLEGALPKT, QELM_CHANNEL_PRINT,
     " QELM_matlabcall - QELM_STATUS_ERROR_PKT_ILLEGALPKT...\n", 5820},
    {QELM_STATUS_ERROR_LINK_ACTIVATE, QELM_CHANNEL_ERROR,
     " QELM_matlabcall - unable to establish communication through an opened mathlink... \n", 5830},
    {QELM_STATUS_ERROR_INITIALIZE, QELM_CHANNEL_PRINT,
     " QELM_matlabcall - initializing error... , system need to be re-started... \n", 5900},
    {QELM_STATUS_ERROR_MCR_INITIALIZE, QELM_CHANNEL_ERROR,
     " QELM_matlabcall - QELM_STATUS_ERROR_MCR_INITIALIZE... \n", 5925},
    {QELM_STATUS_ERROR_NRHS, QELM_CHANNEL_PRINT,
     " QELM_matlabcall - nrhs error... , require 1 input argument...\n", 5920},
    {QELM_STATUS_ERROR_NLHS, QELM_CHANNEL_PRINT,
     " QELM_matlabcall - nlhs error... , require 1 output argument... \n", 5920},
    {QELM_STATUS_ERROR_NLHS_ONLY_1, QELM_CHANNEL_PRINT,
     " QELM_matlabcall - nlhs error... , require ONLY 1 output argument... \n", 5920},
    {QELM_STATUS_ERROR_PRHS, QELM_CHANNEL_ERROR,
     " QELM_matlabcall - prhs error... , require a string input argument... \n", 5920},
    {QELM_STATUS_ERROR_PRHS_ONLY_1, QELM_CHANNEL_ERROR,
     " QELM_matlabcall - prhs error... , require ONLY 1 string input argument... \n", 5920},
    {QELM_STATUS_ERROR_PLHS, QELM_CHANNEL_PRINT,
     " QELM_matlabcall - plhs error... , require a string or a number array output argument... \n", 5920},
    {QELM_STATUS_ERROR_UNRECOVERABLE, QELM_CHANNEL_PRINT,
     " QELM_matlabcall - MathLink is in an unrecoveralbe error ...\n", 5981},
    {QELM_STATUS_NO_LINK, QELM_CHANNEL_NONE, NULL, 5991},
    {QELM_STATUS_INTERRUPTED, QELM_CHANNEL_ERROR,
     " QELM_matlabcall - interrupted; the kernel aborted the evaluation...\n", 5992},
    {QELM_STATUS_INTERRUPTED_KERNEL_ENDED, QELM_CHANNEL_ERROR,
     " QELM_matlabcall - interrupted; the kernel did not answer the abort and has been ended...\n", 5993},
    {QELM_STATUS_KERNEL_ENDED, QELM_CHANNEL_ERROR,
     " QELM_matlabcall - the kernel ended before its reply was complete...\n", 5995},
    {QELM_STATUS_UNKNOWN_INPUTS, QELM_CHANNEL_ERROR,
     " QELM_matlabcall - Unknown Function Inputs, Please check '***' part in QELM_matlabcall('xxx')... \n",
     8000},
    {QELM_OUTUT_TYPE_NULL, QELM_CHANNEL_PRINT, " QELM_matlabcall - QELM_OUTUT_TYPE_NULL...\n", 8300},
};

// Its code is never compared, as this row stands outside the searched table.
static const QELM_status_row QELM_status_invalid = {
    0, QELM_CHANNEL_ERROR, " QELM_matlabcall - Invalid error status...\n", -2};

// Never returns null, so the caller can use the row unchecked. The first match wins; a second row
// with the same code would have no effect.
static const QELM_status_row *QELM_status_find(int status) {
  size_t i;
  for (i = 0; i < sizeof QELM_status_rows / sizeof QELM_status_rows[0]; i++) {
    if (QELM_status_rows[i].code == status) return &QELM_status_rows[i];
  }
  return &QELM_status_invalid;
}

int QELM_matlabcall_error_handling(int status) {
  const QELM_status_row *row = QELM_status_find(status);
  // Read the result first: on a real host the error call does not come back.
  int result = row->result;
  if (row->channel == QELM_CHANNEL_PRINT) {
    mexPrintf(row->message);
  } else if (row->channel == QELM_CHANNEL_ERROR) {
    mexErrMsgTxt(row->message);
  }
  // An error row gets here only where mexErrMsgTxt returns, as the fake host can be told to do.
  return result;
}
