// The kernel link: module globals, lifecycle, command submission, reply loop.
#ifndef QELM_LINK_LINK_H
#define QELM_LINK_LINK_H

#include "common/codes.h"
#include "platform/mathlink_api.h"

// How the last reply ended: at a result text, or at its own input prompt
// with none (a suppressed output).
#define QELM_REPLY_WITH_RESULT 2
#define QELM_REPLY_WITHOUT_RESULT 3

// Where the abort of the current reply stands: no interrupt seen; the kernel
// asked to abort, its answer awaited; given up (no answer within the bound,
// a second interrupt, or the abort could not be sent).
#define QELM_ABORT_NONE 0
#define QELM_ABORT_SENT 1
#define QELM_ABORT_GIVEN_UP 2

#define QELM_FILE_TYPE_MARKER_COUNT 13
#define QELM_FILE_TYPE_MARKER_SIZE 128

extern MLINK QELMLINK_link;
extern int QELM_is_registered_exit_function;
extern int QELM_close_link;
extern int QELM_input_mode;
extern int QELM_debug_status;
extern int QELM_data_to_mathematica_type;
extern const char *QELM_matlabcall_matlab_output;

// Input prompts the kernel still owes on the open link.
extern int QELM_prompts_owed;
// The link that delivered QELM_matlabcall_matlab_output.
extern MLINK QELM_output_link;
// The environment the open link was opened in, and the current call's one.
extern MLENV QELM_link_env;
extern MLENV QELM_call_env;
extern int QELM_reply_end;
// The input type of the request whose reply is being read: an answer to an
// input request belongs to the reply of whatever asked, and that one's type
// is kept while the request is pending.
extern int QELM_reply_type;
extern int QELM_input_request_type;
// The open link has been activated once: its kernel answered.
extern int QELM_link_activated;
// The process that opened the link: in any other (a fork's child) the link
// is its parent's.
extern long QELM_link_pid;

extern const char QELM_file_type_markers[QELM_FILE_TYPE_MARKER_COUNT][QELM_FILE_TYPE_MARKER_SIZE];

int QELM_matlabcall_mathlink_open(MLENV env);
int QELM_matlabcall_mathlink_close(void);
int QELM_matlabcall_exit_function(void);
void QELM_matlabcall_exit_hook(void);
int QELM_matlabcall_is_there_active_link(void);
void QELM_matlabcall_reset_globals(void);
void QELM_matlabcall_release_leftovers(void);
void QELM_matlabcall_release_call_env(void);
void QELM_matlabcall_drop_dead_link(void);
int QELM_matlabcall_link_is_dead(MLINK link);
void QELM_matlabcall_end_unanswering_kernel(void);
void QELM_matlabcall_report_unstarted_kernel(MLINK link);
void QELM_matlabcall_forget_inherited_link(void);

int QELM_matlabcall_data_matlab_to_mathematica(MLINK link, char *text);
int QELM_matlabcall_put_command(MLINK link, const char *text);
int QELM_matlabcall_input_type(const char *text, int *type);
int QELM_matlabcall_is_quit_command(const char *text);

void QELM_matlabcall_watch_interrupts(MLINK link, MLENV env);
void QELM_matlabcall_unwatch_interrupts(MLINK link);
void QELM_matlabcall_forget_interrupt_watch(int destroy);
void QELM_matlabcall_abort_reset(void);
int QELM_matlabcall_abort_state(void);
int QELM_matlabcall_next_packet(MLINK link);
int QELM_matlabcall_interrupt_answered(int status);

int QELM_matlabcall_data_mathematica_to_matlab(MLINK link, char *command_text);
int QELM_matlabcall_pkt_handling(MLINK link, char *command_text, int *flag);

// The launch vector: seven entries, passed with the count 6.
#define QELM_OPEN_ARGC 6
extern const char *const QELM_open_argv[7];

#endif
