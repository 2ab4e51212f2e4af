/*
 * Looks up a program file, starts it with one descriptor as both its standard input and output,
 * and later checks on it or ends it. The path found by the lookup is what the start hands to
 * posix_spawn, and the pid stored there is what the later calls work on. The exit check leaves the
 * child waitable, so a program found to have exited must still be ended to be reaped.
 */
#include "process_posix.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "transport.h"

extern char **environ;

namespace qlk {
namespace {

// The regular-file test matters because directories usually carry the execute bit too and would
// pass access alone.
bool executable_file(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The spawn's settings, each checked; destroyed with the object.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // These flags let the destructor undo just what init completed when it returned early.
  bool have_actions = false;
  bool have_attr = false;

  int init(int stdio_fd) {
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return rc;
    have_actions = true;
    if ((rc = posix_spawnattr_init(&attr)) != 0) return rc;
    have_attr = true;
    if ((rc = posix_spawn_file_actions_adddup2(&actions, stdio_fd, 0)) != 0) return rc;
    // File actions run in the child in the order added, so both copies exist before the close from
    // 3 upwards drops a higher stdio_fd.
    if ((rc = posix_spawn_file_actions_adddup2(&actions, stdio_fd, 1)) != 0) return rc;
    // Descriptors the host opened without close-on-exec must not reach the kernel.
    if ((rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3)) != 0) return rc;
    // A host may block signals on its thread or ignore them; a kernel must not
    // inherit that, or it could not be interrupted or terminated.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if ((rc = posix_spawnattr_setsigmask(&attr, &none)) != 0) return rc;
    if ((rc = posix_spawnattr_setsigdefault(&attr, &all)) != 0) return rc;
    // Without these flags posix_spawn ignores the mask and the default set stored above.
    return posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attr) posix_spawnattr_destroy(&attr);
  }
};

bool reap_if_exited(pid_t pid) {
  for (;;) {
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    // A result of 0 means the child is still running and gives false.
    return r < 0;  // ECHILD: someone else reaped it
  }
}

}  // namespace

std::string resolve_program(const std::string &given, const char *path_list) {
  if (executable_file(given)) return given;
  size_t cut = given.find_last_of("\\/");
  std::string base = cut == std::string::npos ? given : given.substr(cut + 1);
  // For example, C:\Bin\Tool.EXE is cut to Tool.EXE and then to Tool; with the list /a::/b the
  // candidates are /a/Tool, ./Tool and /b/Tool.
  if (base.size() >= 4 && strcasecmp(base.c_str() + base.size() - 4, ".exe") == 0) base.resize(base.size() - 4);
  if (base.empty() || base == "." || base == "..") return std::string();
  std::string list = path_list ? path_list : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + base;
    if (executable_file(candidate)) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::string();
}

int start_program(const std::string &program, const std::vector<std::string> &args, int stdio_fd, pid_t *pid) {
  // The pointers borrow the buffers of args, which stay alive until posix_spawn returns.
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  SpawnSetup setup;
  int rc = setup.init(stdio_fd);
  if (rc != 0) return rc;
  return posix_spawn(pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
}

bool program_exited(pid_t pid) {
  for (;;) {
    siginfo_t info = {};
    int r = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    // With WNOHANG a running child also gives 0, but si_pid then stays 0.
    if (r == 0) return info.si_pid == pid;
    if (errno != EINTR) return true;  // ECHILD: reaped by someone else
  }
}

// The deadline is a point on the monotonic_ms clock, not a duration; one already past means a
// running child is killed at once.
void end_program(pid_t pid, long deadline_ms) {
  if (reap_if_exited(pid)) return;
  int pfd = -1;
#ifdef SYS_pidfd_open
  pfd = int(syscall(SYS_pidfd_open, pid, 0));
#endif
  bool gone = false;
  if (pfd >= 0) {
    for (;;) {
      long left = deadline_ms - monotonic_ms();
      if (left <= 0) break;
      struct pollfd p = {pfd, POLLIN, 0};
      // The cap keeps the wait within int; a longer one goes round the loop again.
      int r = poll(&p, 1, int(left > (1 << 30) ? (1 << 30) : left));
      if (r > 0 || (r < 0 && errno != EINTR)) break;
    }
    gone = reap_if_exited(pid);
  } else {
    // No pidfd: look again at short intervals until the deadline.
    while (!(gone = reap_if_exited(pid)) && monotonic_ms() < deadline_ms) {
      struct timespec ts = {0, 5 * 1000 * 1000};
      nanosleep(&ts, nullptr);
    }
  }
  if (!gone) {
    // Unreaped, so the pid is still this child's and cannot have been reused.
#ifdef SYS_pidfd_send_signal
    if (pfd < 0 || syscall(SYS_pidfd_send_signal, pfd, SIGKILL, nullptr, 0) != 0) kill(pid, SIGKILL);
#else
    kill(pid, SIGKILL);
#endif
    // Blocks until the killed child is collected, so no zombie remains.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (pfd >= 0) close(pfd);
}

}  // namespace qlk
