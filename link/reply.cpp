// Reading the kernel's reply, one packet at a time.
//
// A kernel answers every text input with its prompt for the next one, and a
// reply that stopped early (at a syntax error, a dialog) leaves the rest on
// the link. The count of prompts still owed tells which packets belong to an
// earlier reply: those are shown, but they never end this call's reply or
// give it its result. A text input's reply is read to its own prompt, so
// that every result of a command of several inputs is seen.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "link/link.h"
#include "platform/host_api.h"

// What a packet ends: nothing (the loop reads on), this call's reply (but
// never when it belongs to an earlier one), the reply to an evaluation
// request (which has no prompt), or the loop whoever sent it: an input
// request, after which the call returns no result, or a link in error.
#define QELM_ENDS_NOTHING 0
#define QELM_ENDS_REPLY 1
#define QELM_ENDS_EVALUATION 2
#define QELM_ENDS_ASKING 3
#define QELM_ENDS_LOOP 4

// A handler starts with the flag its row gives and sets it to stop when a
// read of the packet's contents fails.
typedef int (*QELM_pkt_handler)(int earlier, char *command_text, int *flag);

typedef struct {
  int packet;
  QELM_pkt_handler handler;
  int ends;
} QELM_pkt_row;

// The held result was printed when it came (a RETURNPKT's is).
static int QELM_output_shown = 0;

static int QELM_link_as_int(MLINK link) { return (int)(intptr_t)link; }

static int QELM_is_text_reply(void) { return QELM_reply_type != QELM_INPUT_TYPE_FILE; }

// The kernel asks for input: the next general command is the answer, and
// the answer's reply ends as the asker's would.
static void QELM_ask_for_input(void) {
  QELM_input_mode = 1;
  QELM_input_request_type = QELM_reply_type;
}

// Prompts still owed that are not an earlier reply's: a text input's own
// one; for an evaluation request none, unless the kernel is waiting for the
// answer to an input request, when the prompt it owes cannot come first.
static int QELM_prompts_of_this_reply(void) {
  if (QELM_is_text_reply()) return 1;
  return QELM_input_mode != 0 ? QELM_prompts_owed : 0;
}

// Gives back the result held so far, shown first (as a RETURNPKT's result
// is) unless it was shown when it came or is not to be shown.
static void QELM_give_back_held_result(int show) {
  if (QELM_matlabcall_matlab_output == NULL) return;
  if (show && !QELM_output_shown) mexPrintf("%s\n", QELM_matlabcall_matlab_output);
  MLReleaseString(QELMLINK_link, QELM_matlabcall_matlab_output);
  QELM_matlabcall_matlab_output = NULL;
  QELM_output_link = 0;
}

// A get that failed on a link still alive met content of another kind than
// it reads (a symbol where a string was expected): the link's error is
// cleared, so that it can be read on.
static int QELM_clear_read_error(void) {
  if (MLError(QELMLINK_link) == MLEOK || QELM_matlabcall_link_is_dead(QELMLINK_link)) return 0;
  return MLClearError(QELMLINK_link);
}

// As QELM_clear_read_error, and the rest of the packet is dropped, so that
// the next packet, and the next command's reply, are read in step. Gives 1
// when it dropped the packet: nothing more of it may be read.
static int QELM_read_past(void) {
  if (!QELM_clear_read_error()) return 0;
  (void)MLNewPacket(QELMLINK_link);
  return 1;
}

static int QELM_get_string(const char **text) {
  if (MLGetString(QELMLINK_link, text)) return 1;
  (void)QELM_read_past();
  return 0;
}

// 1 read; 0 not read; -1 not read, and the packet was dropped.
static int QELM_get_integer(int *value) {
  if (MLGetInteger(QELMLINK_link, value)) return 1;
  return QELM_read_past() ? -1 : 0;
}

// A result is a string; an evaluation the kernel abandoned answers with the
// symbol $Aborted instead, which is its result all the same.
static int QELM_get_result(const char **text) {
  if (MLGetString(QELMLINK_link, text)) return 1;
  if (QELM_clear_read_error() && MLGetSymbol(QELMLINK_link, text)) return 1;
  (void)QELM_read_past();
  return 0;
}

// A string read and not kept is given back at once after any printing.
static int QELM_read_and_release(const char *format, int *flag) {
  const char *text = NULL;
  if (!QELM_get_string(&text)) {
    *flag = QELM_PKT_STOP;
    return QELM_STATUS_INVALID_INPUTS;
  }
  if (format != NULL) mexPrintf(format, text);
  MLReleaseString(QELMLINK_link, text);
  return QELM_STATUS_OK;
}

// Handlers carry their packet's number, except the six whose names are the
// module's published ones.

static int QELM__pkt_handling_0_ILLEGALPKT(int, char *, int *) {
  if (!MLClearError(QELMLINK_link)) return -1;
  if (!MLNewPacket(QELMLINK_link)) return -1;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_1_INPUTPKT(int, char *command_text, int *flag) {
  // Like the other input requests: the next command is its answer.
  (void)QELM_read_and_release(NULL, flag);
  QELM_ask_for_input();
  if (command_text != NULL) mexPrintf(" %s\n", command_text);
  return QELM_STATUS_INVALID_INPUTS;
}

static int QELM__pkt_handling_2_TEXTPKT(int, char *, int *flag) {
  // Side output: the reply goes on to its result or its prompt.
  (void)QELM_read_and_release("%s\n", flag);
  return QELM_STATUS_OK;
}

static int QELM_result_packet(int earlier, int print, int *flag) {
  const char *text = NULL;
  if (!QELM_get_result(&text)) {
    *flag = QELM_PKT_STOP;
    return QELM_STATUS_INVALID_INPUTS;
  }
  if (earlier) {
    if (print) mexPrintf("%s\n", text);
    MLReleaseString(QELMLINK_link, text);
    return QELM_STATUS_OK;
  }
  QELM_give_back_held_result(1);
  if (print) mexPrintf("%s\n", text);
  QELM_matlabcall_matlab_output = text;
  QELM_output_link = QELMLINK_link;
  QELM_output_shown = print;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_3_RETURNPKT(int earlier, char *, int *flag) {
  return QELM_result_packet(earlier, 1, flag);
}

static int QELM__pkt_handling_4_RETURNTEXTPKT(int earlier, char *, int *flag) {
  return QELM_result_packet(earlier, 0, flag);
}

static int QELM__pkt_handling_5_MESSAGEPKT(int, char *, int *) {
  const char *symbol = NULL;
  const char *tag = NULL;
  int have_tag = 0;
  if (MLGetSymbol(QELMLINK_link, &symbol)) {
    mexPrintf("%s\n", symbol);
    MLReleaseString(QELMLINK_link, symbol);
    have_tag = QELM_get_string(&tag);
  } else if (!QELM_read_past()) {
    have_tag = QELM_get_string(&tag);
  }
  mexPrintf(" :: ");
  if (have_tag) {
    mexPrintf("%s\n", tag);
    MLReleaseString(QELMLINK_link, tag);
  }
  return QELM_STATUS_INVALID_INPUTS;
}

static int QELM__pkt_handling_6_MENUPKT(int, char *, int *) {
  int code = 0;
  const char *text = NULL;
  char *copy = NULL;
  if (QELM_get_integer(&code) >= 0 && QELM_get_string(&text)) {
    size_t length = strlen(text);
    copy = (char *)malloc(length + 1);
    if (copy != NULL) memcpy(copy, text, length + 1);
    MLReleaseString(QELMLINK_link, text);
  }
  if (code != 0 && copy != NULL) mexPrintf("%s\n", copy);
  free(copy);
  QELM_ask_for_input();
  return QELM_STATUS_INVALID_INPUTS;
}

static int QELM__pkt_handling_2_CALLPKT(int, char *, int *) {
  mexPrintf("QELM__pkt_handling_2_CALLPKT() is ready to call external function...\n");
  mexPrintf(".\n");
  mexPrintf("Will expand new functions later...\n");
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_8_INPUTNAMEPKT(int earlier, char *, int *flag) {
  int status = QELM_read_and_release(NULL, flag);
  if (QELM_prompts_owed > 0) QELM_prompts_owed--;
  if (status != QELM_STATUS_OK) return status;
  if (!earlier && QELM_is_text_reply()) {
    // This call's own prompt: its reply is over.
    if (QELM_matlabcall_matlab_output == NULL) QELM_reply_end = QELM_REPLY_WITHOUT_RESULT;
    *flag = QELM_PKT_STOP;
  }
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_10_SYNTAXPKT(int earlier, char *command_text, int *) {
  int position = 0;
  size_t length;
  int n;
  (void)QELM_get_integer(&position);
  // An earlier reply's caret would point into this call's command.
  if (earlier) return QELM_STATUS_OK;
  mexPrintf("%s\n", command_text);
  length = strlen(command_text);
  if (position < 0) {
    n = 0;
  } else if ((size_t)position > length) {
    n = (int)length;
  } else {
    n = position;
  }
  memset(command_text, ' ', (size_t)n);
  mexPrintf("%.*s^ Syntax Error\n", n, command_text);
  return QELM_STATUS_OK;
}

// Output names, and graphics (the host shows no pictures): read, not shown.
static int QELM__pkt_handling_9_11_12_read_unshown(int, char *, int *flag) {
  return QELM_read_and_release(NULL, flag);
}

static int QELM__pkt_handling_8_EVALUATEPKT(int, char *, int *) {
  mexPrintf("QELM__pkt_handling_8_EVALUATEPKT() is TBD...\n");
  mexPrintf(".\n");
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_7_ENTERTEXTPKT(int, char *, int *) {
  mexPrintf("QELM__pkt_handling_7_ENTERTEXTPKT() is TBD...\n");
  mexPrintf(".\n");
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_6_ENTEREXPRPKT(int, char *, int *) {
  mexPrintf("QELM__pkt_handling_6_ENTEREXPRPKT() is TBD...\n");
  mexPrintf(".\n");
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_16_RETURNEXPRPKT(int, char *, int *flag) {
  return QELM_read_and_release("%s\n", flag);
}

static int QELM__pkt_handling_17_SUSPENDPKT(int, char *, int *) {
  mexPrintf("QELMLINK_link = %d is suspended...\n", QELM_link_as_int(QELMLINK_link));
  (void)MLNewPacket(QELMLINK_link);
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_18_RESUMEPKT(int, char *, int *) {
  mexPrintf("QELMLINK_link = %d is resumed...\n", QELM_link_as_int(QELMLINK_link));
  (void)MLNewPacket(QELMLINK_link);
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_1_BEGINDLGPKT(int, char *, int *) {
  int level = 0;
  (void)QELM_get_integer(&level);
  mexPrintf("QELM__pkt_handling_1_BEGINDLGPKT() dialog level:%d\n", level);
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_5_ENDDLGPKT(int, char *, int *flag) {
  int n = 0;
  if (QELM_get_integer(&n) <= 0) {
    *flag = QELM_PKT_STOP;
    return QELM_STATUS_INVALID_INPUTS;
  }
  // Wraps instead of overflowing for the smallest int.
  mexPrintf("QELM__pkt_handling_5_ENDDLGPKT(), leaving dialog:%d\n", (int)((unsigned)n - 1u));
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_21_INPUTSTRPKT(int, char *, int *flag) {
  (void)QELM_read_and_release("%s\n", flag);
  QELM_ask_for_input();
  return QELM_STATUS_INVALID_INPUTS;
}

static int QELM__pkt_handling_128_FIRSTUSERPKT(int, char *, int *) {
  mexPrintf(" FIRSTUSERPKT \n");
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_255_LASTUSERPKT(int, char *, int *) {
  mexPrintf(" LASTUSERPKT \n");
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_default(int, char *, int *) {
  mexPrintf(" default PKT \n");
  return QELM_STATUS_OK;
}

// A packet's whole behaviour: its row and its handler.
static const QELM_pkt_row QELM_pkt_rows[] = {
    {ILLEGALPKT, QELM__pkt_handling_0_ILLEGALPKT, QELM_ENDS_LOOP},
    {INPUTPKT, QELM__pkt_handling_1_INPUTPKT, QELM_ENDS_ASKING},
    {TEXTPKT, QELM__pkt_handling_2_TEXTPKT, QELM_ENDS_NOTHING},
    {RETURNPKT, QELM__pkt_handling_3_RETURNPKT, QELM_ENDS_EVALUATION},
    {RETURNTEXTPKT, QELM__pkt_handling_4_RETURNTEXTPKT, QELM_ENDS_EVALUATION},
    {MESSAGEPKT, QELM__pkt_handling_5_MESSAGEPKT, QELM_ENDS_NOTHING},
    {MENUPKT, QELM__pkt_handling_6_MENUPKT, QELM_ENDS_ASKING},
    {CALLPKT, QELM__pkt_handling_2_CALLPKT, QELM_ENDS_REPLY},
    {INPUTNAMEPKT, QELM__pkt_handling_8_INPUTNAMEPKT, QELM_ENDS_NOTHING},
    {OUTPUTNAMEPKT, QELM__pkt_handling_9_11_12_read_unshown, QELM_ENDS_NOTHING},
    {SYNTAXPKT, QELM__pkt_handling_10_SYNTAXPKT, QELM_ENDS_REPLY},
    {DISPLAYPKT, QELM__pkt_handling_9_11_12_read_unshown, QELM_ENDS_REPLY},
    {DISPLAYENDPKT, QELM__pkt_handling_9_11_12_read_unshown, QELM_ENDS_REPLY},
    {EVALUATEPKT, QELM__pkt_handling_8_EVALUATEPKT, QELM_ENDS_NOTHING},
    {ENTERTEXTPKT, QELM__pkt_handling_7_ENTERTEXTPKT, QELM_ENDS_NOTHING},
    {ENTEREXPRPKT, QELM__pkt_handling_6_ENTEREXPRPKT, QELM_ENDS_NOTHING},
    {RETURNEXPRPKT, QELM__pkt_handling_16_RETURNEXPRPKT, QELM_ENDS_REPLY},
    {SUSPENDPKT, QELM__pkt_handling_17_SUSPENDPKT, QELM_ENDS_REPLY},
    {RESUMEPKT, QELM__pkt_handling_18_RESUMEPKT, QELM_ENDS_NOTHING},
    {BEGINDLGPKT, QELM__pkt_handling_1_BEGINDLGPKT, QELM_ENDS_REPLY},
    {ENDDLGPKT, QELM__pkt_handling_5_ENDDLGPKT, QELM_ENDS_REPLY},
    {INPUTSTRPKT, QELM__pkt_handling_21_INPUTSTRPKT, QELM_ENDS_ASKING},
    {FIRSTUSERPKT, QELM__pkt_handling_128_FIRSTUSERPKT, QELM_ENDS_REPLY},
    {LASTUSERPKT, QELM__pkt_handling_255_LASTUSERPKT, QELM_ENDS_REPLY},
};

static const QELM_pkt_row QELM_pkt_default_row = {-1, QELM__pkt_handling_default, QELM_ENDS_REPLY};

static const QELM_pkt_row *QELM_pkt_find(int packet) {
  size_t i;
  for (i = 0; i < sizeof QELM_pkt_rows / sizeof QELM_pkt_rows[0]; i++) {
    if (QELM_pkt_rows[i].packet == packet) return &QELM_pkt_rows[i];
  }
  return &QELM_pkt_default_row;
}

static int QELM_starting_flag(int ends, int earlier) {
  if (ends == QELM_ENDS_LOOP || ends == QELM_ENDS_ASKING) return QELM_PKT_STOP;
  if (earlier) return QELM_PKT_CONTINUE;
  if (ends == QELM_ENDS_REPLY) return QELM_PKT_STOP;
  if (ends == QELM_ENDS_EVALUATION && !QELM_is_text_reply()) return QELM_PKT_STOP;
  return QELM_PKT_CONTINUE;
}

int QELM_matlabcall_pkt_handling(MLINK link, char *command_text, int *flag) {
  int packet = QELM_matlabcall_next_packet(link);
  const QELM_pkt_row *row = QELM_pkt_find(packet);
  int earlier = QELM_prompts_owed > QELM_prompts_of_this_reply();
  // An abort given up ends the loop at once: the link is to be closed.
  if (packet == ILLEGALPKT && QELM_matlabcall_abort_state() == QELM_ABORT_GIVEN_UP) {
    *flag = QELM_PKT_STOP;
    return QELM_STATUS_OK;
  }
  *flag = QELM_starting_flag(row->ends, earlier);
  // Results before an input request are shown before its prompt.
  if (row->ends == QELM_ENDS_ASKING) QELM_give_back_held_result(1);
  return row->handler(earlier, command_text, flag);
}

static int QELM_read_reply(MLINK link, char *command_text) {
  int flag = QELM_PKT_CONTINUE;
  int status = QELM_STATUS_INVALID_INPUTS;
  while (flag == QELM_PKT_CONTINUE) {
    status = QELM_matlabcall_pkt_handling(link, command_text, &flag);
    if (QELM_debug_status == QELM_DEBUG_ON && status == QELM_STATUS_OK) {
      (void)MLNewPacket(link);
      if (QELM_matlabcall_is_there_active_link() == QELM_LINK_FAILED) return -1;
    }
  }
  return status;
}

int QELM_matlabcall_data_mathematica_to_matlab(MLINK link, char *command_text) {
  int status;
  int abort;
  QELM_reply_end = QELM_REPLY_WITH_RESULT;
  QELM_output_shown = 0;
  QELM_matlabcall_abort_reset();
  status = QELM_read_reply(link, command_text);
  abort = QELM_matlabcall_abort_state();
  // A result the call will not return is shown all the same; an aborted
  // evaluation's answer is no result.
  if (abort != QELM_ABORT_NONE) {
    QELM_give_back_held_result(0);
  } else if (status != QELM_STATUS_OK) {
    QELM_give_back_held_result(1);
  }
  if (QELMLINK_link != 0 && abort == QELM_ABORT_GIVEN_UP) {
    QELM_matlabcall_end_unanswering_kernel();
    return QELM_matlabcall_interrupt_answered(QELM_STATUS_INTERRUPTED_KERNEL_ENDED);
  }
  if (QELMLINK_link != 0 && QELM_matlabcall_link_is_dead(link)) {
    if (abort == QELM_ABORT_NONE) QELM_give_back_held_result(1);
    QELM_matlabcall_drop_dead_link();
    if (abort != QELM_ABORT_NONE) return QELM_matlabcall_interrupt_answered(QELM_STATUS_INTERRUPTED_KERNEL_ENDED);
    if (QELM_matlabcall_is_quit_command(command_text)) {
      QELM_reply_end = QELM_REPLY_WITHOUT_RESULT;
      return QELM_STATUS_OK;
    }
    // A reply cut short is no answer, whatever of it was read.
    return QELM_STATUS_KERNEL_ENDED;
  }
  if (abort == QELM_ABORT_SENT) return QELM_matlabcall_interrupt_answered(QELM_STATUS_INTERRUPTED);
  return status;
}
