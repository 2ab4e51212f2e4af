// Opening, checking and closing the one link; the exit callback; the reset.
#include <stddef.h>

#include "link/link.h"
#include "platform/host_api.h"

// Gives back the result text through the link that delivered it, if that
// link is still the open one; otherwise the text died with its link.
static void QELM_drop_output(void) {
  if (QELM_matlabcall_matlab_output != NULL && QELMLINK_link != 0 &&
      QELM_output_link == QELMLINK_link) {
    MLReleaseString(QELMLINK_link, QELM_matlabcall_matlab_output);
  }
  QELM_matlabcall_matlab_output = NULL;
  QELM_output_link = 0;
}

// Why an open gave no handle, from its error code: there is no link to ask.
static const char *QELM_open_error_text(int error) {
  switch (error) {
    case MLENOTEXE: return "the program was not found or is not executable";
    case MLELAUNCH:
    case MLELAUNCHFAILED: return "the program could not be started";
    case MLELAUNCHNAME: return "the command line names no program";
    case MLEMEM: return "out of memory";
    default: return "the link could not be opened";
  }
}

// A launch that failed says what was tried and why, so that a user can
// tell a missing kernel from one that never answered.
static void QELM_report_failed_launch(MLINK link, int error) {
  const char *reason = link != 0 ? MLErrorMessage(link) : QELM_open_error_text(error);
  if (reason == NULL) reason = QELM_open_error_text(error);
  mexPrintf(QELM_status_row_of(QELM_LINE_LAUNCH_TRIED)->message, QELM_open_argv[2], error, reason);
}

int QELM_matlabcall_mathlink_open(MLENV env) {
  int error = 0;
  char *argv[7];
  int i;
  for (i = 0; i < 7; i++) argv[i] = (char *)QELM_open_argv[i];
  QELM_link_activated = 0;
  QELMLINK_link = MLOpenArgcArgv(env, QELM_OPEN_ARGC, argv, &error);
  if (QELMLINK_link != 0) {
    // A handle stays stored even with an error, so it owns the environment.
    QELM_link_env = env;
    QELM_link_pid = QELM_host_process_id();
    if (QELM_call_env == env) QELM_call_env = 0;
  }
  if (QELMLINK_link != 0 && error == 0) {
    // The kernel announces its first input prompt.
    QELM_prompts_owed = 1;
    QELM_matlabcall_watch_interrupts(QELMLINK_link, env);
    return QELM_STATUS_OK;
  }
  QELM_report_failed_launch(QELMLINK_link, error);
  const QELM_status_row *failed = QELM_status_row_of(QELM_LINE_OPEN_FAILED);
  QELM_host_answer_signals();
  mexErrMsgIdAndTxt(failed->identifier, failed->message);
  return -1;
}

int QELM_matlabcall_link_is_dead(MLINK link) {
  int error = MLError(link);
  return error == MLEDEAD || error == MLECLOSED;
}

// A kernel that never answered its first activation did not start: the user
// learns what was tried before the link is closed.
void QELM_matlabcall_report_unstarted_kernel(MLINK link) {
  if (QELM_link_activated) return;
  QELM_report_failed_launch(link, MLError(link));
}

// The module holds no link, and nothing that belonged to one.
static void QELM_forget_open_link(void) {
  QELMLINK_link = 0;
  QELM_link_env = 0;
  QELM_link_pid = 0;
  QELM_close_link = QELM_CLOSE_LINK_NONE;
  QELM_prompts_owed = 0;
  QELM_input_mode = 0;
  QELM_input_request_type = QELM_INPUT_TYPE_GENERAL;
  QELM_link_activated = 0;
}

// Closes the open link (which ends the kernel) and forgets it.
static void QELM_close_open_link(void) {
  MLINK link = QELMLINK_link;
  MLENV env = QELM_link_env;
  QELM_drop_output();
  // The state is consistent before anything that may not come back.
  QELM_forget_open_link();
  QELM_matlabcall_unwatch_interrupts(link);
  MLClose(link);
  if (env != 0) MLDeinitialize(env);
}

int QELM_matlabcall_mathlink_close(void) {
  if (QELMLINK_link == 0) return QELM_STATUS_NO_LINK;
  if (QELM_close_link != QELM_CLOSE_LINK_REQUESTED) return QELM_CLOSE_LINK_NONE;
  QELM_close_open_link();
  mexPrintf(QELM_status_row_of(QELM_LINE_LINK_CLOSED)->message);
  return QELM_STATUS_OK;
}

// A kernel found dead (killed, crashed, or gone after Quit[]): its link is
// closed at once, so that the next command launches a new kernel, and the
// user learns so before the call reports its status.
void QELM_matlabcall_drop_dead_link(void) {
  if (QELMLINK_link == 0) return;
  QELM_close_open_link();
  mexPrintf(QELM_status_row_of(QELM_LINE_KERNEL_ENDED)->message);
}

// A kernel that did not answer the abort has had its bound: it is told to
// end at once, so that closing its link waits for nothing more.
void QELM_matlabcall_end_unanswering_kernel(void) {
  if (QELMLINK_link == 0) return;
  (void)MLPutMessage(QELMLINK_link, MLTerminateMessage);
  QELM_matlabcall_drop_dead_link();
}

// In a fork's child the link, its kernel and its watcher are the parent's:
// nothing is written to the link, it is not closed through MathLink and no
// process is signalled, so that the parent's session goes on untouched. A
// library that can drop the child's copy of the link does so; with any other
// the handle is left as it is. The child's next command opens a kernel of
// its own.
void QELM_matlabcall_forget_inherited_link(void) {
  MLINK link = QELMLINK_link;
  MLENV env = QELM_link_env;
  int dropped;
  if (link == 0 || QELM_link_pid == QELM_host_process_id()) return;
  if (QELM_output_link == link) {
    QELM_matlabcall_matlab_output = NULL;
    QELM_output_link = 0;
  }
  QELM_forget_open_link();
  dropped = QELM_mathlink_drop_inherited(link);
  // Once dropped, what was only memory of the link is given back too.
  QELM_matlabcall_forget_interrupt_watch(dropped);
  if (dropped && env != 0) MLDeinitialize(env);
}

int QELM_matlabcall_exit_function(void) {
  // No link: the reporter would show nothing for this status.
  if (QELMLINK_link == 0) return QELM_STATUS_NO_LINK;
  QELM_close_link = QELM_CLOSE_LINK_REQUESTED;
  return QELM_matlabcall_mathlink_close();
}

// What the host's exit hook calls: close the link and drop what an
// interrupted call left behind.
void QELM_matlabcall_exit_hook(void) {
  QELM_matlabcall_forget_inherited_link();
  QELM_matlabcall_release_leftovers();
  (void)QELM_matlabcall_exit_function();
}

int QELM_matlabcall_is_there_active_link(void) {
  if (QELMLINK_link == 0) {
    mexPrintf(QELM_status_row_of(QELM_LINE_NO_ACTIVE_LINK)->message);
    // Nothing to close: "close" then resets the state, as with a healthy link.
    return QELM_LINK_ACTIVE;
  }
  if (MLError(QELMLINK_link) == MLEOK) return QELM_LINK_ACTIVE;
  (void)QELM_matlabcall_exit_function();
  return QELM_LINK_FAILED;
}

void QELM_matlabcall_reset_globals(void) {
  QELM_is_registered_exit_function = QELM_EXIT_FUNCTION_UNREGISTERED;
  QELM_close_link = QELM_CLOSE_LINK_NONE;
  QELM_drop_output();
  QELMLINK_link = 0;
  QELM_debug_status = QELM_DEBUG_OFF;
  QELM_input_mode = 0;
  QELM_input_request_type = QELM_INPUT_TYPE_GENERAL;
  QELM_prompts_owed = 0;
  QELM_link_activated = 0;
  QELM_link_pid = 0;
}

void QELM_matlabcall_release_call_env(void) {
  MLENV env = QELM_call_env;
  QELM_call_env = 0;
  if (env != 0 && env != QELM_link_env) MLDeinitialize(env);
}

// An earlier call may have been ended inside a host error call, before its
// tail ran: give back what it still held.
void QELM_matlabcall_release_leftovers(void) {
  QELM_drop_output();
  QELM_matlabcall_release_call_env();
}
