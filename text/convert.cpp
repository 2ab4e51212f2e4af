// Text across the host border. Both crossings exchange CR and LF bytes.
#include <string.h>

#include "common/codes.h"
#include "text/text.h"

int QELM_matlabcall_newline_swap(char *buffer, int count) {
  int i;
  if (buffer == NULL) return -1;
  for (i = 0; i < count; i++) {
    if (buffer[i] == '\r') {
      buffer[i] = '\n';
    } else if (buffer[i] == '\n') {
      buffer[i] = '\r';
    }
  }
  return QELM_STATUS_OK;
}

int QELM_matlabcall_mxarray_to_cstring(const mxArray *array, char **text) {
  size_t columns;
  size_t size;
  if (array == NULL) {
    *text = NULL;
    return QELM_STATUS_ERROR_PRHS;
  }
  columns = mxGetN(array);
  // The swap takes an int count; a block it could not cover is refused.
  if (columns > (size_t)(0x7ffffffe / 2)) {
    *text = NULL;
    return QELM_STATUS_ERROR_NULL_BUFFER;
  }
  size = 2 * columns + 1;
  *text = (char *)mxMalloc(size);
  if (*text == NULL) return QELM_STATUS_ERROR_NULL_BUFFER;
  if (mxGetString_730(array, *text, size) != 0) {
    // A host may write nothing on failure; the block is still read as text.
    (*text)[size - 1] = '\0';
    return -1;
  }
  // The whole block, past the NUL too, as the block size promises.
  (void)QELM_matlabcall_newline_swap(*text, (int)size);
  // Every character gives at least one byte, none of them 0: a shorter text
  // holds a NUL character, which would cut the command short.
  if (strlen(*text) < columns) return QELM_STATUS_INVALID_INPUTS;
  return QELM_STATUS_OK;
}

int QELM_matlabcall_cstring_to_mxarray(char *text, mxArray *plhs[]) {
  size_t length;
  int status;
  if (text == NULL) return -2;
  length = strlen(text);
  if (length > 0x7fffffff) return -1;
  mxArray *row;
  status = QELM_matlabcall_newline_swap(text, (int)length);
  if (status != QELM_STATUS_OK) return status;
  row = mxCreateString(text);
  if (row == NULL) return -1;
  plhs[0] = row;
  return QELM_STATUS_OK;
}

int QELM_matlabcall_mxFree(char *text) {
  if (text == NULL) {
    mexPrintf(QELM_status_row_of(QELM_LINE_NOTHING_TO_FREE)->message);
    return QELM_STATUS_INVALID_INPUTS;
  }
  mxFree(text);
  return QELM_STATUS_OK;
}
