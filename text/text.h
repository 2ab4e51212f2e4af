// Text between host character arrays and NUL-terminated 8-bit text, with the
// CR/LF exchange applied on both crossings.
#ifndef QELM_TEXT_TEXT_H
#define QELM_TEXT_TEXT_H

#include "platform/host_api.h"

int QELM_matlabcall_mxarray_to_cstring(const mxArray *array, char **text);
int QELM_matlabcall_cstring_to_mxarray(char *text, mxArray *plhs[]);
int QELM_matlabcall_newline_swap(char *buffer, int count);
int QELM_matlabcall_mxFree(char *text);

#endif
