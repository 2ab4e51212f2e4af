// The host gateway: argument checks, the one status reporter, the help banner
// (the entry is mexFunction).
#ifndef QELM_GATEWAY_GATEWAY_H
#define QELM_GATEWAY_GATEWAY_H

#include "common/codes.h"
#include "platform/host_api.h"

int QELM_matlabcall_check_inputs(int nlhs, int nrhs, const mxArray *prhs[]);
int QELM_matlabcall_error_handling(int status);
// The status ends the call right after the argument checks.
int QELM_matlabcall_is_reported_at_once(int status);
void QELM_matlabcall_help(void);

#endif
