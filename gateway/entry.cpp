// The host's way in: one call of the command.
#include <stddef.h>

#include "gateway/gateway.h"
#include "link/link.h"
#include "text/text.h"

// Runs one call of the command from the host. mexFunction gives back what an earlier call left,
// checks the arguments and then, by the resulting status, evaluates a command, closes the link or
// prints the help. A command goes through QELM_command_path, where each step runs only while the
// status is still OK: open the link if there is none, convert the text, send it, read the reply,
// build the output. Calls not ended early finish in QELM_tail, which reports the status and
// releases what the call holds. The link itself stays open between calls in a global.
static const char *QELM_or_absent(const char *text) { return text != NULL ? text : "(null)"; }

static int QELM_tracing(void) { return QELM_debug_status == QELM_DEBUG_ON; }

// A refusal by mexAtExit does not fail the command: the flag stays unregistered, so the next
// successful open tries again. QELM_matlabcall_reset_globals clears the flag too, so a link opened
// after a close registers anew.
static int QELM_register_exit_function(void) {
  if (QELM_is_registered_exit_function != QELM_EXIT_FUNCTION_UNREGISTERED) return QELM_STATUS_OK;
  if (mexAtExit(QELM_matlabcall_exit_hook) == 0) {
    QELM_is_registered_exit_function = QELM_EXIT_FUNCTION_REGISTERED;
  }
  return QELM_STATUS_OK;
}

// The result text, or an empty row for a reply that ended at its own prompt
// without one (a suppressed output).
static int QELM_result_to_mxarray(mxArray *plhs[]) {
  mxArray *empty;
  // Only a null text together with QELM_REPLY_WITHOUT_RESULT takes the empty row; a null text
  // after any other ending still goes to the converter, whose status decides.
  if (QELM_matlabcall_matlab_output != NULL || QELM_reply_end != QELM_REPLY_WITHOUT_RESULT) {
    return QELM_matlabcall_cstring_to_mxarray(const_cast<char *>(QELM_matlabcall_matlab_output), plhs);
  }
  empty = mxCreateString("");
  if (empty == NULL) return -1;
  plhs[0] = empty;
  return QELM_STATUS_OK;
}

// The converted text is handed out through input_string even when a later step fails, so that
// QELM_tail can free it.
static int QELM_command_path(mxArray *plhs[], const mxArray *prhs[], char **input_string) {
  int status = QELM_STATUS_OK;
  if (QELM_close_link == QELM_CLOSE_LINK_NONE && QELMLINK_link == 0) {
    status = QELM_matlabcall_mathlink_open(QELM_call_env);
    if (status == QELM_STATUS_OK) (void)QELM_register_exit_function();
  }
  if (status == QELM_STATUS_OK) status = QELM_matlabcall_mxarray_to_cstring(prhs[0], input_string);
  if (QELM_tracing()) mexPrintf("QELM_matlabcall_mxarray_to_cstring() --> %s \n", QELM_or_absent(*input_string));
  if (status == QELM_STATUS_OK) status = QELM_matlabcall_data_matlab_to_mathematica(QELMLINK_link, *input_string);
  if (status == QELM_STATUS_OK) status = QELM_matlabcall_data_mathematica_to_matlab(QELMLINK_link, *input_string);
  if (status == QELM_STATUS_OK) status = QELM_result_to_mxarray(plhs);
  if (QELM_tracing()) {
    if (status == QELM_STATUS_OK) mexPrintf("mxDuplicateArray() --> OK \n");
    mexPrintf("QELM_matlabcall_cstring_to_mxarray() --> %s \n", QELM_or_absent(QELM_matlabcall_matlab_output));
  }
  // An ordinary command has requested no close and gets QELM_CLOSE_LINK_NONE here, which the
  // branch below turns into success. The output array has to be built before this point, because a
  // real close gives the link's text back.
  if (status == QELM_STATUS_OK) status = QELM_matlabcall_mathlink_close();
  if (status == QELM_STATUS_OK) {
    if (QELM_tracing()) {
      mexPrintf("1st status from QELM_matlabcall_mathlink_close(), QELM_matlabcall_mxFree() --> %s \n",
                QELM_or_absent(QELM_matlabcall_matlab_output));
    }
    QELM_matlabcall_reset_globals();
    QELM_matlabcall_release_call_env();
  } else if (status == QELM_CLOSE_LINK_NONE || status == QELM_STATUS_NO_LINK) {
    // Nothing to close: the link stays open, or the call found its kernel
    // ended and has closed it already.
    if (QELM_tracing()) {
      mexPrintf("2nd status from QELM_matlabcall_mathlink_close(), QELM_matlabcall_mxFree() --> %s \n",
                QELM_or_absent(QELM_matlabcall_matlab_output));
    }
    status = QELM_STATUS_OK;
  }
  return status;
}

static void QELM_tail(int status, char *input_string) {
  int tracing = QELM_tracing();
  if (tracing) mexPrintf("Out of [1] ~ [4] options , ready to return...\n");
  (void)QELM_matlabcall_error_handling(status);
  if (tracing) {
    mexPrintf("QELM_matlabcall_error_handling() --> status = %d\n", status);
    mexPrintf("ready to QELM_matlabcall_mxFree() --> input_string = %s\n", QELM_or_absent(input_string));
  }
  if (input_string != NULL) {
    if (tracing) mexPrintf(" get into input_string free IF() --> input_string = %s\n", input_string);
    (void)QELM_matlabcall_mxFree(input_string);
    if (tracing) mexPrintf("QELM_matlabcall_mxFree() --> Checked all cache memory tables by MATLAB... \n");
  }
  if (QELM_matlabcall_matlab_output != NULL) {
    // Only the link that delivered the text may take it back.
    if (QELMLINK_link != 0 && QELM_output_link == QELMLINK_link) {
      MLReleaseString(QELMLINK_link, QELM_matlabcall_matlab_output);
      if (tracing) mexPrintf("MLReleaseString() --> status = %d\n", status);
    }
    QELM_matlabcall_matlab_output = NULL;
    QELM_output_link = 0;
  }
  QELM_matlabcall_release_call_env();
  if (tracing) mexPrintf("Ready to retun now --> OK \n");
  // A request to quit that came while no wait was watched: the host acts on
  // it now, as it would once the call has returned.
  QELM_host_answer_signals();
}

extern "C" void QELM_HOSTAPI mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  char *input_string = NULL;
  int status;

  QELM_matlabcall_forget_inherited_link();
  QELM_matlabcall_release_leftovers();
  if (nrhs >= 1) plhs[0] = mxDuplicateArray(prhs[0]);
  status = QELM_matlabcall_check_inputs(nlhs, nrhs, prhs);

  if (QELM_matlabcall_is_reported_at_once(status)) {
    (void)QELM_matlabcall_error_handling(status);
    return;
  }
  if (status == QELM_STATUS_OK) {
    QELM_call_env = MLInitialize(0);
    if (QELM_call_env == 0) {
      (void)QELM_matlabcall_error_handling(QELM_STATUS_ERROR_INITIALIZE);
      return;
    }
    status = QELM_command_path(plhs, prhs, &input_string);
  } else if (status == QELM_STATUS_LINK_CLOSING) {
    (void)QELM_matlabcall_exit_function();
    QELM_matlabcall_reset_globals();
    status = QELM_STATUS_OK;
  } else if (status == QELM_STATUS_HELP) {
    QELM_matlabcall_help();
    status = QELM_STATUS_OK;
  } else {
    status = QELM_STATUS_UNKNOWN_INPUTS;
  }
  QELM_tail(status, input_string);
}
