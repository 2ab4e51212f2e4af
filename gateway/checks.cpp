// Argument checks and keywords.
#include <stddef.h>

#include "gateway/gateway.h"
#include "link/link.h"
#include "text/text.h"

static int QELM_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

static int QELM_equal_ignoring_case(const char *a, const char *b) {
  while (*a != '\0' && *b != '\0') {
    if (QELM_upper((unsigned char)*a) != QELM_upper((unsigned char)*b)) return 0;
    a++;
    b++;
  }
  return *a == *b;
}

static const char *const QELM_help_keywords[] = {"help", "h", "/h", "-h", "?"};

int QELM_matlabcall_check_inputs(int nlhs, int nrhs, const mxArray *prhs[]) {
  char *keyword = NULL;
  size_t i;
  if (nrhs != 1) return QELM_STATUS_ERROR_NRHS;
  if (nlhs > 1) return QELM_STATUS_ERROR_NLHS_ONLY_1;
  if (!mxIsChar(prhs[0])) return QELM_STATUS_ERROR_PRHS;
  if (mxGetM(prhs[0]) != 1) return QELM_STATUS_ERROR_PRHS_ONLY_1;
  // The host reclaims this copy at the end of the call.
  if (QELM_matlabcall_mxarray_to_cstring(prhs[0], &keyword) != QELM_STATUS_OK) {
    // No reliable keyword text: let the command path convert again and report.
    return QELM_STATUS_OK;
  }
  if (QELM_equal_ignoring_case(keyword, "close")) {
    int active = QELM_matlabcall_is_there_active_link();
    return active == QELM_LINK_ACTIVE ? QELM_STATUS_LINK_CLOSING : active;
  }
  for (i = 0; i < sizeof QELM_help_keywords / sizeof QELM_help_keywords[0]; i++) {
    if (QELM_equal_ignoring_case(keyword, QELM_help_keywords[i])) return QELM_STATUS_HELP;
  }
  return QELM_STATUS_OK;
}
