// The transport on Windows: a duplex named pipe to a program started on it
// (our end overlapped, so that waits have deadlines and can be woken), or
// the launched program's own standard handles. The program itself is
// process_win's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "process_win.h"
#include "transport.h"
#include "win_calls.h"

namespace qlk {

// From the first call, so that the value fits a 32-bit long for 24 days
// whatever the machine's uptime.
long monotonic_ms() {
  static const ULONGLONG origin = GetTickCount64();
  return long(GetTickCount64() - origin);
}

void sleep_ms(int ms) { Sleep(ms > 0 ? DWORD(ms) : 0); }

long process_id() { return long(GetCurrentProcessId()); }

char *alloc_text(uint32_t len) { return static_cast<char *>(win::malloc(size_t(len) + 1)); }

namespace {

std::string system_text(DWORD code) {
  char *text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
  std::string msg = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ' || msg.back() == '.'))
    msg.pop_back();
  return msg;
}

bool is_end(DWORD e) { return e == ERROR_BROKEN_PIPE || e == ERROR_NO_DATA || e == ERROR_PIPE_NOT_CONNECTED; }

// Until the next look at the deadline or the yield hook; INFINITE when
// neither bounds the wait.
DWORD slice_ms(const Wait &wait, long next_yield) {
  long now = monotonic_ms();
  long slice = -1;
  if (wait.deadline_ms >= 0) slice = wait.deadline_ms > now ? wait.deadline_ms - now : 0;
  if (wait.yield) {
    long to_yield = next_yield > now ? next_yield - now : 0;
    if (slice < 0 || to_yield < slice) slice = to_yield;
  }
  return slice < 0 ? INFINITE : DWORD(slice);
}

// After a slice with nothing to read: false, and why, when the wait ends.
bool wait_goes_on(const Wait &wait, long *next_yield, Io *why) {
  long now = monotonic_ms();
  if (wait.deadline_ms >= 0 && now >= wait.deadline_ms) {
    *why = Io::kTimeout;
    return false;
  }
  if (wait.yield && now >= *next_yield) {
    if (wait.yield(wait.context)) {
      *why = Io::kYielded;
      return false;
    }
    *next_yield = now + kYieldEveryMs;
  }
  return true;
}

// Counts the threads inside a read or a write, so that a hang-up knows
// whether it may close the handles now.
class Busy {
 public:
  explicit Busy(std::atomic<int> &n) : n_(n) { n_++; }
  ~Busy() { n_--; }
  Busy(const Busy &) = delete;
  Busy &operator=(const Busy &) = delete;

 private:
  std::atomic<int> &n_;
};

class WinTransport : public Transport {
 public:
  // Takes both handles (which may be the same). Overlapped handles are
  // waited on with events; the others, the launched program's standard
  // handles, are polled.
  WinTransport(HANDLE in, HANDLE out, bool overlapped) : in_(in), out_(out), overlapped_(overlapped) {}

  ~WinTransport() override {
    if (program_.process) {
      hang_up();
      end_program(0);
    }
    close_handles();
    if (wake_event_) CloseHandle(wake_event_);
    if (io_event_) CloseHandle(io_event_);
    if (write_event_) CloseHandle(write_event_);
  }

  bool make_events() {
    wake_event_ = win::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    io_event_ = win::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    write_event_ = win::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return wake_event_ && io_event_ && write_event_;
  }

  void set_program(const Program &program) { program_ = program; }

  Io read(void *buf, size_t size, size_t *got, const Wait &wait) override {
    Busy busy(busy_);
    if (woken_) return Io::kWoken;
    if (hung_up_) return Io::kEnd;
    DWORD want = size > (1u << 30) ? (1u << 30) : DWORD(size);
    long next_yield = monotonic_ms() + kYieldEveryMs;
    bool no_wait = wait.deadline_ms >= 0 && wait.deadline_ms <= monotonic_ms();
    if (no_wait || !overlapped_) {
      for (int idle = 0;; idle++) {
        DWORD avail = 0;
        if (!win::PeekNamedPipe(in_, &avail)) return fail_or_end("reading from the peer failed");
        if (avail > 0) return read_now(buf, avail < want ? avail : want, got);
        Io why = Io::kTimeout;
        if (no_wait || !wait_goes_on(wait, &next_yield, &why)) return why;
        if (woken_) return Io::kWoken;
        // Standard handles cannot be waited on: a short sleep, longer once
        // the peer has been quiet for a while.
        DWORD pause = idle < 100 ? 1 : 10;
        DWORD slice = slice_ms(wait, next_yield);
        Sleep(slice < pause ? slice : pause);
      }
    }
    OVERLAPPED ov = {};
    ov.hEvent = io_event_;
    ResetEvent(io_event_);
    DWORD n = 0;
    if (!win::ReadFile(in_, buf, want, nullptr, &ov)) {
      DWORD e = GetLastError();
      if (e != ERROR_IO_PENDING) return fail_or_end("reading from the peer failed", e);
      Io stop = Io::kOk;
      HANDLE events[2] = {io_event_, wake_event_};
      for (;;) {
        DWORD r = win::WaitForMultipleObjects(2, events, FALSE, slice_ms(wait, next_yield));
        if (r == WAIT_OBJECT_0) break;
        if (r == WAIT_OBJECT_0 + 1) {
          stop = Io::kWoken;
          break;
        }
        if (r != WAIT_TIMEOUT) {
          stop = Io::kFailed;
          why_ = "waiting for the peer failed: " + system_text(GetLastError());
          break;
        }
        if (!wait_goes_on(wait, &next_yield, &stop)) break;
      }
      if (stop != Io::kOk) CancelIoEx(in_, &ov);
      // A read that completed while it was being cancelled keeps its bytes.
      if (!win::GetOverlappedResult(in_, &ov, &n)) {
        e = GetLastError();
        if (e == ERROR_OPERATION_ABORTED) return stop;
        return fail_or_end("reading from the peer failed", e);
      }
    } else if (!win::GetOverlappedResult(in_, &ov, &n)) {
      return fail_or_end("reading from the peer failed");
    }
    if (n == 0) return Io::kEnd;
    *got = n;
    return Io::kOk;
  }

  Io write(const void *data, size_t size) override {
    Busy busy(busy_);
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
      if (woken_) return Io::kWoken;
      if (hung_up_) return Io::kEnd;
      DWORD chunk = size > (1u << 30) ? (1u << 30) : DWORD(size);
      DWORD n = 0;
      if (!overlapped_) {
        if (!win::WriteFile(out_, p, chunk, &n, nullptr)) return fail_or_end("writing to the peer failed");
      } else {
        OVERLAPPED ov = {};
        ov.hEvent = write_event_;
        ResetEvent(write_event_);
        if (!win::WriteFile(out_, p, chunk, nullptr, &ov)) {
          DWORD e = GetLastError();
          if (e != ERROR_IO_PENDING) return fail_or_end("writing to the peer failed", e);
          HANDLE events[2] = {write_event_, wake_event_};
          DWORD r = win::WaitForMultipleObjects(2, events, FALSE, INFINITE);
          if (r != WAIT_OBJECT_0) {
            e = GetLastError();
            CancelIoEx(out_, &ov);
            GetOverlappedResult(out_, &ov, &n, TRUE);
            if (r == WAIT_OBJECT_0 + 1) return Io::kWoken;
            why_ = "waiting for the peer failed: " + system_text(e);
            return Io::kFailed;
          }
        }
        if (!win::GetOverlappedResult(out_, &ov, &n)) return fail_or_end("writing to the peer failed");
      }
      p += n;
      size -= n;
    }
    return Io::kOk;
  }

  bool peer_closed() override {
    if (hung_up_) return true;
    DWORD avail = 0;
    return !win::PeekNamedPipe(in_, &avail) && is_end(GetLastError());
  }

  void wake() override {
    woken_.store(true);
    SetEvent(wake_event_);
  }

  void hang_up() override {
    if (hung_up_.exchange(true)) return;
    // Closing lets the peer read what is still in the pipe before the end.
    // A thread inside a read or write needs the handle valid: our own pipe
    // end is then disconnected instead (the peer's unread bytes are lost),
    // and the standard handles close with the transport.
    if (busy_ == 0) {
      close_handles();
    } else if (overlapped_) {
      DisconnectNamedPipe(in_);
    }
  }

  bool program_exited() override { return qlk::program_exited(program_); }

  void end_program(long deadline_ms) override { qlk::end_program(&program_, deadline_ms); }

  long program_id() const override { return program_.process ? long(program_.pid) : 0; }

  // Windows has no fork: no process holds a copy of another's link. Should
  // one ever, its job and process handles are left open, as closing the
  // job's last handle would end the program.
  void forsake() override { program_ = Program(); }
  int descriptor() const override { return -1; }

 private:
  Io read_now(void *buf, DWORD size, size_t *got) {
    DWORD n = 0;
    if (overlapped_) {
      OVERLAPPED ov = {};
      ov.hEvent = io_event_;
      ResetEvent(io_event_);
      if (!win::ReadFile(in_, buf, size, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING)
        return fail_or_end("reading from the peer failed");
      if (!win::GetOverlappedResult(in_, &ov, &n)) return fail_or_end("reading from the peer failed");
    } else if (!win::ReadFile(in_, buf, size, &n, nullptr)) {
      return fail_or_end("reading from the peer failed");
    }
    if (n == 0) return Io::kEnd;
    *got = n;
    return Io::kOk;
  }

  Io fail_or_end(const char *what, DWORD e = GetLastError()) {
    if (is_end(e) || hung_up_) return Io::kEnd;
    why_ = std::string(what) + ": " + system_text(e);
    return Io::kFailed;
  }

  void close_handles() {
    if (in_ && in_ != INVALID_HANDLE_VALUE) CloseHandle(in_);
    if (out_ && out_ != in_ && out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
    in_ = out_ = INVALID_HANDLE_VALUE;
  }

  HANDLE in_;
  HANDLE out_;
  bool overlapped_;
  HANDLE wake_event_ = nullptr;
  HANDLE io_event_ = nullptr;  // reads
  HANDLE write_event_ = nullptr;
  Program program_;
  std::atomic<bool> woken_{false};
  std::atomic<bool> hung_up_{false};
  std::atomic<int> busy_{0};
};

// Owns in and out at once: a failure closes them.
std::unique_ptr<WinTransport> make_transport(HANDLE in, HANDLE out, bool overlapped) {
  std::unique_ptr<WinTransport> t(new WinTransport(in, out, overlapped));
  if (!t->make_events()) return nullptr;
  return t;
}

// A duplex pipe: our end overlapped and not inheritable; the program's end,
// twice (its standard input and output), inheritable.
bool make_pipe(Handle *ours, Handle *theirs_in, Handle *theirs_out) {
  static std::atomic<unsigned> serial{0};
  char name[96];
  std::snprintf(name, sizeof name, "\\\\.\\pipe\\qelmlink-%lu-%u-%llu", GetCurrentProcessId(), serial++,
                static_cast<unsigned long long>(GetTickCount64()));
  // The first instance, and only one: a pipe of that name made by anyone
  // else fails the launch instead of carrying the link.
  const DWORD mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;
  const DWORD type = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT;
  ours->h = win::CreateNamedPipeA(name, mode, type | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 16, 1 << 16, 0, nullptr);
  if (ours->h == INVALID_HANDLE_VALUE)
    ours->h = win::CreateNamedPipeA(name, mode, type, 1, 1 << 16, 1 << 16, 0, nullptr);
  if (ours->h == INVALID_HANDLE_VALUE) {
    ours->h = nullptr;
    return false;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE end = win::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (end == INVALID_HANDLE_VALUE) return false;
  theirs_in->h = end;
  // Connected already by the open; anything else means someone came first.
  OVERLAPPED ov = {};
  Handle event(win::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  ov.hEvent = event.h;
  if (!event.h || win::ConnectNamedPipe(ours->h, &ov) || GetLastError() != ERROR_PIPE_CONNECTED) return false;
  HANDLE self = GetCurrentProcess();
  HANDLE dup = nullptr;
  if (!win::DuplicateHandle(self, theirs_in->h, self, &dup, 0, TRUE, DUPLICATE_SAME_ACCESS)) return false;
  theirs_out->h = dup;
  return true;
}

}  // namespace

std::unique_ptr<Transport> launch(const std::string &command_line, OpenFailure *failure) {
  std::vector<std::string> args = split_command_line(command_line);
  if (args.empty() || args[0].empty()) {
    *failure = OpenFailure::kNoProgram;
    return nullptr;
  }
  std::string program = resolve_program(args[0]);
  if (program.empty()) {
    *failure = OpenFailure::kNotExecutable;
    return nullptr;
  }
  *failure = OpenFailure::kLaunchFailed;
  Handle ours, theirs_in, theirs_out;
  if (!make_pipe(&ours, &theirs_in, &theirs_out)) return nullptr;
  // Made before the program starts, so that nothing can fail after it. It
  // owns our end from here on, failed or not.
  HANDLE our_end = ours.release();
  std::unique_ptr<WinTransport> t = make_transport(our_end, our_end, true);
  if (!t) return nullptr;
  Program started;
  *failure = start_program(program, command_line, theirs_in.h, theirs_out.h, &started);
  if (*failure != OpenFailure::kNone) return nullptr;
  t->set_program(started);
  return t;
}

std::unique_ptr<Transport> open_parent_end(OpenFailure *failure) {
  HANDLE self = GetCurrentProcess();
  HANDLE std_in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE std_out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE in = nullptr, out = nullptr;
  *failure = OpenFailure::kNoParent;
  if (!std_in || std_in == INVALID_HANDLE_VALUE || !std_out || std_out == INVALID_HANDLE_VALUE ||
      GetFileType(std_in) != FILE_TYPE_PIPE || GetFileType(std_out) != FILE_TYPE_PIPE)
    return nullptr;
  if (!win::DuplicateHandle(self, std_in, self, &in, 0, FALSE, DUPLICATE_SAME_ACCESS)) return nullptr;
  if (!win::DuplicateHandle(self, std_out, self, &out, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    CloseHandle(in);
    return nullptr;
  }
  std::unique_ptr<WinTransport> t = make_transport(in, out, false);
  if (!t) return nullptr;
  // Stray writes to standard output go to standard error (or nowhere), and
  // standard input reads as empty, so nothing can corrupt the stream. The
  // runtime's descriptors 0 and 1 let go of their handles here; when both
  // were one handle, the second release may close the first's replacement,
  // which only loses stray output.
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  bool have_err = err && err != INVALID_HANDLE_VALUE && _get_osfhandle(2) != -1;
  int nul = _open("NUL", _O_RDWR | _O_BINARY);
  SetStdHandle(STD_OUTPUT_HANDLE, have_err ? err : nullptr);
  if (nul >= 0) {
    SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(nul)));
    _dup2(have_err ? 2 : nul, 1);
    _dup2(nul, 0);
  }
  *failure = OpenFailure::kNone;
  return t;
}

std::unique_ptr<Transport> adopt_stream(intptr_t handle) {
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  if (!h || h == INVALID_HANDLE_VALUE) return nullptr;
  return make_transport(h, h, false);
}

}  // namespace qlk
