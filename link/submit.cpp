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

// Byte tests, not the C library's: those follow the host's locale.
static int QELM_is_digit(char c) { return c >= '0' && c <= '9'; }

static int QELM_is_symbol_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '`';
}

static int QELM_is_symbol_char(char c) { return QELM_is_symbol_start(c) || QELM_is_digit(c); }

// Past a string literal that starts at p (its opening quote).
static const char *QELM_skip_string(const char *p) {
  for (p++; *p != '\0' && *p != '"'; p++) {
    if (*p == '\\' && p[1] != '\0') p++;
  }
  return *p == '"' ? p + 1 : p;
}

// Past a comment that starts at p ("(*"); comments nest.
static const char *QELM_skip_comment(const char *p) {
  int depth = 0;
  while (*p != '\0') {
    if (p[0] == '(' && p[1] == '*') {
      depth++;
      p += 2;
    } else if (p[0] == '*' && p[1] == ')') {
      p += 2;
      if (--depth == 0) break;
    } else {
      p++;
    }
  }
  return p;
}

// The symbol Quit or Exit anywhere outside string literals and comments, with
// or without arguments: the command asks the kernel to end.
int QELM_matlabcall_is_quit_command(const char *text) {
  const char *p = text;
  if (text == NULL) return 0;
  while (*p != '\0') {
    if (*p == '"') {
      p = QELM_skip_string(p);
    } else if (p[0] == '(' && p[1] == '*') {
      p = QELM_skip_comment(p);
    } else if (QELM_is_symbol_start(*p)) {
      const char *start = p;
      while (QELM_is_symbol_char(*p)) p++;
      if (p - start == 4 && (strncmp(start, "Quit", 4) == 0 || strncmp(start, "Exit", 4) == 0)) return 1;
    } else if (QELM_is_digit(*p)) {
      // A number, which a symbol may follow (2x is 2 times x).
      while (QELM_is_digit(*p) || *p == '.') p++;
    } else {
      p++;
    }
  }
  return 0;
}

int QELM_matlabcall_put_command(MLINK link, const char *text) {
  if (text == NULL) return -1;
  if (link == 0) return QELM_STATUS_NO_LINK;
  if (QELM_matlabcall_input_type(text, &QELM_data_to_mathematica_type) != QELM_STATUS_OK) return -1;
  if (QELM_data_to_mathematica_type == QELM_INPUT_TYPE_FILE) {
    MLPutFunction(link, "EvaluatePacket", 1);
    MLPutFunction(link, "ToString", 1);
    MLPutFunction(link, "ToExpression", 1);
    QELM_reply_type = QELM_INPUT_TYPE_FILE;
  } else if (QELM_input_mode != 0) {
    MLPutFunction(link, "TextPacket", 1);
    QELM_input_mode = 0;
    // The answer's reply is the rest of the asker's.
    QELM_reply_type = QELM_input_request_type;
  } else {
    QELM_reply_type = QELM_INPUT_TYPE_GENERAL;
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
    if (MLError(link) != MLEOK) {
      if (QELM_matlabcall_link_is_dead(link)) QELM_matlabcall_report_unstarted_kernel(link);
      QELM_matlabcall_drop_dead_link();
    }
    return QELM_STATUS_ERROR_LINK_ACTIVATE;
  }
  QELM_link_activated = 1;
  return QELM_matlabcall_put_command(link, text);
}
