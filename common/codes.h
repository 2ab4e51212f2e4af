// Status codes, the named values that the module's layers share, and the
// rows of every message the module shows. Nothing here includes anything.
#ifndef QELM_COMMON_CODES_H
#define QELM_COMMON_CODES_H

#define QELM_STATUS_OK 0
#define QELM_STATUS_INVALID_INPUTS 1100
#define QELM_STATUS_LINK_CLOSING 2400
#define QELM_STATUS_ERROR_NULL_COMMAND 5810
#define QELM_STATUS_ERROR_PKT_ILLEGALPKT 5820
#define QELM_STATUS_ERROR_LINK_ACTIVATE 5830
#define QELM_STATUS_ERROR_INITIALIZE 5900
#define QELM_STATUS_ERROR_ARGUMENTS 5920
#define QELM_STATUS_ERROR_MCR_INITIALIZE 5925
#define QELM_STATUS_ERROR_NRHS 5930
#define QELM_STATUS_ERROR_NLHS 5940
#define QELM_STATUS_ERROR_NLHS_ONLY_1 5941
#define QELM_STATUS_ERROR_PRHS 5950
#define QELM_STATUS_ERROR_PRHS_ONLY_1 5951
#define QELM_STATUS_ERROR_PLHS 5960
#define QELM_STATUS_ERROR_NULL_BUFFER 5970
#define QELM_STATUS_ERROR_UNRECOVERABLE 5981
#define QELM_STATUS_NO_LINK 5991
#define QELM_STATUS_INTERRUPTED 5992
#define QELM_STATUS_INTERRUPTED_KERNEL_ENDED 5993
#define QELM_STATUS_KERNEL_ENDED 5995
#define QELM_STATUS_HELP 7000
#define QELM_STATUS_UNKNOWN_INPUTS 8000
#define QELM_OUTUT_TYPE_NULL 8300

// Lines that a layer shows where they happen, not as a call's status: their
// numbers never travel as statuses, and the reporter knows none of them.
#define QELM_LINE_OPEN_FAILED 9101
#define QELM_LINE_LINK_CLOSED 9102
#define QELM_LINE_KERNEL_ENDED 9103
#define QELM_LINE_NO_ACTIVE_LINK 9104
#define QELM_LINE_NOTHING_TO_FREE 9105
#define QELM_LINE_MATHLINK_MISSING 9106
#define QELM_LINE_MATHLINK_UNLOADABLE 9107
#define QELM_LINE_LAUNCH_TRIED 9108
#define QELM_LINE_MATHLINK_INCOMPLETE 9109

// The active-link check's answers; 3 also travels as the status of a
// "close" that found the link failed.
#define QELM_LINK_ACTIVE 2
#define QELM_LINK_FAILED 3

// The reply loop's flag.
#define QELM_PKT_CONTINUE 2
#define QELM_PKT_STOP 3

// QELM_close_link; 2600 is also the close query's answer "nothing to close".
#define QELM_CLOSE_LINK_REQUESTED 2500
#define QELM_CLOSE_LINK_NONE 2600

#define QELM_EXIT_FUNCTION_UNREGISTERED 6100
#define QELM_EXIT_FUNCTION_REGISTERED 6200

#define QELM_INPUT_TYPE_GENERAL 8100
#define QELM_INPUT_TYPE_FILE 8200

#define QELM_DEBUG_ON 2
#define QELM_DEBUG_OFF 3

// How a row is shown: not at all, by the host's print call with the message
// as its format, or by the host's error call with the identifier.
#define QELM_CHANNEL_NONE 0
#define QELM_CHANNEL_PRINT 1
#define QELM_CHANNEL_ERROR 2

// When: right after the argument checks (the call then ends), by the
// reporter at the end of the call, or where it happens (a QELM_LINE_ row).
#define QELM_SHOWN_AT_ONCE 1
#define QELM_SHOWN_AT_END 2
#define QELM_SHOWN_IN_PLACE 3

typedef struct {
  int code;
  int channel;
  int when;
  // "QELM_matlabcall:<kind>" on the error channel, empty on the others.
  const char *identifier;
  // A row shown at once or at the end holds no percent sign: it is passed
  // as a format with no arguments.
  const char *message;
  // What the reporter returns for it.
  int result;
} QELM_status_row;

// The one source of the module's messages: the tests, the end-to-end suites
// (through tools/status_rows.py) and the guide's check read them from here.
// A new status: its #define above, one row here, its row in
// tests/status_test.cpp. A new line a layer shows: its QELM_LINE_ #define and
// row here; the layer prints QELM_status_row_of(code)->message (with its own
// arguments if the row is a format for them). An error row gets its own
// identifier, unless it tells the same fault as another with other detail. The guide's status table lists every shown row. Keep each row
// plain literals and names defined in this file, so that the script reads it.
inline constexpr QELM_status_row QELM_status_rows[] = {
    {QELM_STATUS_OK, QELM_CHANNEL_NONE, QELM_SHOWN_AT_END, "", "", 0},
    {QELM_LINK_FAILED, QELM_CHANNEL_NONE, QELM_SHOWN_AT_ONCE, "", "", 3},
    {QELM_STATUS_INVALID_INPUTS, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_END, "",
     " QELM_matlabcall - Invalid inputs...\n", 1100},
    {QELM_STATUS_LINK_CLOSING, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_END, "",
     " QELM_matlabcall - LINK is closing ...\n", 2400},
    {QELM_STATUS_ERROR_NULL_COMMAND, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_END, "",
     " QELM_matlabcall - NULL Command String Data-flow...\n", 5810},
    {QELM_STATUS_ERROR_PKT_ILLEGALPKT, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_END, "",
     " QELM_matlabcall - QELM_STATUS_ERROR_PKT_ILLEGALPKT...\n", 5820},
    {QELM_STATUS_ERROR_LINK_ACTIVATE, QELM_CHANNEL_ERROR, QELM_SHOWN_AT_END, "QELM_matlabcall:activateFailed",
     " QELM_matlabcall - unable to establish communication through an opened mathlink... \n", 5830},
    {QELM_STATUS_ERROR_INITIALIZE, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_END, "",
     " QELM_matlabcall - initializing error... , system need to be re-started... \n", 5900},
    {QELM_STATUS_ERROR_MCR_INITIALIZE, QELM_CHANNEL_ERROR, QELM_SHOWN_AT_END, "QELM_matlabcall:mcrInitializeFailed",
     " QELM_matlabcall - QELM_STATUS_ERROR_MCR_INITIALIZE... \n", 5925},
    {QELM_STATUS_ERROR_NRHS, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_ONCE, "",
     " QELM_matlabcall - nrhs error... , require 1 input argument...\n", 5920},
    {QELM_STATUS_ERROR_NLHS, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_ONCE, "",
     " QELM_matlabcall - nlhs error... , require 1 output argument... \n", 5920},
    {QELM_STATUS_ERROR_NLHS_ONLY_1, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_ONCE, "",
     " QELM_matlabcall - nlhs error... , require ONLY 1 output argument... \n", 5920},
    {QELM_STATUS_ERROR_PRHS, QELM_CHANNEL_ERROR, QELM_SHOWN_AT_ONCE, "QELM_matlabcall:notCharArray",
     " QELM_matlabcall - prhs error... , require a string input argument... \n", 5920},
    // The entry reports a one-row fault as QELM_STATUS_UNKNOWN_INPUTS.
    {QELM_STATUS_ERROR_PRHS_ONLY_1, QELM_CHANNEL_ERROR, QELM_SHOWN_AT_END, "QELM_matlabcall:notOneRow",
     " QELM_matlabcall - prhs error... , require ONLY 1 string input argument... \n", 5920},
    {QELM_STATUS_ERROR_PLHS, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_END, "",
     " QELM_matlabcall - plhs error... , require a string or a number array output argument... \n", 5920},
    {QELM_STATUS_ERROR_UNRECOVERABLE, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_END, "",
     " QELM_matlabcall - MathLink is in an unrecoveralbe error ...\n", 5981},
    {QELM_STATUS_NO_LINK, QELM_CHANNEL_NONE, QELM_SHOWN_AT_END, "", "", 5991},
    {QELM_STATUS_INTERRUPTED, QELM_CHANNEL_ERROR, QELM_SHOWN_AT_END, "QELM_matlabcall:interrupted",
     " QELM_matlabcall - interrupted; the kernel aborted the evaluation...\n", 5992},
    {QELM_STATUS_INTERRUPTED_KERNEL_ENDED, QELM_CHANNEL_ERROR, QELM_SHOWN_AT_END,
     "QELM_matlabcall:interruptedKernelEnded",
     " QELM_matlabcall - interrupted; the kernel did not answer the abort and has been ended...\n", 5993},
    {QELM_STATUS_KERNEL_ENDED, QELM_CHANNEL_ERROR, QELM_SHOWN_AT_END, "QELM_matlabcall:kernelEnded",
     " QELM_matlabcall - the kernel ended before its reply was complete...\n", 5995},
    {QELM_STATUS_UNKNOWN_INPUTS, QELM_CHANNEL_ERROR, QELM_SHOWN_AT_END, "QELM_matlabcall:unknownInputs",
     " QELM_matlabcall - Unknown Function Inputs, Please check '***' part in QELM_matlabcall('xxx')... \n",
     8000},
    {QELM_OUTUT_TYPE_NULL, QELM_CHANNEL_PRINT, QELM_SHOWN_AT_END, "", " QELM_matlabcall - QELM_OUTUT_TYPE_NULL...\n",
     8300},
    {QELM_LINE_OPEN_FAILED, QELM_CHANNEL_ERROR, QELM_SHOWN_IN_PLACE, "QELM_matlabcall:openFailed",
     "QELM_matlabcall_mathlink_open(), connect to Mathematica Fail...", 0},
    {QELM_LINE_LINK_CLOSED, QELM_CHANNEL_PRINT, QELM_SHOWN_IN_PLACE, "", "QELMLINK Mathlink is Closed ...ok \n", 0},
    {QELM_LINE_KERNEL_ENDED, QELM_CHANNEL_PRINT, QELM_SHOWN_IN_PLACE, "",
     " QELM_matlabcall - the kernel has ended; the next command starts a new one...\n", 0},
    {QELM_LINE_NO_ACTIVE_LINK, QELM_CHANNEL_PRINT, QELM_SHOWN_IN_PLACE, "",
     "QELM_matlabcall_is_there_active_link(), There is NO Active link...", 0},
    {QELM_LINE_NOTHING_TO_FREE, QELM_CHANNEL_PRINT, QELM_SHOWN_IN_PLACE, "",
     "QELM_matlabcall_mxFree() NULL input_string, Not need to free...\n", 0},
    // Before the open error: the command line tried and the link's reason.
    {QELM_LINE_LAUNCH_TRIED, QELM_CHANNEL_PRINT, QELM_SHOWN_IN_PLACE, "",
     " QELM_matlabcall - could not start the kernel with %s (MathLink error %d: %s)...\n", 0},
    // The Windows flavour's, before MathLink's first use; the file found is
    // the first argument of the two "cannot be loaded" rows, which are one
    // fault and share an identifier. The second names the first of the
    // module's MathLink calls that the file lacks.
    {QELM_LINE_MATHLINK_MISSING, QELM_CHANNEL_ERROR, QELM_SHOWN_IN_PLACE, "QELM_matlabcall:mathlinkMissing",
     " QELM_matlabcall - MathLink's ml32i3.dll was not found; put the folder that holds it (it comes with"
     " Mathematica) on the system path, PATH, and run the command again...\n",
     0},
    {QELM_LINE_MATHLINK_UNLOADABLE, QELM_CHANNEL_ERROR, QELM_SHOWN_IN_PLACE, "QELM_matlabcall:mathlinkUnloadable",
     " QELM_matlabcall - MathLink's ml32i3.dll was found as %s but cannot be loaded; put Mathematica's own"
     " (32-bit) copy in its place, or remove it, and run the command again...\n",
     0},
    {QELM_LINE_MATHLINK_INCOMPLETE, QELM_CHANNEL_ERROR, QELM_SHOWN_IN_PLACE, "QELM_matlabcall:mathlinkUnloadable",
     " QELM_matlabcall - MathLink's ml32i3.dll was found as %s but cannot be loaded: it has no %s; put"
     " Mathematica's own (32-bit) copy in its place, or remove it, and run the command again...\n",
     0},
};

// What the reporter shows for a value without a row of its own.
inline constexpr QELM_status_row QELM_status_invalid = {0, QELM_CHANNEL_ERROR, QELM_SHOWN_AT_END,
                                                        "QELM_matlabcall:invalidStatus",
                                                        " QELM_matlabcall - Invalid error status...\n", -2};

// The row with this code, or the catch-all.
inline constexpr const QELM_status_row *QELM_status_row_of(int code) {
  for (const QELM_status_row &row : QELM_status_rows) {
    if (row.code == code) return &row;
  }
  return &QELM_status_invalid;
}

#endif
