// The one reporter: a status becomes nothing, a printed message or a host
// error, as its row in common/codes.h says.
#include "gateway/gateway.h"

// A line's row belongs to the layer that shows it: as a status its number
// is as unknown as any other.
static const QELM_status_row *QELM_reported_row(int status) {
  const QELM_status_row *row = QELM_status_row_of(status);
  return row->when == QELM_SHOWN_IN_PLACE ? &QELM_status_invalid : row;
}

int QELM_matlabcall_is_reported_at_once(int status) {
  return QELM_reported_row(status)->when == QELM_SHOWN_AT_ONCE;
}

int QELM_matlabcall_error_handling(int status) {
  const QELM_status_row *row = QELM_reported_row(status);
  // Read the result first: on a real host the error call does not come back.
  int result = row->result;
  if (row->channel == QELM_CHANNEL_PRINT) {
    mexPrintf(row->message);
  } else if (row->channel == QELM_CHANNEL_ERROR) {
    // A host's recovery from the error may forget a signal still pending (a
    // request to quit): the host answers it first.
    QELM_host_answer_signals();
    mexErrMsgIdAndTxt(row->identifier, row->message);
  }
  return result;
}
