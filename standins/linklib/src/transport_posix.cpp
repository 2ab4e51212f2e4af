// The transport on POSIX: a socketpair to a program started on it, or the
// launched program's own standard input and output.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // POLLRDHUP
#endif
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "posix_calls.h"
#include "process_posix.h"
#include "transport.h"

namespace qlk {

long monotonic_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

long process_id() { return long(getpid()); }

void sleep_ms(int ms) {
  struct timespec ts = {ms / 1000, long(ms % 1000) * 1000000};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Large strings are filled straight from the stream into fresh memory, where
// page faults cost more than the copy itself; huge pages make them rare.
char *alloc_text(uint32_t len) {
  char *p = static_cast<char *>(sys::malloc(size_t(len) + 1));
  if (p && len >= (2u << 20)) {
    uintptr_t page = 4096;
    uintptr_t b = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    uintptr_t e = (reinterpret_cast<uintptr_t>(p) + len) & ~(page - 1);
    if (e > b) madvise(reinterpret_cast<void *>(b), e - b, MADV_HUGEPAGE);
  }
  return p;
}

namespace {

constexpr int kMaxPollMs = 1 << 30;

bool is_socket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A write to a pipe whose reader is gone raises SIGPIPE in the writing
// thread; it is held back here and taken away again if this write raised it.
ssize_t write_without_sigpipe(int fd, const void *data, size_t size) {
  sigset_t pipe_only, old, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  ssize_t w = sys::write(fd, data, size);
  int e = errno;
  if (w < 0 && e == EPIPE && !was_pending) {
    struct timespec zero = {0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return w;
}

class PosixTransport : public Transport {
 public:
  // Takes rfd and wfd (which may be the same descriptor).
  PosixTransport(int rfd, int wfd, int wake_fd)
      : rfd_(rfd), wfd_(wfd), wake_fd_(wake_fd), socket_(is_socket(wfd)) {}

  ~PosixTransport() override {
    if (program_.pid > 0) {
      hang_up();
      end_program(0);
    }
    if (rfd_ >= 0) close(rfd_);
    if (wfd_ >= 0 && wfd_ != rfd_) close(wfd_);
    close(wake_fd_);
  }

  // A wake-up descriptor first, so that a transport never exists without one.
  static std::unique_ptr<PosixTransport> make(int rfd, int wfd) {
    int wake_fd = sys::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) {
      close(rfd);
      if (wfd != rfd) close(wfd);
      return nullptr;
    }
    return std::unique_ptr<PosixTransport>(new PosixTransport(rfd, wfd, wake_fd));
  }

  Io read(void *buf, size_t size, size_t *got, const Wait &wait) override {
    for (;;) {
      if (woken_.load(std::memory_order_relaxed)) return Io::kWoken;
      int slice = slice_ms(wait);
      ssize_t n = socket_ && !poll_mode_ ? receive(buf, size, slice) : read_when_ready(buf, size, slice);
      if (n > 0) {
        *got = size_t(n);
        return Io::kOk;
      }
      if (n == 0) return woken_.load() ? Io::kWoken : Io::kEnd;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return failed("reading from the peer failed");
      // The slice has passed with nothing to read.
      if (woken_.load()) return Io::kWoken;
      if (wait.deadline_ms >= 0 && monotonic_ms() >= wait.deadline_ms) return Io::kTimeout;
      if (wait.yield && wait.yield(wait.context)) return Io::kYielded;
    }
  }

  Io write(const void *data, size_t size) override {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
      if (woken_.load(std::memory_order_relaxed)) return Io::kWoken;
      ssize_t w = socket_ ? sys::send(wfd_, p, size, MSG_NOSIGNAL) : write_without_sigpipe(wfd_, p, size);
      if (w > 0) {
        p += w;
        size -= size_t(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        Io waited = wait_for(POLLOUT, wfd_, -1);
        if (waited != Io::kOk) return waited;
        continue;
      }
      if (w < 0 && (errno == EPIPE || errno == ECONNRESET)) return Io::kEnd;
      return failed("writing to the peer failed");
    }
    return Io::kOk;
  }

  bool peer_closed() override {
    struct pollfd pf = {rfd_, POLLIN | POLLRDHUP, 0};
    return poll(&pf, 1, 0) > 0 && (pf.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
  }

  void wake() override {
    woken_.store(true);
    // Never drained: every later poll sees it at once. A socket is also shut,
    // which ends a receive blocked in it.
    uint64_t one = 1;
    ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
    (void)ignored;
    if (socket_) shutdown(rfd_, SHUT_RDWR);
  }

  void hang_up() override {
    if (hung_up_) return;
    hung_up_ = true;
    if (socket_) {
      shutdown(wfd_, SHUT_RDWR);
      return;
    }
    // Pipes cannot be shut down; /dev/null in their place keeps the numbers
    // valid for a thread still using them.
    int null_fd = sys::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return;
    dup3(null_fd, wfd_, O_CLOEXEC);
    if (rfd_ != wfd_) dup3(null_fd, rfd_, O_CLOEXEC);
    close(null_fd);
  }

  bool program_exited() override { return qlk::program_exited(program_); }

  void end_program(long deadline_ms) override {
    if (program_.pid <= 0) return;
    qlk::end_program(program_, deadline_ms);
  }

  long program_id() const override { return program_.pid > 0 ? long(program_.pid) : 0; }

  void forsake() override { qlk::forsake_program(program_); }
  int descriptor() const override { return rfd_; }

  void set_program(const Program &p) { program_ = p; }

 private:
  // How long one blocking step of this wait may take before its deadline
  // and its yield hook are looked at: -1 without bound, 0 not at all.
  static int slice_ms(const Wait &wait) {
    int slice = -1;
    if (wait.deadline_ms >= 0) {
      long left = wait.deadline_ms - monotonic_ms();
      slice = int(left < 0 ? 0 : left > kMaxPollMs ? kMaxPollMs : left);
    }
    if (wait.yield && (slice < 0 || slice > kYieldEveryMs)) slice = kYieldEveryMs;
    return slice;
  }

  // A receive bounded by the socket's own timeout, so that a read whose
  // bytes come within the slice costs one call, yield hook or not.
  ssize_t receive(void *buf, size_t size, int slice) {
    if (slice == 0) return sys::recv(rfd_, buf, size, MSG_DONTWAIT);
    if (slice != receive_timeout_) {
      struct timeval tv = {slice < 0 ? 0 : slice / 1000, slice < 0 ? 0 : (slice % 1000) * 1000};
      if (sys::setsockopt(rfd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        poll_mode_ = true;
        return read_when_ready(buf, size, slice);
      }
      receive_timeout_ = slice;
    }
    ssize_t n = sys::recv(rfd_, buf, size, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor in non-blocking mode ignores the timeout; it waits in poll from now on.
      int flags = fcntl(rfd_, F_GETFL);
      if (flags >= 0 && (flags & O_NONBLOCK)) {
        poll_mode_ = true;
        return read_when_ready(buf, size, slice);
      }
      errno = EAGAIN;
    }
    return n;
  }

  // Waits up to slice ms in poll, then reads; EAGAIN when nothing came.
  ssize_t read_when_ready(void *buf, size_t size, int slice) {
    Io waited = wait_for(POLLIN, rfd_, slice);
    if (waited == Io::kFailed) return -1;
    if (waited != Io::kOk) {
      errno = EAGAIN;
      return -1;
    }
    return sys::read(rfd_, buf, size);
  }

  // kOk when fd is ready for events within slice ms, kTimeout when not,
  // kWoken after wake().
  Io wait_for(short events, int fd, int slice) {
    for (;;) {
      struct pollfd fds[2] = {{fd, events, 0}, {wake_fd_, POLLIN, 0}};
      int r = sys::poll(fds, 2, slice);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return failed("waiting for the peer failed");
      if (fds[1].revents) return Io::kWoken;
      return r > 0 ? Io::kOk : Io::kTimeout;
    }
  }

  Io failed(const char *what) {
    why_ = std::string(what) + ": " + std::strerror(errno);
    return Io::kFailed;
  }

  int rfd_;
  int wfd_;
  int wake_fd_;
  bool socket_;
  bool hung_up_ = false;
  bool poll_mode_ = false;    // reads wait in poll rather than in the receive itself
  int receive_timeout_ = -1;  // the socket's receive timeout now, -1 none
  Program program_;
  std::atomic<bool> woken_{false};
};

OpenFailure spawn_failure(int rc) {
  return rc == ENOENT || rc == ENOEXEC || rc == EACCES || rc == ENOTDIR ? OpenFailure::kNotExecutable
                                                                         : OpenFailure::kLaunchFailed;
}

}  // namespace

std::unique_ptr<Transport> launch(const std::string &command_line, OpenFailure *failure) {
  std::vector<std::string> args = split_command_line(command_line);
  if (args.empty() || args[0].empty()) {
    *failure = OpenFailure::kNoProgram;
    return nullptr;
  }
  std::string program = resolve_program(args[0], getenv("PATH"));
  if (program.empty()) {
    *failure = OpenFailure::kNotExecutable;
    return nullptr;
  }
  args[0] = program;

  int sv[2];
  if (sys::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    *failure = OpenFailure::kLaunchFailed;
    return nullptr;
  }
  // With the host's stdin or stdout closed the child's end could be 0 or 1.
  sv[1] = above_stdio(sv[1]);
  if (sv[1] < 0) {
    close(sv[0]);
    *failure = OpenFailure::kLaunchFailed;
    return nullptr;
  }
  // Made before the program starts, so that nothing can fail after it.
  std::unique_ptr<PosixTransport> t = PosixTransport::make(sv[0], sv[0]);
  if (!t) {
    close(sv[1]);
    *failure = OpenFailure::kLaunchFailed;
    return nullptr;
  }
  Program p;
  int rc = start_program(program, args, sv[1], &p);
  close(sv[1]);
  if (rc != 0) {
    *failure = spawn_failure(rc);
    return nullptr;
  }
  t->set_program(p);
  return t;
}

std::unique_ptr<Transport> open_parent_end(OpenFailure *failure) {
  // The link takes over descriptors 0 and 1; stray writes to standard output
  // then land on standard error instead of corrupting the stream.
  int rfd = sys::dup_from(0, 3);
  int wfd = rfd >= 0 ? sys::dup_from(1, 3) : -1;
  if (rfd < 0 || wfd < 0) {
    if (rfd >= 0) close(rfd);
    *failure = OpenFailure::kNoParent;
    return nullptr;
  }
  std::unique_ptr<PosixTransport> t = PosixTransport::make(rfd, wfd);
  if (!t) {
    *failure = OpenFailure::kNoParent;
    return nullptr;
  }
  dup2(2, 1);
  int null_fd = sys::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    close(null_fd);
  }
  return t;
}

std::unique_ptr<Transport> adopt_stream(intptr_t handle) {
  int fd = int(handle);
  if (fd < 0) return nullptr;
  return PosixTransport::make(fd, fd);
}

}  // namespace qlk
