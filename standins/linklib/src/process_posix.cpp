#include "process_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix_calls.h"
#include "transport.h"

extern char **environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace qlk {
namespace {

constexpr const char *kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

bool executable_file(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool windows_path(const std::string &name) {
  bool drive = name.size() >= 2 && name[1] == ':' &&
               ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return drive || name.find('\\') != std::string::npos;
}

std::string search_path(const std::string &name, const char *path_list) {
  if (name.empty() || name == "." || name == "..") return std::string();
  std::string list = path_list ? path_list : kDefaultPath;
  size_t start = 0;
  for (;;) {
    size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (executable_file(candidate)) return candidate;
    if (end == std::string::npos) return std::string();
    start = end + 1;
  }
}

// Marks every descriptor from 3 up close-on-exec, so that only 0, 1 and 2
// reach the program (and the report pipe, already close-on-exec, stays
// usable until the exec). Async-signal-safe.
void cloexec_from_3() {
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  struct rlimit rl;
  int top = getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 65536 ? int(rl.rlim_cur) : 65536;
  for (int fd = 3; fd < top; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_program(const char *program, char *const *argv, int stdio_fd, int report_fd, pid_t parent) {
  auto fail = [report_fd](int e) {
    ssize_t ignored = write(report_fd, &e, sizeof e);
    (void)ignored;
    _exit(127);
  };
  // A host may ignore signals or handle them; the program starts with none of that.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  // Out of the host's session, so that the terminal's signals never reach it.
  if (setsid() < 0) fail(errno);
  // Ended with the host even when it cannot close the link (killed outright).
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  if (getppid() != parent) _exit(127);  // the host died before the request took
  if (dup2(stdio_fd, 0) < 0 || dup2(stdio_fd, 1) < 0) fail(errno);
  cloexec_from_3();
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program, argv, environ);
  fail(errno);
  _exit(127);
}

bool reap(pid_t pid) {
  for (;;) {
    pid_t r = waitpid(pid, nullptr, 0);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// Waits until pid has exited (it stays unreaped) or the deadline passes.
// False when it is already reaped by someone else.
bool wait_exit(pid_t pid, long deadline_ms) {
  int pfd = sys::pidfd_open(pid);
  for (;;) {
    siginfo_t info = {};
    int r = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;  // ECHILD
    if (info.si_pid == pid) break;
    long left = deadline_ms - monotonic_ms();
    if (left <= 0) break;
    if (pfd >= 0) {
      struct pollfd p = {pfd, POLLIN, 0};
      poll(&p, 1, int(left > (1 << 30) ? (1 << 30) : left));
    } else {
      sleep_ms(left < 5 ? int(left) : 5);
    }
  }
  if (pfd >= 0) close(pfd);
  siginfo_t info = {};
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// A close-on-exec pipe with both ends above the standard descriptors; 0 or
// an errno value.
int open_pipe(int fds[2]) {
  if (sys::pipe2(fds, O_CLOEXEC) != 0) return errno;
  fds[0] = above_stdio(fds[0]);
  fds[1] = above_stdio(fds[1]);
  if (fds[0] >= 0 && fds[1] >= 0) return 0;
  int e = errno;
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
  return e;
}

// No handler of the host may run in a child before it has set up its own.
void block_all(sigset_t *old) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, old);
}

// Async-signal-safe.
void close_span(unsigned first, unsigned last) {
  if (first > last || syscall(SYS_close_range, first, last, 0U) == 0) return;
  struct rlimit rl;
  unsigned top = getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 65536 ? unsigned(rl.rlim_cur) : 65536;
  for (unsigned fd = first; fd <= last && fd < top; ++fd) close(int(fd));
}

void close_all_but(int keep) {
  if (keep > 0) close_span(0, unsigned(keep) - 1);
  close_span(unsigned(keep) + 1, ~0U);
}

// The watcher, between fork and its end: async-signal-safe calls only, and
// every signal blocked (SIGKILL, which ends it at a normal close, cannot be).
[[noreturn]] void watch_host(int lifeline, pid_t group) {
  // Out of the host's session and group, so that what is sent to those
  // (the terminal's signals, a kill of the host's group) passes it by.
  setsid();
  // Named for what it is, not for the host it was forked from.
  prctl(PR_SET_NAME, "qelmlink-watch", 0, 0, 0);
  // Holding nothing else of the host's: a copy of another link's lifeline
  // would keep that one from ever ending.
  close_all_but(lifeline);
  char byte;
  while (read(lifeline, &byte, 1) < 0 && errno == EINTR) {
  }
  kill(-group, SIGKILL);
  _exit(0);
}

// 0 or an errno value; on failure nothing of the watcher is left.
int start_watcher(Program *p) {
  int life[2];
  int e = open_pipe(life);
  if (e != 0) return e;
  sigset_t old;
  block_all(&old);
  pid_t w = sys::fork();
  if (w == 0) watch_host(life[0], p->pid);
  e = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(life[0]);
  if (w < 0) {
    close(life[1]);
    return e;
  }
  p->watcher = w;
  p->lifeline = life[1];
  return 0;
}

// At a normal close the program's group is already ended (or its leader was
// reaped by someone else): the watcher goes without acting, and is reaped.
void end_watcher(Program &p) {
  if (p.watcher > 0) {
    siginfo_t info = {};
    int r;
    while ((r = waitid(P_PID, id_t(p.watcher), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 && errno == EINTR) {
    }
    // Alive or unreaped, its pid is still its own.
    if (r == 0) {
      if (info.si_pid == 0) kill(p.watcher, SIGKILL);
      reap(p.watcher);
    }
    p.watcher = -1;
  }
  if (p.lifeline >= 0) close(p.lifeline);
  p.lifeline = -1;
}

}  // namespace

int above_stdio(int fd) {
  if (fd < 0 || fd >= 3) return fd;
  int moved = sys::dup_from(fd, 3);
  close(fd);
  return moved;
}

std::string resolve_program(const std::string &given, const char *path_list) {
  if (windows_path(given)) {
    size_t cut = given.find_last_of("\\/");
    std::string base = given.substr(cut + 1);
    if (base.size() >= 4 && strcasecmp(base.c_str() + base.size() - 4, ".exe") == 0) base.resize(base.size() - 4);
    return search_path(base, path_list);
  }
  if (given.find('/') != std::string::npos) return executable_file(given) ? given : std::string();
  return search_path(given, path_list);
}

int start_program(const std::string &program, const std::vector<std::string> &args, int stdio_fd, Program *out) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  // The child writes its errno here when it cannot become the program; the
  // exec closes it, so an empty read means the program runs.
  int report[2];
  int e = open_pipe(report);
  if (e != 0) return e;

  sigset_t old;
  block_all(&old);
  pid_t parent = getpid();
  pid_t child = sys::fork();
  if (child == 0) become_program(program.c_str(), argv.data(), stdio_fd, report[1], parent);
  int fork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return fork_errno;
  }
  int child_errno = 0;
  ssize_t n;
  while ((n = read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n > 0) {
    reap(child);
    return child_errno != 0 ? child_errno : ECHILD;
  }
  Program p;
  p.pid = child;
  if ((e = start_watcher(&p)) != 0) {
    // Its session is its group: it is set up before the exec that the
    // report has shown.
    kill(-child, SIGKILL);
    reap(child);
    return e;
  }
  *out = p;
  return 0;
}

bool program_exited(pid_t pid) {
  for (;;) {
    siginfo_t info = {};
    int r = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0) return info.si_pid == pid;
    if (errno != EINTR) return true;  // ECHILD: reaped by someone else
  }
}

void end_program(Program &p, long deadline_ms) {
  // Unreaped, the group's id cannot be taken by another process, so the
  // whole group (a wrapper's children too) can be killed by it; the leader
  // itself may already have left.
  if (p.pid > 0 && wait_exit(p.pid, deadline_ms)) {
    kill(-p.pid, SIGKILL);
    end_watcher(p);
    reap(p.pid);
  } else {
    end_watcher(p);
  }
  p.pid = -1;
}

}  // namespace qlk
