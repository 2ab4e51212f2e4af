// A program to launch over a link in tests. Its first argument picks what it
// does; with -mathlink (or "kernel") it acts as a small text-mode kernel:
//   prompt In[n]:= ; EnterTextPacket[s] is answered with Out[n]= , the text
//   (a sum of integers such as 2+2 is summed, anything else is echoed) and the
//   next prompt; s ending in ';' gives only the prompt; Print[x] gives
//   TextPacket[x] and the prompt; EvaluatePacket[...[s]] gives ReturnPacket
//   with the same answer. While[True] runs and Pause[n] sleeps n seconds
//   until the host's abort message, answered with $Aborted; with
//   QELM_TESTKERNEL_ABORT=ignore in its environment the abort is ignored and
//   While[True] runs for ever. MLTerminateMessage ends it at once, ignoring
//   or not. With QELM_TESTKERNEL_EVENTS=PATH (a FIFO a test reads, or a file)
//   it appends "started" there as such an evaluation begins, "abort" when an
//   abort comes and "ignored" when it ignores one, so that a test waits for
//   those moments instead of guessing them. Abort[]; ... answers $Aborted,
//   and Pause[n] may be followed by more input. It exits at the end of its
//   input.
// Faulty behaviours: exit, garbage, silent, midpacket, overlimit, badhead.
// Reports: fds (on Windows: inheritable handles), signals and ids (not on
// Windows), stderr; forks (not on Windows) leaves a child of its own behind.
// Benchmark peer: bench.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#endif
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mathlink_api.h"
#include "qelmlink_testing.h"
#include "wire.h"

namespace {

void write_raw(const std::vector<uint8_t> &b) {
  size_t off = 0;
  while (off < b.size()) {
    ssize_t w = write(1, b.data() + off, b.size() - off);
    if (w <= 0) _exit(1);
    off += size_t(w);
  }
}

// Until more than n bytes have come in, or the end of the input.
void wait_for_more_than(size_t n) {
  char buf[4096];
  size_t got = 0;
  while (got <= n) {
    ssize_t r = read(0, buf, sizeof buf);
    if (r <= 0) return;
    got += size_t(r);
  }
}

void wait_for_eof() {
  char buf[4096];
  while (read(0, buf, sizeof buf) > 0) {
  }
}

// A whole packet Head["text"] in raw bytes.
void raw_packet(std::vector<uint8_t> &b, const char *head, const std::string &text) {
  qlk::put_function(b, head, uint32_t(std::strlen(head)), 1);
  qlk::put_string_header(b, uint32_t(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  qlk::put_end(b);
}

MLINK open_parent() {
  MLENV env = MLInitialize(nullptr);
  char a0[] = "testkernel", a1[] = "-linkmode", a2[] = "ParentConnect";
  char *argv[] = {a0, a1, a2, nullptr};
  int err = 0;
  MLINK link = MLOpenArgcArgv(env, 3, argv, &err);
  if (!link || !MLActivate(link)) {
    std::fprintf(stderr, "testkernel: no link (%d)\n", err);
    std::exit(2);
  }
  return link;
}

void put_text(MLINK link, const char *head, const std::string &s) {
  MLPutFunction(link, head, 1);
  MLPutString(link, s.c_str());
  MLEndPacket(link);
}

std::string answer(const std::string &s) {
  // Sums like 2+2 or 1 + 20 + -3; anything else comes back as it went.
  long long sum = 0;
  size_t i = 0, n = s.size();
  bool any = false;
  for (;;) {
    while (i < n && s[i] == ' ') ++i;
    size_t start = i;
    if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
    size_t digits = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (i == digits || i - digits > 15) return s;
    sum += std::stoll(s.substr(start, i - start));
    any = true;
    while (i < n && s[i] == ' ') ++i;
    if (i == n) break;
    if (s[i] != '+') return s;
    ++i;
  }
  return any ? std::to_string(sum) : s;
}

bool g_ignore_abort = false;

// A line for a test that waits for this moment; never blocks.
void tell_test(const char *event) {
  const char *path = std::getenv("QELM_TESTKERNEL_EVENTS");
  if (!path || !*path) return;
#ifdef _WIN32
  int fd = _open(path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, 0644);
#else
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
#endif
  if (fd < 0) return;
  std::string line = std::string(event) + "\n";
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

void sleep_a_little() {
#ifdef _WIN32
  Sleep(2);
#else
  struct timespec ts = {0, 2 * 1000 * 1000};
  nanosleep(&ts, nullptr);
#endif
}

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Looked at while an evaluation runs: whether the host asked it to stop. An
// interrupt counts as an abort, as no caller here wants the interrupt menu.
bool abort_asked(MLINK link) {
  if (!MLMessageReady(link)) return false;
  bool stop = false;
  int msg = 0, param = 0;
  while (MLGetMessage(link, &msg, &param)) {
    // As a kernel's link library does, whatever the kernel is busy with.
    if (msg == MLTerminateMessage) std::exit(0);
    if (msg == MLAbortMessage || msg == MLInterruptMessage) {
      tell_test("abort");
      stop = true;
    }
  }
  if (stop && g_ignore_abort) {
    tell_test("ignored");
    return false;
  }
  return stop;
}

// Messages read with a packet came before it: an abort of nothing.
void drop_messages(MLINK link) {
  int msg, param;
  while (MLGetMessage(link, &msg, &param)) {
  }
}

struct Result {
  bool aborted = false;
  bool null = false;  // nothing to show, as for s;
  std::string text;
};

Result evaluate(MLINK link, const std::string &s) {
  Result r;
  if (s.compare(0, 8, "Abort[];") == 0) {
    r.aborted = true;
    return r;
  }
  if (s == "While[True]") {
    tell_test("started");
    while (!abort_asked(link)) sleep_a_little();
    r.aborted = true;
    return r;
  }
  if (s.size() > 7 && s.compare(0, 6, "Pause[") == 0) {
    double until = seconds_now() + std::atof(s.c_str() + 6);
    tell_test("started");
    while (seconds_now() < until) {
      if (abort_asked(link)) {
        r.aborted = true;
        return r;
      }
      sleep_a_little();
    }
    r.null = true;
    return r;
  }
  r.null = !s.empty() && s.back() == ';';
  r.text = answer(s);
  return r;
}

int run_kernel() {
  const char *mode = std::getenv("QELM_TESTKERNEL_ABORT");
  g_ignore_abort = mode && std::strcmp(mode, "ignore") == 0;
  MLINK link = open_parent();
  int n = 1;
  put_text(link, "InputNamePacket", "In[1]:= ");
  for (;;) {
    int pkt = MLNextPacket(link);
    if (pkt == ILLEGALPKT) {
      if (MLError(link) == MLEDEAD) break;
      MLClearError(link);
      MLNewPacket(link);
      continue;
    }
    if (pkt == ENTERTEXTPKT) {
      const char *s = nullptr;
      if (!MLGetString(link, &s)) {
        MLClearError(link);
        continue;
      }
      std::string text = s;
      MLReleaseString(link, s);
      drop_messages(link);
      if (text.size() > 7 && text.compare(0, 6, "Print[") == 0 && text.back() == ']') {
        put_text(link, "TextPacket", text.substr(6, text.size() - 7));
      } else {
        Result r = evaluate(link, text);
        if (r.aborted || !r.null) {
          put_text(link, "OutputNamePacket", "Out[" + std::to_string(n) + "]= ");
          put_text(link, "ReturnTextPacket", r.aborted ? "$Aborted" : r.text);
        }
      }
      ++n;
      put_text(link, "InputNamePacket", "In[" + std::to_string(n) + "]:= ");
    } else if (pkt == EVALUATEPKT) {
      // Heads such as ToString[ToExpression[...]] wrap the one string.
      for (;;) {
        int type = MLGetType(link);
        if (type == MLTKFUNC) {
          const char *head;
          int argc;
          MLGetFunction(link, &head, &argc);
          MLReleaseString(link, head);
          continue;
        }
        const char *s = nullptr;
        if (type == MLTKSTR && MLGetString(link, &s)) {
          std::string text = s;
          MLReleaseString(link, s);
          drop_messages(link);
          Result r = evaluate(link, text);
          MLPutFunction(link, "ReturnPacket", 1);
          if (r.aborted)
            MLPutSymbol(link, "$Aborted");
          else
            MLPutString(link, r.text.c_str());
          MLEndPacket(link);
        } else {
          MLClearError(link);
          put_text(link, "ReturnPacket", "$Failed");
        }
        break;
      }
    }
  }
  MLClose(link);
  return 0;
}

#ifdef _WIN32
// The inheritable handles this process holds (an inherited handle keeps its
// flag), then its standard input and output.
std::string open_fds() {
  std::string out;
  for (uintptr_t v = 4; v < (1u << 16); v += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(v), &flags) && (flags & HANDLE_FLAG_INHERIT)) {
      if (!out.empty()) out += ' ';
      out += std::to_string(v);
    }
  }
  out += " std=" + std::to_string(reinterpret_cast<uintptr_t>(GetStdHandle(STD_INPUT_HANDLE))) + "," +
         std::to_string(reinterpret_cast<uintptr_t>(GetStdHandle(STD_OUTPUT_HANDLE)));
  return out;
}
std::string signal_report() { return "unsupported"; }
#else
std::string open_fds() {
  std::string out;
  DIR *d = opendir("/proc/self/fd");
  if (!d) return "?";
  while (struct dirent *e = readdir(d)) {
    if (e->d_name[0] == '.' || atoi(e->d_name) == dirfd(d)) continue;
    if (!out.empty()) out += ' ';
    out += e->d_name;
  }
  closedir(d);
  return out;
}

std::string signal_report() {
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  int count = 0;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&blocked, sig) == 1) ++count;
  std::string out = "blocked=" + std::to_string(count);
  const int sigs[] = {SIGINT, SIGTERM, SIGPIPE, SIGCHLD};
  const char *names[] = {"int", "term", "pipe", "chld"};
  for (int i = 0; i < 4; ++i) {
    struct sigaction sa;
    sigaction(sigs[i], nullptr, &sa);
    out += std::string(" ") + names[i] + "=" + (sa.sa_handler == SIG_DFL ? "dfl" : "set");
  }
  return out;
}
#endif

#ifndef _WIN32
std::string id_report() {
  return "pid=" + std::to_string(getpid()) + " sid=" + std::to_string(getsid(0)) + " pgid=" + std::to_string(getpgrp());
}

// A child that outlives this program unless its whole group is ended.
pid_t leave_a_child() {
  pid_t child = fork();
  if (child == 0) {
    signal(SIGHUP, SIG_IGN);
    for (;;) pause();
  }
  return child;
}
#endif

void read_exact(int fd, char *p, size_t n) {
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r <= 0) _exit(1);
    p += r;
    n -= size_t(r);
  }
}

void write_exact(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) _exit(1);
    p += w;
    n -= size_t(w);
  }
}

// EvaluatePacket[s] -> ReturnPacket[s]; EnterTextPacket["send N"] ->
// ReturnPacket[N bytes]; EnterTextPacket["raw-echo N K"] / ["raw-send N K"]
// acknowledge, then do K bare exchanges on the socket itself.
int run_bench() {
  MLINK link = open_parent();
  int fd = qelmlink_fd(link);
  std::string big;
  for (;;) {
    int pkt = MLNextPacket(link);
    if (pkt == ILLEGALPKT) break;
    const char *s = nullptr;
    if (!MLGetString(link, &s)) break;
    std::string text = s;
    MLReleaseString(link, s);
    if (pkt == EVALUATEPKT) {
      put_text(link, "ReturnPacket", text);
      continue;
    }
    size_t n = 0, k = 0;
    char mode[16] = {};
    if (std::sscanf(text.c_str(), "%15s %zu %zu", mode, &n, &k) < 2) break;
    if (big.size() != n) big.assign(n, 'x');
    if (std::strcmp(mode, "send") == 0) {
      put_text(link, "ReturnPacket", big);
      continue;
    }
    put_text(link, "ReturnTextPacket", "ok");
    MLFlush(link);  // the reads below are not the link's
    std::vector<char> buf(n ? n : 1);
    for (size_t i = 0; i < k; ++i) {
      if (std::strcmp(mode, "raw-echo") == 0) {
        read_exact(fd, buf.data(), n);
        write_exact(fd, buf.data(), n);
      } else {
        read_exact(fd, buf.data(), 1);
        write_exact(fd, big.data(), n);
      }
    }
  }
  MLClose(link);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string mode = argc > 1 ? argv[1] : "";
#ifdef _WIN32
  // The faulty behaviours write raw bytes, which text mode would change.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
#endif
  if (mode == "-mathlink" || mode == "kernel") return run_kernel();
  if (mode == "bench") return run_bench();
  if (mode == "exit") return 3;
  if (mode == "stderr") {
    std::fprintf(stderr, "testkernel: a line on standard error\n");
    return 0;
  }
  if (mode == "silent") {
    // Neither greets nor reads, and ignores the end of its input.
#ifdef _WIN32
    for (;;) Sleep(INFINITE);
#else
    for (;;) pause();
#endif
  }
  std::vector<uint8_t> b;
  if (mode == "garbage") {
    const char text[] = "this is not a kernel\n";
    b.assign(text, text + sizeof text - 1);
    write_raw(b);
    wait_for_eof();
    return 0;
  }
  qlk::put_hello(b);
  if (mode == "midpacket") {
    // A packet cut off inside its string: the program dies mid-way. It waits
    // for a packet first, so that the parent's activation finds it alive.
    write_raw(b);
    b.clear();
    wait_for_more_than(qlk::kHelloSize);
    qlk::put_function(b, "ReturnTextPacket", 16, 1);
    qlk::put_string_header(b, 100);
    b.insert(b.end(), 10, 'a');
    write_raw(b);
    return 0;
  }
  if (mode == "overlimit") {
    qlk::put_function(b, "ReturnTextPacket", 16, 1);
    qlk::put_string_header(b, qlk::kMaxStringBytes + 1);
    write_raw(b);
    wait_for_eof();
    return 0;
  }
  if (mode == "badhead") {
    raw_packet(b, "NoSuchPacket", "skipped");
    raw_packet(b, "ReturnTextPacket", "after");
  } else if (mode == "fds") {
    raw_packet(b, "TextPacket", open_fds());
  } else if (mode == "signals") {
    raw_packet(b, "TextPacket", signal_report());
#ifndef _WIN32
  } else if (mode == "ids") {
    raw_packet(b, "TextPacket", id_report());
  } else if (mode == "forks") {
    raw_packet(b, "TextPacket", std::to_string(leave_a_child()));
#endif
  } else {
    std::fprintf(stderr, "testkernel: unknown behaviour '%s'\n", mode.c_str());
    return 64;
  }
  write_raw(b);
  wait_for_eof();
  return 0;
}
