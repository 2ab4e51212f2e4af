// A DLL to be named ml32i3.dll that is not MathLink: of MathLink's calls it
// has only MLInitialize and MLDeinitialize. Each time it is loaded or freed
// it appends a line to fake-mathlink.log beside itself, so that a test sees
// whether it ran and whether it was let go.
#include <windows.h>

#include <string.h>

static void QELM_note(HINSTANCE self, const char *line) {
  static const char log_name[] = "fake-mathlink.log";
  char path[MAX_PATH + sizeof log_name];
  DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  char *slash = strrchr(path, '\\');
  if (slash == NULL) return;
  memcpy(slash + 1, log_name, sizeof log_name);
  HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
  if (log == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(log, line, DWORD(strlen(line)), &written, NULL);
  CloseHandle(log);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) QELM_note(self, "loaded\n");
  if (reason == DLL_PROCESS_DETACH) QELM_note(self, "freed\n");
  return TRUE;
}

// An environment that is no environment: a module that went on to its next
// call would find that missing.
extern "C" void *__stdcall MLInitialize(void *) { return reinterpret_cast<void *>(1); }
extern "C" void __stdcall MLDeinitialize(void *) {}
