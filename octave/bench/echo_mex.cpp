// The host's own cost of a MEX call: hand the argument back.
#include "mex.h"

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  if (nrhs >= 1) {
    plhs[0] = mxDuplicateArray(prhs[0]);
  }
}
