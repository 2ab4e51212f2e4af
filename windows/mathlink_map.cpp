// MathLink is delay-loaded: ml32i3.dll is loaded at the first call through
// it, not with the module. MLInitialize begins every path that uses MathLink,
// so the link wraps it (--wrap) with a look for the DLL first: a missing DLL
// then gives the user one clear error instead of the delay-load helper's
// exception, and the next command looks again.
#include <windows.h>

#include "platform/host_api.h"
#include "platform/mathlink_api.h"

#define QELM_MATHLINK_DLL "ml32i3.dll"

static const char QELM_mathlink_missing[] =
    " QELM_matlabcall - MathLink's " QELM_MATHLINK_DLL
    " was not found; put the folder that holds it (it comes with Mathematica) on the system path, PATH,"
    " and run the command again...\n";
static const char QELM_mathlink_unloadable[] =
    " QELM_matlabcall - MathLink's " QELM_MATHLINK_DLL
    " was found but cannot be loaded; put the folder that holds Mathematica's own (32-bit) copy first on"
    " the system path, PATH, and run the command again...\n";

static int QELM_mathlink_loaded = 0;

extern "C" MLENV MLAPI __real_MLInitialize(char *parameters);

extern "C" MLENV MLAPI __wrap_MLInitialize(char *parameters) {
  if (!QELM_mathlink_loaded) {
    // The reference is kept: the delay-load helper's own load then finds the
    // DLL in place.
    if (LoadLibraryA(QELM_MATHLINK_DLL) == NULL) {
      DWORD error = GetLastError();
      mexErrMsgTxt(error == ERROR_MOD_NOT_FOUND ? QELM_mathlink_missing : QELM_mathlink_unloadable);
      return 0;
    }
    QELM_mathlink_loaded = 1;
  }
  return __real_MLInitialize(parameters);
}
