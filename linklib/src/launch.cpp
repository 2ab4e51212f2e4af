/*
 * Turns a command line into a running child process and later ends that process. The line is split
 * into words, the program word is resolved to an executable path, and the child is started with
 * one socket as both its stdin and stdout. The parent keeps the other end of the socket and the
 * pid in Child. Ending the child relies on its pid not having been reaped, since an unreaped pid
 * cannot pass to another process.
 */
#include "launch.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

extern char **environ;

namespace qlk {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

bool executable_file(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Monotonic, so setting the system clock neither shortens nor stretches a deadline.
long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

// The first word follows simpler rules than the rest: backslashes in it are literal and a leading
// quote runs to the next quote, or to the end of the line if there is none. A blank line gives an
// empty vector.
std::vector<std::string> split_command_line(const std::string &line) {
  std::vector<std::string> out;
  size_t i = 0, n = line.size();
  while (i < n && blank(line[i])) ++i;
  if (i == n) return out;

  std::string prog;
  if (line[i] == '"') {
    size_t end = line.find('"', i + 1);
    if (end == std::string::npos) end = n;
    prog = line.substr(i + 1, end - i - 1);
    i = end < n ? end + 1 : n;
  } else {
    while (i < n && !blank(line[i])) prog += line[i++];
  }
  out.push_back(prog);

  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == '\\') {
        // Backslashes count as escapes only before a quote: three and a quote give one backslash
        // and a literal quote, two and a quote give one backslash and leave the quote to open or
        // close quoting. Elsewhere the whole run is kept.
        size_t k = 0;
        while (i < n && line[i] == '\\') ++k, ++i;
        if (i < n && line[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
      } else if (line[i] == '"') {
        // A doubled quote inside quoting is one literal quote, and quoting goes on: "a""b" becomes
        // a"b.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    out.push_back(arg);
  }
  return out;
}

// A path that is not executable here falls back to its last component without .exe, so
// C:\x\tool.exe is searched for as tool in path_list. Gives an empty string when nothing matches.
std::string resolve_program(const std::string &given, const char *path_list) {
  if (executable_file(given)) return given;
  size_t cut = given.find_last_of("\\/");
  std::string base = cut == std::string::npos ? given : given.substr(cut + 1);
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

// Returns 0 or an errno value, and fills child only on success; args becomes the entire argv, its
// first entry included.
int spawn_child(const std::string &program, const std::vector<std::string> &args, Child *child) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return errno;
  // With the host's stdin or stdout closed the child's end could land on 0 or
  // 1, where dup2 onto itself would leave close-on-exec set.
  if (sv[1] < 3) {
    int moved = fcntl(sv[1], F_DUPFD_CLOEXEC, 3);
    int e = errno;
    close(sv[1]);
    if (moved < 0) {
      close(sv[0]);
      return e;
    }
    sv[1] = moved;
  }

  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  // dup2 leaves close-on-exec clear on the copies, so 0 and 1 survive the exec.
  posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
  posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
  // Descriptors the host opened without close-on-exec must not reach the kernel.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);

  // A host may block signals on its thread or ignore them; a kernel must not
  // inherit that, or it could not be interrupted or terminated.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // While the parent held this copy, reads on sv[0] would not see end of file after the child
  // ended.
  close(sv[1]);
  if (rc != 0) {
    close(sv[0]);
    return rc;
  }
  child->pid = pid;
  child->fd = sv[0];
  return 0;
}

// A true result means the pid is reaped and must not be signalled again.
bool child_exited(pid_t pid) {
  for (;;) {
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    return r < 0;  // ECHILD: someone else reaped it
  }
}

void end_child(pid_t pid, int grace_ms) {
  if (child_exited(pid)) return;
  long deadline = now_ms() + grace_ms;
  int pfd = -1;
#ifdef SYS_pidfd_open
  // A pidfd turns readable when the process exits, so poll wakes at once.
  pfd = int(syscall(SYS_pidfd_open, pid, 0));
#endif
  bool gone = false;
  if (pfd >= 0) {
    for (;;) {
      long left = deadline - now_ms();
      if (left <= 0) break;
      struct pollfd p = {pfd, POLLIN, 0};
      int r = poll(&p, 1, int(left));
      if (r > 0 || (r < 0 && errno != EINTR)) break;
    }
    gone = child_exited(pid);
  } else {
    // No pidfd: look again at short intervals until the deadline.
    while (!(gone = child_exited(pid)) && now_ms() < deadline) {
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
    // SIGKILL cannot be caught, so this wait needs no deadline; it also reaps the child.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (pfd >= 0) close(pfd);
}

}  // namespace qlk
