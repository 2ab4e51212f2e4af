// Framing and sending one command.
#include <stdint.h>
#include <string.h>

#include "link/link.h"
#include "platform/host_api.h"

const char QELM_file_type_markers[QELM_FILE_TYPE_MARKER_COUNT][QELM_FILE_TYPE_MARKER_SIZE] = {
    "<<", ">>", ">", "<", "ClearAll", "Clear", "Remove", "Put", "Get", "Import", "Export", "%", "_",
};

int QELM_matlabcall_input_type(const char *text, int *type) {
  char markers[QELM_FILE_TYPE_MARKER_COUNT][QELM_FILE_TYPE_MARKER_SIZE];
  int i;
  memcpy(markers, QELM_file_type_markers, sizeof markers);
  if (text == NULL) return -1;
  *type = QELM_INPUT_TYPE_GENERAL;
  for (i = 0; i < QELM_FILE_TYPE_MARKER_COUNT; i++) {
    if (strstr(text, markers[i]) != NULL) {
      *type = QELM_INPUT_TYPE_FILE;
      break;
    }
  }
  return QELM_STATUS_OK;
}

static int QELM_is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static const char *QELM_skip_blanks(const char *p) {
  while (QELM_is_blank(*p)) p++;
  return p;
}

// Quit, Exit, Quit[] or Exit[] alone: the kernel is asked to end.
int QELM_matlabcall_is_quit_command(const char *text) {
  const char *p;
  if (text == NULL) return 0;
  p = QELM_skip_blanks(text);
  if (strncmp(p, "Quit", 4) != 0 && strncmp(p, "Exit", 4) != 0) return 0;
  p = QELM_skip_blanks(p + 4);
  if (*p == '[') {
    p = QELM_skip_blanks(p + 1);
    if (*p != ']') return 0;
    p = QELM_skip_blanks(p + 1);
  }
  return *p == '\0';
}

int QELM_matlabcall_put_command(MLINK link, const char *text) {
  if (text == NULL) return -1;
  if (link == 0) return QELM_STATUS_NO_LINK;
  if (QELM_matlabcall_input_type(text, &QELM_data_to_mathematica_type) != QELM_STATUS_OK) return -1;
  if (QELM_data_to_mathematica_type == QELM_INPUT_TYPE_FILE) {
    MLPutFunction(link, "EvaluatePacket", 1);
    MLPutFunction(link, "ToString", 1);
    MLPutFunction(link, "ToExpression", 1);
  } else if (QELM_input_mode != 0) {
    MLPutFunction(link, "TextPacket", 1);
    QELM_input_mode = 0;
  } else {
    MLPutFunction(link, "EnterTextPacket", 1);
    // Every text input is answered with a prompt for the next one.
    QELM_prompts_owed++;
  }
  MLPutString(link, text);
  MLEndPacket(link);
  return QELM_STATUS_OK;
}

int QELM_matlabcall_data_matlab_to_mathematica(MLINK link, char *text) {
  if (link == 0 || text == NULL) return QELM_STATUS_NO_LINK;
  if (QELM_debug_status == QELM_DEBUG_ON) {
    mexPrintf("QELM_matlabcall_data_matlab_to_mathematica() --> ready to MLActivate() the link of %d \n",
              (int)(intptr_t)link);
  }
  if (MLActivate(link) == 0) {
    // A link in error cannot carry the next command either.
    if (MLError(link) != MLEOK) QELM_matlabcall_drop_dead_link();
    return QELM_STATUS_ERROR_LINK_ACTIVATE;
  }
  return QELM_matlabcall_put_command(link, text);
}
