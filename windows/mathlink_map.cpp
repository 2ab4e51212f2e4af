// MathLink is delay-loaded: ml32i3.dll is loaded at the first call through
// it, not with the module. MLInitialize begins every path that uses MathLink,
// so the link wraps it (--wrap) with a search for the DLL first. The module
// finds the file itself, by full path and never in the current folder, which
// a bare name would search; it checks that the file has every MathLink call
// the module makes, and hands the delay-load helper that module. A DLL that
// is missing, unloadable or lacking a call then gives the user one clear
// error instead of the helper's exception, and the next command looks again.
#include <windows.h>
#include <delayimp.h>

#include <string.h>

#include "common/codes.h"
#include "platform/host_api.h"
#include "platform/mathlink_api.h"

#define QELM_MATHLINK_DLL "ml32i3.dll"
// The longest value an environment variable holds, and its NUL.
#define QELM_ENV_VALUE_SIZE 32768

// What the module imports from the DLL, from its import library's .def.
static const char *const QELM_mathlink_names[] = {
#include "mathlink_names.inc"
};

// Kept once checked: the delay-load helper is given it, and it is never freed.
static HMODULE QELM_mathlink_module = NULL;
// The file found, for the errors that name it.
static char QELM_mathlink_path[MAX_PATH];
static char QELM_path_list[QELM_ENV_VALUE_SIZE];

// QELM_mathlink_path := folder (its first length bytes) and the DLL's name,
// if that fits in a Windows path and names a file. Its slashes become
// backslashes, which the altered search order needs.
static int QELM_mathlink_in(const char *folder, size_t length) {
  size_t separator;
  size_t i;
  DWORD attributes;
  if (length == 0) return 0;
  separator = folder[length - 1] == '\\' || folder[length - 1] == '/' ? 0 : 1;
  if (length + separator + sizeof QELM_MATHLINK_DLL > sizeof QELM_mathlink_path) return 0;
  for (i = 0; i < length; i++) QELM_mathlink_path[i] = folder[i] == '/' ? '\\' : folder[i];
  if (separator) QELM_mathlink_path[length] = '\\';
  memcpy(QELM_mathlink_path + length + separator, QELM_MATHLINK_DLL, sizeof QELM_MATHLINK_DLL);
  attributes = GetFileAttributesA(QELM_mathlink_path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The folder the module itself was loaded from.
static int QELM_mathlink_in_module_folder(void) {
  char file[MAX_PATH];
  HMODULE self;
  DWORD n;
  char *slash;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&QELM_mathlink_module), &self))
    return 0;
  // A name that filled the buffer may have been cut short.
  n = GetModuleFileNameA(self, file, sizeof file);
  if (n == 0 || n >= sizeof file) return 0;
  file[n] = '\0';
  slash = strrchr(file, '\\');
  return slash != NULL && QELM_mathlink_in(file, size_t(slash - file));
}

static int QELM_mathlink_in_system_folder(void) {
  char folder[MAX_PATH];
  UINT n = GetSystemDirectoryA(folder, sizeof folder);
  return n > 0 && n < sizeof folder && QELM_mathlink_in(folder, n);
}

// A drive's root and below, or a share: never a folder that depends on the
// current one.
static int QELM_absolute_folder(const char *entry, size_t length) {
  int slash0 = length > 0 && (entry[0] == '\\' || entry[0] == '/');
  int slash1 = length > 1 && (entry[1] == '\\' || entry[1] == '/');
  int drive = length > 2 && ((entry[0] >= 'A' && entry[0] <= 'Z') || (entry[0] >= 'a' && entry[0] <= 'z')) &&
              entry[1] == ':' && (entry[2] == '\\' || entry[2] == '/');
  return drive || (slash0 && slash1);
}

// PATH's absolute entries, in order.
static int QELM_mathlink_on_path(void) {
  DWORD n = GetEnvironmentVariableA("PATH", QELM_path_list, sizeof QELM_path_list);
  const char *entry = QELM_path_list;
  if (n == 0 || n >= sizeof QELM_path_list) return 0;
  for (;;) {
    const char *end = strchr(entry, ';');
    size_t length = end != NULL ? size_t(end - entry) : strlen(entry);
    if (QELM_absolute_folder(entry, length) && QELM_mathlink_in(entry, length)) return 1;
    if (end == NULL) return 0;
    entry = end + 1;
  }
}

// The first of the module's MathLink calls that module lacks, or NULL.
static const char *QELM_mathlink_lacks(HMODULE module) {
  size_t i;
  for (i = 0; i < sizeof QELM_mathlink_names / sizeof QELM_mathlink_names[0]; i++) {
    if (GetProcAddress(module, QELM_mathlink_names[i]) == NULL) return QELM_mathlink_names[i];
  }
  return NULL;
}

// 1 with QELM_mathlink_module set, or 0 after the error that says why.
static int QELM_load_mathlink(void) {
  HMODULE module;
  const char *lacking;
  if (!QELM_mathlink_in_module_folder() && !QELM_mathlink_in_system_folder() && !QELM_mathlink_on_path()) {
    const QELM_status_row *row = QELM_status_row_of(QELM_LINE_MATHLINK_MISSING);
    mexErrMsgIdAndTxt(row->identifier, "%s", row->message);
    return 0;
  }
  // Its own dependencies are then looked for beside it first.
  module = LoadLibraryExA(QELM_mathlink_path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == NULL) {
    const QELM_status_row *row = QELM_status_row_of(QELM_LINE_MATHLINK_UNLOADABLE);
    mexErrMsgIdAndTxt(row->identifier, row->message, QELM_mathlink_path);
    return 0;
  }
  lacking = QELM_mathlink_lacks(module);
  if (lacking != NULL) {
    const QELM_status_row *row = QELM_status_row_of(QELM_LINE_MATHLINK_INCOMPLETE);
    FreeLibrary(module);
    mexErrMsgIdAndTxt(row->identifier, row->message, QELM_mathlink_path, lacking);
    return 0;
  }
  QELM_mathlink_module = module;
  return 1;
}

// The delay-load helper would load the DLL by its bare name: it gets the
// module found and checked instead.
static FARPROC WINAPI QELM_delay_load_notice(unsigned notice, PDelayLoadInfo info) {
  if (notice == dliNotePreLoadLibrary && QELM_mathlink_module != NULL && strcmp(info->szDll, QELM_MATHLINK_DLL) == 0)
    return reinterpret_cast<FARPROC>(QELM_mathlink_module);
  return NULL;
}

// Declared by <delayimp.h>, with C linkage; the helper reads it.
PfnDliHook __pfnDliNotifyHook2 = QELM_delay_load_notice;

extern "C" MLENV MLAPI __real_MLInitialize(char *parameters);

extern "C" MLENV MLAPI __wrap_MLInitialize(char *parameters) {
  if (QELM_mathlink_module == NULL && !QELM_load_mathlink()) return 0;
  return __real_MLInitialize(parameters);
}
