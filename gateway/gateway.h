// The host gateway: argument checks, help banner (the entry is mexFunction).
#ifndef QELM_GATEWAY_GATEWAY_H
#define QELM_GATEWAY_GATEWAY_H

#include "platform/host_api.h"
#include "gateway/status.h"

int QELM_matlabcall_check_inputs(int nlhs, int nrhs, const mxArray *prhs[]);
void QELM_matlabcall_help(void);

#endif
