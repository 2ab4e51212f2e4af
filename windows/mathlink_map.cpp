// MathLink is delay-loaded: ml32i3.dll is loaded at the first call through
// it, not with the module. MLInitialize begins every path that uses MathLink,
// so the link wraps it (--wrap) with a look for the DLL first: a missing DLL
// then gives the user one clear error instead of the delay-load helper's
// exception, and the next command looks again.
#include <windows.h>

#include "common/codes.h"
#include "platform/host_api.h"
#include "platform/mathlink_api.h"

#define QELM_MATHLINK_DLL "ml32i3.dll"

static int QELM_mathlink_loaded = 0;

extern "C" MLENV MLAPI __real_MLInitialize(char *parameters);

extern "C" MLENV MLAPI __wrap_MLInitialize(char *parameters) {
  if (!QELM_mathlink_loaded) {
    // The reference is kept: the delay-load helper's own load then finds the
    // DLL in place.
    if (LoadLibraryA(QELM_MATHLINK_DLL) == NULL) {
      DWORD error = GetLastError();
      const QELM_status_row *row = QELM_status_row_of(
          error == ERROR_MOD_NOT_FOUND ? QELM_LINE_MATHLINK_MISSING : QELM_LINE_MATHLINK_UNLOADABLE);
      mexErrMsgIdAndTxt(row->identifier, "%s", row->message);
      return 0;
    }
    QELM_mathlink_loaded = 1;
  }
  return __real_MLInitialize(parameters);
}
