/* Queries and knobs for tests and benchmarks of the link library. Not part of
   the MathLink interface; the module never calls these. */
#ifndef QELMLINK_TESTING_H
#define QELMLINK_TESTING_H

#include "platform/mathlink_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Strings handed out by MLGetString, MLGetSymbol or MLGetFunction and not yet
   released; -1 for a null or closed link. */
int qelmlink_outstanding_strings(MLINK link);

/* Process id of the launched program, or 0 when there is none (not a launch
   link, closed, or already reaped). */
long qelmlink_child_pid(MLINK link);

/* The link's socket (or read descriptor), -1 when closed. */
int qelmlink_fd(MLINK link);

/* Bytes the link copied in user space while reading string bodies. */
unsigned long long qelmlink_string_bytes_copied(MLINK link);

/* Wraps an already connected stream descriptor as a link (the link owns it and
   sends its greeting at once). 0 on failure. */
MLINK qelmlink_open_fd(MLENV env, int fd);

/* Handshake bound and close grace period used from now on, in
   milliseconds; a negative value restores the default. */
void qelmlink_set_timeouts(int handshake_ms, int close_grace_ms);
int qelmlink_default_handshake_ms(void);
int qelmlink_default_close_grace_ms(void);

/* The library's platform calls (descriptors, sockets, pipes, processes, the
   waits and transfers on them, memory for large strings) are counted from
   now: the one numbered n (0 the next) fails with error, a non-zero errno
   value (on Windows a system error code), as the system's would. n < 0
   disarms. Only this process's calls count: not those of the launch's
   watcher, nor those of the program before its exec. */
void qelmlink_fail_platform_call(long n, int error);
/* Disarms; non-zero when the armed call was met since it was armed. */
int qelmlink_platform_fault_met(void);

#ifdef __cplusplus
}
#endif

#endif
