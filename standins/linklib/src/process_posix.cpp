#include "process_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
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

// Absolute folders only: an empty or relative entry means the current
// folder (or one below it), where any file of that name may be lying.
std::string search_path(const std::string &name, const char *path_list) {
  if (name.empty() || name == "." || name == "..") return std::string();
  std::string list = path_list ? path_list : kDefaultPath;
  size_t start = 0;
  for (;;) {
    size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && dir[0] == '/' && executable_file(dir + "/" + name)) return dir + "/" + name;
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
  // Ended with its watcher, should that ever go first.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  if (getppid() != parent) _exit(127);  // the watcher died before the request took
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
    pid_t r = waitpid(pid, nullptr, __WALL);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// True while our child pid has not exited.
bool running(pid_t pid) {
  for (;;) {
    siginfo_t info = {};
    int r = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL);
    if (r == 0) return info.si_pid == 0;
    if (errno != EINTR) return false;
  }
}

bool has_exited(const Program &p) {
  if (p.exit_fd >= 0) {
    struct pollfd q = {p.exit_fd, POLLIN, 0};
    return poll(&q, 1, 0) > 0;
  }
  char path[40];
  snprintf(path, sizeof path, "/proc/%d/stat", int(p.pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char buf[512];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return true;
  buf[n] = '\0';
  const char *paren = strrchr(buf, ')');
  return !paren || paren[1] == '\0' || paren[2] == 'Z' || paren[2] == 'X';
}

// Until the program has exited (its watcher keeps it unreaped) or the
// deadline passes.
void wait_exit(const Program &p, long deadline_ms) {
  for (;;) {
    if (has_exited(p)) return;
    long left = deadline_ms - monotonic_ms();
    if (left <= 0) return;
    if (p.exit_fd >= 0) {
      struct pollfd q = {p.exit_fd, POLLIN, 0};
      poll(&q, 1, int(left > (1 << 30) ? (1 << 30) : left));
    } else {
      sleep_ms(left < 5 ? int(left) : 5);
    }
  }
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

// The watcher, from its fork on: async-signal-safe calls only, every signal
// blocked. It starts the program as its own child, so that the program's end
// signals the watcher, never the host (whose handling of SIGCHLD is its own
// business, Octave's counts as a signal to answer), and keeps it unreaped
// until the lifeline closes, so that the group's id stays the program's. The
// lifeline closes when the host closes the link, after it has ended the
// group itself, or when the host dies, however it dies: either way the
// group is killed, the program reaped, and the watcher leaves.
[[noreturn]] void run_watcher(const char *program, char *const *argv, int stdio_fd, int report_fd, int ids_fd,
                              int lifeline) {
  // Out of the host's session and group, so that what is sent to those
  // (the terminal's signals, a kill of the host's group) passes it by.
  setsid();
  // Named for what it is, not for the host it was forked from.
  prctl(PR_SET_NAME, "qelmlink-watch", 0, 0, 0);
  pid_t self = getpid();
  // Sharing the watcher's memory until its exec, the program costs no copy
  // of the host's page tables; the watcher waits meanwhile.
  pid_t child = vfork();
  if (child == 0) become_program(program, argv, stdio_fd, report_fd, self);
  long told = child > 0 ? long(child) : -long(errno);
  ssize_t ignored = write(ids_fd, &told, sizeof told);
  (void)ignored;
  if (child < 0) _exit(127);
  // Holding nothing else of the host's: a copy of another link's lifeline
  // would keep that one from ever closing.
  close_all_but(lifeline);
  char byte;
  while (read(lifeline, &byte, 1) < 0 && errno == EINTR) {
  }
  kill(-child, SIGKILL);
  kill(child, SIGKILL);  // should it have failed before its own session
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  _exit(0);
}

// The lifeline closed: the watcher kills and reaps what is left, and goes.
void release_watcher(pid_t watcher, int lifeline) {
  close(lifeline);
  reap(watcher);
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

  // The program writes its errno on report when it cannot become the
  // program; its exec closes it, so an empty read means it runs. The watcher
  // tells on ids the program's pid, or minus the errno of its failed start.
  int report[2], ids[2], life[2];
  int e = open_pipe(report);
  if (e != 0) return e;
  if ((e = open_pipe(ids)) != 0) {
    close(report[0]);
    close(report[1]);
    return e;
  }
  if ((e = open_pipe(life)) != 0) {
    for (int fd : {report[0], report[1], ids[0], ids[1]}) close(fd);
    return e;
  }

  sigset_t old;
  block_all(&old);
  pid_t watcher = sys::fork_quietly();
  if (watcher == 0) run_watcher(program.c_str(), argv.data(), stdio_fd, report[1], ids[1], life[0]);
  e = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  for (int fd : {report[1], ids[1], life[0]}) close(fd);
  if (watcher < 0) {
    for (int fd : {report[0], ids[0], life[1]}) close(fd);
    return e;
  }
  long told = 0;
  ssize_t n;
  while ((n = read(ids[0], &told, sizeof told)) < 0 && errno == EINTR) {
  }
  close(ids[0]);
  if (n != ssize_t(sizeof told) || told <= 0) {
    close(report[0]);
    release_watcher(watcher, life[1]);
    return n == ssize_t(sizeof told) && told < 0 ? int(-told) : ECHILD;
  }
  int child_errno = 0;
  while ((n = read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n > 0) {
    release_watcher(watcher, life[1]);
    return child_errno != 0 ? child_errno : ECHILD;
  }
  out->pid = pid_t(told);
  out->watcher = watcher;
  out->lifeline = life[1];
  out->exit_fd = sys::pidfd_open(out->pid);
  return 0;
}

bool program_exited(const Program &p) { return p.pid > 0 && has_exited(p); }

void end_program(Program &p, long deadline_ms) {
  if (p.watcher <= 0) return;
  // The program stays unreaped while its watcher lives, so its group's id
  // cannot be another's: the whole group (a wrapper's children too) can be
  // killed by it, the leader itself having left or not.
  if (running(p.watcher)) {
    wait_exit(p, deadline_ms);
    kill(-p.pid, SIGKILL);
  }
  release_watcher(p.watcher, p.lifeline);
  if (p.exit_fd >= 0) close(p.exit_fd);
  p = Program();
}

void forsake_program(Program &p) {
  if (p.lifeline >= 0) close(p.lifeline);
  if (p.exit_fd >= 0) close(p.exit_fd);
  p = Program();
}

}  // namespace qlk
