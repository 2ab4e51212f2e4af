// Reading the kernel's reply, one packet at a time.
//
// A kernel answers every text input with its prompt for the next one, and a
// reply that stopped at its result leaves that prompt on the link. The count
// of prompts still owed tells which packets belong to an earlier reply: those
// are shown, but they never end this call's reply or give it its result.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "gateway/status.h"
#include "link/link.h"
#include "platform/host_api.h"

// Set by each pass before its handler runs.
static int QELM_packet_is_earlier = 0;
// Set by a handler whose read of the packet's contents failed.
static int QELM_read_failed = 0;
// Where this call's reply begins on the prompt count: 1 for a text input,
// 0 for an evaluation request.
static int QELM_reply_base = 1;

static int QELM_link_as_int(MLINK link) { return (int)(intptr_t)link; }

// A string read and not kept is given back at once after any printing.
static int QELM_read_and_release(const char *format) {
  const char *text = NULL;
  if (!MLGetString(QELMLINK_link, &text)) {
    QELM_read_failed = 1;
    return QELM_STATUS_INVALID_INPUTS;
  }
  if (format != NULL) mexPrintf(format, text);
  MLReleaseString(QELMLINK_link, text);
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_10_ILLEGALPKT(int *flag) {
  *flag = QELM_PKT_STOP;
  if (!MLClearError(QELMLINK_link)) return -1;
  if (!MLNewPacket(QELMLINK_link)) return -1;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_12_INPUTPKT(int *flag) {
  // Like the other input requests: the next command is its answer.
  (void)QELM_read_and_release(NULL);
  QELM_input_mode = 1;
  *flag = QELM_PKT_STOP;
  return QELM_STATUS_INVALID_INPUTS;
}

static int QELM__pkt_handling_24_TEXTPKT(int *flag) {
  // Side output: the reply goes on to its result or its prompt.
  if (QELM_read_and_release("%s\n") != QELM_STATUS_OK) {
    *flag = QELM_PKT_STOP;
    return QELM_STATUS_OK;
  }
  *flag = QELM_PKT_CONTINUE;
  return QELM_STATUS_OK;
}

static int QELM_result_packet(int *flag, int print) {
  const char *text = NULL;
  *flag = QELM_PKT_STOP;
  if (!MLGetString(QELMLINK_link, &text)) {
    QELM_read_failed = 1;
    return QELM_STATUS_INVALID_INPUTS;
  }
  if (print) mexPrintf("%s\n", text);
  if (QELM_packet_is_earlier) {
    MLReleaseString(QELMLINK_link, text);
    return QELM_STATUS_OK;
  }
  QELM_matlabcall_matlab_output = text;
  QELM_output_link = QELMLINK_link;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_20_RETURNPKT(int *flag) { return QELM_result_packet(flag, 1); }

static int QELM__pkt_handling_21_RETURNTEXTPKT(int *flag) { return QELM_result_packet(flag, 0); }

static int QELM__pkt_handling_16_MESSAGEPKT(int *flag) {
  const char *symbol = NULL;
  const char *tag = NULL;
  if (MLGetSymbol(QELMLINK_link, &symbol)) {
    mexPrintf("%s\n", symbol);
    MLReleaseString(QELMLINK_link, symbol);
  }
  int have_tag = MLGetString(QELMLINK_link, &tag);
  mexPrintf(" :: ");
  if (have_tag) {
    mexPrintf("%s\n", tag);
    MLReleaseString(QELMLINK_link, tag);
  }
  *flag = QELM_PKT_CONTINUE;
  return QELM_STATUS_INVALID_INPUTS;
}

static int QELM__pkt_handling_15_MENUPKT(int *flag) {
  int code = 0;
  const char *text = NULL;
  char *copy = NULL;
  (void)MLGetInteger(QELMLINK_link, &code);
  if (MLGetString(QELMLINK_link, &text)) {
    size_t length = strlen(text);
    copy = (char *)malloc(length + 1);
    if (copy != NULL) memcpy(copy, text, length + 1);
    MLReleaseString(QELMLINK_link, text);
  }
  if (code != 0 && copy != NULL) mexPrintf("%s\n", copy);
  free(copy);
  QELM_input_mode = 1;
  *flag = QELM_PKT_STOP;
  return QELM_STATUS_INVALID_INPUTS;
}

static int QELM__pkt_handling_2_CALLPKT(int *flag) {
  mexPrintf("QELM__pkt_handling_2_CALLPKT() is ready to call external function...\n");
  mexPrintf(".\n");
  mexPrintf("Will expand new functions later...\n");
  *flag = QELM_PKT_STOP;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_11_INPUTNAMEPKT(int *flag) {
  int status = QELM_read_and_release(NULL);
  int earlier = QELM_packet_is_earlier;
  if (QELM_prompts_owed > 0) QELM_prompts_owed--;
  if (status != QELM_STATUS_OK) {
    *flag = QELM_PKT_STOP;
    return status;
  }
  if (!earlier && QELM_reply_base == 1) {
    // This call's own prompt: its reply is over.
    if (QELM_matlabcall_matlab_output == NULL) QELM_reply_end = QELM_REPLY_WITHOUT_RESULT;
    *flag = QELM_PKT_STOP;
    return QELM_STATUS_OK;
  }
  *flag = QELM_PKT_CONTINUE;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_17_OUTPUTNAMEPKT(int *flag) {
  int status = QELM_read_and_release(NULL);
  *flag = status == QELM_STATUS_OK ? QELM_PKT_CONTINUE : QELM_PKT_STOP;
  return status;
}

static int QELM__pkt_handling_23_SYNTAXPKT(int *flag, char *command_text) {
  int position = 0;
  size_t length;
  int n;
  (void)MLGetInteger(QELMLINK_link, &position);
  *flag = QELM_PKT_STOP;
  // An earlier reply's caret would point into this call's command.
  if (QELM_packet_is_earlier) return QELM_STATUS_OK;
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

static int QELM__pkt_handling_4_DISPLAYPKT(int *flag) {
  *flag = QELM_PKT_STOP;
  return QELM_read_and_release(NULL);
}

static int QELM__pkt_handling_3_DISPLAYENDPKT(int *flag) {
  *flag = QELM_PKT_STOP;
  return QELM_read_and_release(NULL);
}

static int QELM__pkt_handling_8_EVALUATEPKT(int *flag) {
  mexPrintf("QELM__pkt_handling_8_EVALUATEPKT() is TBD...\n");
  mexPrintf(".\n");
  *flag = QELM_PKT_CONTINUE;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_7_ENTERTEXTPKT(int *flag) {
  mexPrintf("QELM__pkt_handling_7_ENTERTEXTPKT() is TBD...\n");
  mexPrintf(".\n");
  *flag = QELM_PKT_CONTINUE;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_6_ENTEREXPRPKT(int *flag) {
  mexPrintf("QELM__pkt_handling_6_ENTEREXPRPKT() is TBD...\n");
  mexPrintf(".\n");
  *flag = QELM_PKT_CONTINUE;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_19_RETURNEXPRPKT(int *flag) {
  *flag = QELM_PKT_STOP;
  return QELM_read_and_release("%s\n");
}

static int QELM__pkt_handling_22_SUSPENDPKT(int *flag) {
  mexPrintf("QELMLINK_link = %d is suspended...\n", QELM_link_as_int(QELMLINK_link));
  (void)MLNewPacket(QELMLINK_link);
  *flag = QELM_PKT_STOP;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_18_RESUMEPKT(int *flag) {
  mexPrintf("QELMLINK_link = %d is resumed...\n", QELM_link_as_int(QELMLINK_link));
  (void)MLNewPacket(QELMLINK_link);
  *flag = QELM_PKT_CONTINUE;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_1_BEGINDLGPKT(int *flag) {
  int level = 0;
  (void)MLGetInteger(QELMLINK_link, &level);
  mexPrintf("QELM__pkt_handling_1_BEGINDLGPKT() dialog level:%d\n", level);
  *flag = QELM_PKT_STOP;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_5_ENDDLGPKT(int *flag) {
  int n = 0;
  *flag = QELM_PKT_STOP;
  if (!MLGetInteger(QELMLINK_link, &n)) {
    QELM_read_failed = 1;
    return QELM_STATUS_INVALID_INPUTS;
  }
  // Wraps instead of overflowing for the smallest int.
  mexPrintf("QELM__pkt_handling_5_ENDDLGPKT(), leaving dialog:%d\n", (int)((unsigned)n - 1u));
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_13_INPUTSTRPKT(int *flag) {
  (void)QELM_read_and_release("%s\n");
  QELM_input_mode = 1;
  *flag = QELM_PKT_STOP;
  return QELM_STATUS_INVALID_INPUTS;
}

static int QELM__pkt_handling_9_FIRSTUSERPKT(int *flag) {
  mexPrintf(" FIRSTUSERPKT \n");
  *flag = QELM_PKT_STOP;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_14_LASTUSERPKT(int *flag) {
  mexPrintf(" LASTUSERPKT \n");
  *flag = QELM_PKT_STOP;
  return QELM_STATUS_OK;
}

static int QELM__pkt_handling_25_default(int *flag) {
  mexPrintf(" default PKT \n");
  *flag = QELM_PKT_STOP;
  return QELM_STATUS_OK;
}

static int QELM_run_handler(int packet, char *command_text, int *flag) {
  switch (packet) {
    case ILLEGALPKT: return QELM__pkt_handling_10_ILLEGALPKT(flag);
    case INPUTPKT: {
      int status = QELM__pkt_handling_12_INPUTPKT(flag);
      if (command_text != NULL) mexPrintf(" %s\n", command_text);
      return status;
    }
    case TEXTPKT: return QELM__pkt_handling_24_TEXTPKT(flag);
    case RETURNPKT: return QELM__pkt_handling_20_RETURNPKT(flag);
    case RETURNTEXTPKT: return QELM__pkt_handling_21_RETURNTEXTPKT(flag);
    case MESSAGEPKT: return QELM__pkt_handling_16_MESSAGEPKT(flag);
    case MENUPKT: return QELM__pkt_handling_15_MENUPKT(flag);
    case CALLPKT: return QELM__pkt_handling_2_CALLPKT(flag);
    case INPUTNAMEPKT: return QELM__pkt_handling_11_INPUTNAMEPKT(flag);
    case OUTPUTNAMEPKT: return QELM__pkt_handling_17_OUTPUTNAMEPKT(flag);
    case SYNTAXPKT: return QELM__pkt_handling_23_SYNTAXPKT(flag, command_text);
    case DISPLAYPKT: return QELM__pkt_handling_4_DISPLAYPKT(flag);
    case DISPLAYENDPKT: return QELM__pkt_handling_3_DISPLAYENDPKT(flag);
    case EVALUATEPKT: return QELM__pkt_handling_8_EVALUATEPKT(flag);
    case ENTERTEXTPKT: return QELM__pkt_handling_7_ENTERTEXTPKT(flag);
    case ENTEREXPRPKT: return QELM__pkt_handling_6_ENTEREXPRPKT(flag);
    case RETURNEXPRPKT: return QELM__pkt_handling_19_RETURNEXPRPKT(flag);
    case SUSPENDPKT: return QELM__pkt_handling_22_SUSPENDPKT(flag);
    case RESUMEPKT: return QELM__pkt_handling_18_RESUMEPKT(flag);
    case BEGINDLGPKT: return QELM__pkt_handling_1_BEGINDLGPKT(flag);
    case ENDDLGPKT: return QELM__pkt_handling_5_ENDDLGPKT(flag);
    case INPUTSTRPKT: return QELM__pkt_handling_13_INPUTSTRPKT(flag);
    case FIRSTUSERPKT: return QELM__pkt_handling_9_FIRSTUSERPKT(flag);
    case LASTUSERPKT: return QELM__pkt_handling_14_LASTUSERPKT(flag);
    default: return QELM__pkt_handling_25_default(flag);
  }
}

static int QELM_is_input_request(int packet) {
  return packet == INPUTPKT || packet == MENUPKT || packet == INPUTSTRPKT;
}

int QELM_matlabcall_pkt_handling(MLINK link, char *command_text, int *flag) {
  int packet;
  int status;
  *flag = QELM_PKT_STOP;
  packet = MLNextPacket(link);
  QELM_packet_is_earlier = QELM_prompts_owed > QELM_reply_base;
  QELM_read_failed = 0;
  status = QELM_run_handler(packet, command_text, flag);
  // An earlier reply never ends this one, unless it asks for input, the
  // link is in error or a read failed.
  if (QELM_packet_is_earlier && *flag == QELM_PKT_STOP && !QELM_read_failed &&
      packet != ILLEGALPKT && !QELM_is_input_request(packet)) {
    *flag = QELM_PKT_CONTINUE;
  }
  QELM_packet_is_earlier = 0;
  return status;
}

int QELM_matlabcall_data_mathematica_to_matlab(MLINK link, char *command_text) {
  int flag = QELM_PKT_CONTINUE;
  int status = QELM_STATUS_INVALID_INPUTS;
  QELM_reply_base = QELM_data_to_mathematica_type == QELM_INPUT_TYPE_FILE ? 0 : 1;
  QELM_reply_end = QELM_REPLY_WITH_RESULT;
  while (flag == QELM_PKT_CONTINUE) {
    status = QELM_matlabcall_pkt_handling(link, command_text, &flag);
    if (QELM_debug_status == QELM_DEBUG_ON && status == QELM_STATUS_OK) {
      (void)MLNewPacket(link);
      if (QELM_matlabcall_is_there_active_link() == QELM_LINK_FAILED) return -1;
    }
  }
  return status;
}
