// The state that outlives a call.
#include "link/link.h"

#ifndef QELM_DEBUG_AT_LOAD
// Defines the globals through which separate calls share the link, its environment, the pending
// output and the reply state. A build can define this macro to start with tracing on, which lasts
// until QELM_matlabcall_reset_globals.
#define QELM_DEBUG_AT_LOAD QELM_DEBUG_OFF
#endif

MLINK QELMLINK_link = 0;
int QELM_is_registered_exit_function = QELM_EXIT_FUNCTION_UNREGISTERED;
int QELM_close_link = QELM_CLOSE_LINK_NONE;
int QELM_input_mode = 0;
int QELM_debug_status = QELM_DEBUG_AT_LOAD;
int QELM_data_to_mathematica_type = QELM_INPUT_TYPE_GENERAL;
const char *QELM_matlabcall_matlab_output = 0;

int QELM_prompts_owed = 0;
MLINK QELM_output_link = 0;
MLENV QELM_link_env = 0;
MLENV QELM_call_env = 0;
int QELM_reply_end = QELM_REPLY_WITH_RESULT;
int QELM_reply_type = QELM_INPUT_TYPE_GENERAL;
int QELM_input_request_type = QELM_INPUT_TYPE_GENERAL;
int QELM_link_activated = 0;
long QELM_link_pid = 0;

// The program path is quoted: unquoted, Windows would try "C:\Program.exe" first.
const char *const QELM_open_argv[7] = {
    "QELMLINK_matlabcall",
    "-linkname",
    "\"C:\\Program Files\\Wolfram Research\\Mathematica\\6.0\\MathKernel\" -mathlink",
    "-linkmode",
    "Launch",
    "-linkprotocol",
    "Pipe",
};
