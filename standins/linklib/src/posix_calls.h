// The POSIX calls of the transport whose failure it handles, each made only
// after the fault seam has let it through; a refused call fails with the
// seam's errno as the system's would.
#ifndef QELMLINK_POSIX_CALLS_H
#define QELMLINK_POSIX_CALLS_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "platform_faults.h"

namespace qlk {
namespace sys {

inline bool refused() {
  int e = platform_fault();
  if (e == 0) return false;
  errno = e;
  return true;
}

inline int socketpair(int domain, int type, int protocol, int sv[2]) {
  return refused() ? -1 : ::socketpair(domain, type, protocol, sv);
}
inline int eventfd(unsigned value, int flags) { return refused() ? -1 : ::eventfd(value, flags); }
inline int pipe2(int fds[2], int flags) { return refused() ? -1 : ::pipe2(fds, flags); }
// A fork whose child sends its parent no signal when it ends, so that a
// host's own handling of SIGCHLD never hears of it (nor reaps it: only a
// wait with __WALL sees such a child). In the child, async-signal-safe
// calls only, as after any fork in a threaded process; no fork handlers run.
inline pid_t fork_quietly() {
  return refused() ? -1 : pid_t(::syscall(SYS_clone, 0UL, nullptr, nullptr, nullptr, 0UL));
}
// A close-on-exec copy of fd at the lowest free number from low up.
inline int dup_from(int fd, int low) { return refused() ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, low); }
inline int open(const char *path, int flags) { return refused() ? -1 : ::open(path, flags); }
inline int poll(struct pollfd *fds, nfds_t n, int timeout) { return refused() ? -1 : ::poll(fds, n, timeout); }
inline ssize_t read(int fd, void *buf, size_t size) { return refused() ? -1 : ::read(fd, buf, size); }
inline ssize_t write(int fd, const void *data, size_t size) { return refused() ? -1 : ::write(fd, data, size); }
inline ssize_t recv(int fd, void *buf, size_t size, int flags) { return refused() ? -1 : ::recv(fd, buf, size, flags); }
inline ssize_t send(int fd, const void *data, size_t size, int flags) {
  return refused() ? -1 : ::send(fd, data, size, flags);
}
inline int setsockopt(int fd, int level, int name, const void *value, socklen_t len) {
  return refused() ? -1 : ::setsockopt(fd, level, name, value, len);
}
inline int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
  return refused() ? -1 : int(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}
inline void *malloc(size_t n) {
  if (!refused()) return std::malloc(n);
  errno = ENOMEM;
  return nullptr;
}

}  // namespace sys
}  // namespace qlk

#endif
