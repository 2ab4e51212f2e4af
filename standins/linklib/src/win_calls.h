// The Windows calls of the transport whose failure it handles, each made only
// after the fault seam has let it through; a refused call sets the seam's
// error as the last-error value and returns the call's own failure value.
#ifndef QELMLINK_WIN_CALLS_H
#define QELMLINK_WIN_CALLS_H

#include <windows.h>

#include <cstdlib>

#include "platform_faults.h"

namespace qlk {
namespace win {

// Sets the last error only for a nonzero answer, so code that reads GetLastError after a refused
// call takes the same path as after a real failure. It asks the seam anew each time, so a wrapper
// must call it once.
inline bool refused() {
  int e = platform_fault();
  if (e == 0) return false;
  SetLastError(DWORD(e));
  return true;
}

// Failure here and in CreateFileA is INVALID_HANDLE_VALUE, while the event and job wrappers fail
// with null, so callers must test for the value that fits the call. The leading :: matters: an
// unqualified name would find the wrapper itself and recurse.
inline HANDLE CreateNamedPipeA(const char *name, DWORD open_mode, DWORD pipe_mode, DWORD instances, DWORD out_size,
                               DWORD in_size, DWORD timeout, SECURITY_ATTRIBUTES *security) {
  return refused() ? INVALID_HANDLE_VALUE
                   : ::CreateNamedPipeA(name, open_mode, pipe_mode, instances, out_size, in_size, timeout, security);
}
inline HANDLE CreateFileA(const char *name, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security, DWORD creation,
                          DWORD flags, HANDLE template_file) {
  return refused() ? INVALID_HANDLE_VALUE
                   : ::CreateFileA(name, access, share, security, creation, flags, template_file);
}
inline HANDLE CreateEventA(SECURITY_ATTRIBUTES *security, BOOL manual, BOOL initial, const char *name) {
  return refused() ? nullptr : ::CreateEventA(security, manual, initial, name);
}
// FALSE alone does not mean failure on an overlapped pipe: ERROR_IO_PENDING and
// ERROR_PIPE_CONNECTED also come with it, so only the last error tells a refusal apart.
inline BOOL ConnectNamedPipe(HANDLE pipe, OVERLAPPED *ov) { return refused() ? FALSE : ::ConnectNamedPipe(pipe, ov); }
// A refusal leaves *copy unwritten, so it must not be closed or used then.
inline BOOL DuplicateHandle(HANDLE from_process, HANDLE h, HANDLE to_process, HANDLE *copy, DWORD access,
                            BOOL inherit, DWORD options) {
  return refused() ? FALSE : ::DuplicateHandle(from_process, h, to_process, copy, access, inherit, options);
}

inline HANDLE CreateJobObjectA(SECURITY_ATTRIBUTES *security, const char *name) {
  return refused() ? nullptr : ::CreateJobObjectA(security, name);
}
inline BOOL SetInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS kind, void *info, DWORD size) {
  return refused() ? FALSE : ::SetInformationJobObject(job, kind, info, size);
}
inline BOOL AssignProcessToJobObject(HANDLE job, HANDLE process) {
  return refused() ? FALSE : ::AssignProcessToJobObject(job, process);
}
inline BOOL TerminateJobObject(HANDLE job, UINT code) { return refused() ? FALSE : ::TerminateJobObject(job, code); }
// The customary sizing call with a null list also returns FALSE, but fills *size; a refusal leaves
// *size as it was.
inline BOOL InitializeProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags,
                                              SIZE_T *size) {
  return refused() ? FALSE : ::InitializeProcThreadAttributeList(list, count, flags, size);
}
inline BOOL UpdateProcThreadAttribute(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute,
                                      void *value, SIZE_T size, void *previous, SIZE_T *returned) {
  return refused() ? FALSE : ::UpdateProcThreadAttribute(list, flags, attribute, value, size, previous, returned);
}
inline BOOL CreateProcessA(const char *program, char *command_line, SECURITY_ATTRIBUTES *process_security,
                           SECURITY_ATTRIBUTES *thread_security, BOOL inherit, DWORD flags, void *environment,
                           const char *directory, STARTUPINFOA *startup, PROCESS_INFORMATION *info) {
  return refused() ? FALSE
                   : ::CreateProcessA(program, command_line, process_security, thread_security, inherit, flags,
                                      environment, directory, startup, info);
}
// Success returns the previous suspend count, for example 1 for a thread created suspended, so
// only DWORD(-1) means failure.
inline DWORD ResumeThread(HANDLE thread) { return refused() ? DWORD(-1) : ::ResumeThread(thread); }

// A refusal comes before any operation starts, so nothing is pending on ov and buf may be released
// at once.
inline BOOL ReadFile(HANDLE h, void *buf, DWORD size, DWORD *got, OVERLAPPED *ov) {
  return refused() ? FALSE : ::ReadFile(h, buf, size, got, ov);
}
inline BOOL WriteFile(HANDLE h, const void *data, DWORD size, DWORD *put, OVERLAPPED *ov) {
  return refused() ? FALSE : ::WriteFile(h, data, size, put, ov);
}
// Passing no buffer leaves the bytes in the pipe and asks only how many are there.
inline BOOL PeekNamedPipe(HANDLE pipe, DWORD *avail) {
  return refused() ? FALSE : ::PeekNamedPipe(pipe, nullptr, 0, nullptr, avail, nullptr);
}
// Always waits for the operation first: failing before it has ended would
// leave the system writing into an OVERLAPPED and a buffer that are gone.
inline BOOL GetOverlappedResult(HANDLE h, OVERLAPPED *ov, DWORD *n) {
  BOOL ok = ::GetOverlappedResult(h, ov, n, TRUE);
  return refused() ? FALSE : ok;
}
inline DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  return refused() ? WAIT_FAILED : ::WaitForSingleObject(h, ms);
}
// WAIT_FAILED must be ruled out before the result is turned into a handle index.
inline DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL all, DWORD ms) {
  return refused() ? WAIT_FAILED : ::WaitForMultipleObjects(count, handles, all, ms);
}

// The second SetLastError replaces the seam's number, so a refused allocation reads as lack of
// memory whichever error was injected.
inline void *malloc(size_t n) {
  if (!refused()) return std::malloc(n);
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

}  // namespace win
}  // namespace qlk

#endif
