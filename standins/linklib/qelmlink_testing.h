/* Queries and knobs for tests and benchmarks of the link library, and its
   one call beyond MathLink for a module whose host forks. Not part of the
   MathLink interface; the module calls only qelmlink_drop_inherited, through
   its flavour's mapping, and never needs it (MathLink has no such call). */
#ifndef QELMLINK_TESTING_H
#define QELMLINK_TESTING_H

#include "platform/mathlink_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* In a process that holds a copy of a link another process opened (a fork's
   child): closes this process's copies of its descriptors, and nothing else:
   nothing is sent, no process is signalled or reaped, and the opener's link,
   kernel and watcher go on. 1 when it dropped the link; 0 for a null or
   closed link, or one this process opened, which it leaves open. (MLClose,
   and the close at exit, do the same in such a process.) */
int qelmlink_drop_inherited(MLINK link);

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
