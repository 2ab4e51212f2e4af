// Launching real programs: the test kernel in each of its behaviours.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/mathlink_api.h"
#include "qelmlink_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

// True when this process has no child at all, running or zombie.
bool no_children() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG | __WALL) == -1 && errno == ECHILD;
}

// True once pid is gone or a zombie nobody reaps (an orphan's parent here
// may never reap it), waiting up to 3 s for it.
bool gone_soon(long pid) {
  for (int i = 0; i < 600; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && (line[paren + 2] == 'Z' || line[paren + 2] == 'X'))
      return true;
    usleep(5000);
  }
  return false;
}

// Runs body in a child process and gives its exit status (-signal when it was
// killed). For what must not touch this process: its exit, its signals.
template <class Body>
int in_child(Body &&body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The test kernel's events (QELM_TESTKERNEL_EVENTS), on a FIFO that this
// process reads; kernels launched while it exists tell it theirs.
class KernelEvents {
 public:
  KernelEvents() {
    char dir[] = "/tmp/qelmlink-events-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    path_ = dir_ + "/events";
    if (mkfifo(path_.c_str(), 0600) != 0) return;
    read_fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A writer of its own, so that a kernel closing its end never reads as the end.
    write_fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    setenv("QELM_TESTKERNEL_EVENTS", path_.c_str(), 1);
  }
  ~KernelEvents() {
    unsetenv("QELM_TESTKERNEL_EVENTS");
    if (read_fd_ >= 0) close(read_fd_);
    if (write_fd_ >= 0) close(write_fd_);
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  // True once the next event is this one, within a bound.
  bool next_is(const std::string &event) {
    auto give_up = Clock::now() + std::chrono::seconds(10);
    while (pending_.find('\n') == std::string::npos) {
      long left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now()).count();
      struct pollfd p = {read_fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, int(left)) <= 0) return false;
      char buf[256];
      ssize_t n = read(read_fd_, buf, sizeof buf);
      if (n > 0) pending_.append(buf, size_t(n));
    }
    size_t eol = pending_.find('\n');
    std::string got = pending_.substr(0, eol);
    pending_.erase(0, eol + 1);
    return got == event;
  }

 private:
  std::string dir_, path_, pending_;
  int read_fd_ = -1;
  int write_fd_ = -1;
};

MLINK launch(MLENV env, const char *behaviour) {
  std::string name = std::string("\"") + QELMLINK_TESTKERNEL + "\" " + behaviour;
  const char *vec[] = {"host", "-linkname", name.c_str(), "-linkmode", "Launch"};
  int err;
  return MLOpenArgcArgv(env, 5, const_cast<char **>(vec), &err);
}

class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = MLInitialize(nullptr);
    ASSERT_NE(env_, nullptr);
    ASSERT_TRUE(no_children());
  }
  void TearDown() override {
    MLClose(link_);
    MLDeinitialize(env_);
    qelmlink_set_timeouts(-1, -1);
    EXPECT_TRUE(no_children()) << "a launched program was left behind";
  }
  // Opens a launch link on the given command line.
  MLINK open(const std::string &command, int *err) {
    std::vector<std::string> words = {"host", "-linkname", command, "-linkmode", "Launch"};
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    *err = -12345;
    link_ = MLOpenArgcArgv(env_, int(argv.size()), argv.data(), err);
    return link_;
  }
  MLINK open_kernel(const std::string &behaviour) {
    int err;
    MLINK l = open(std::string("\"") + QELMLINK_TESTKERNEL + "\" " + behaviour, &err);
    EXPECT_NE(l, nullptr);
    EXPECT_EQ(err, MLEOK);
    return l;
  }
  std::string text_packet() {
    if (MLNextPacket(link_) != TEXTPKT) return "<no text packet>";
    const char *s;
    if (!MLGetString(link_, &s)) return "<no string>";
    std::string out = s;
    MLReleaseString(link_, s);
    return out;
  }
  void enter(const char *text) {
    MLPutFunction(link_, "EnterTextPacket", 1);
    MLPutString(link_, text);
    ASSERT_TRUE(MLEndPacket(link_));
  }
  std::string next_string(int want_packet) {
    int got = MLNextPacket(link_);
    if (got != want_packet) return "<packet " + std::to_string(got) + ">";
    const char *s;
    if (!MLGetString(link_, &s)) return "<no string>";
    std::string out = s;
    MLReleaseString(link_, s);
    return out;
  }

  MLENV env_ = nullptr;
  MLINK link_ = nullptr;
};

// What the module passes: seven entries, counted as six, with the program's
// Windows path in quotes, found as MathKernel on PATH.
TEST_F(Launch, ModuleVectorFindsMathKernelOnPath) {
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (std::string(QELMLINK_TESTKERNEL_PATH) + ":" + old_path).c_str(), 1);
  const char *vec[7] = {"QELMLINK_matlabcall", "-linkname",
                        "\"C:\\Program Files\\Wolfram Research\\Mathematica\\6.0\\MathKernel\" -mathlink",
                        "-linkmode", "Launch", "-linkprotocol", "Pipe"};
  int err = -1;
  link_ = MLOpenArgcArgv(env_, 6, const_cast<char **>(vec), &err);
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_NE(link_, nullptr);
  EXPECT_EQ(err, MLEOK);
  EXPECT_GT(qelmlink_child_pid(link_), 0);
  ASSERT_TRUE(MLActivate(link_));

  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[1]:= ");
  MLPutFunction(link_, "EnterTextPacket", 1);
  MLPutString(link_, "2+2");
  ASSERT_TRUE(MLEndPacket(link_));
  EXPECT_EQ(next_string(OUTPUTNAMEPKT), "Out[1]= ");
  EXPECT_EQ(next_string(RETURNTEXTPKT), "4");
  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[2]:= ");

  ASSERT_TRUE(MLActivate(link_));
  MLPutFunction(link_, "EvaluatePacket", 1);
  MLPutFunction(link_, "ToString", 1);
  MLPutFunction(link_, "ToExpression", 1);
  MLPutString(link_, "a\rb\n\xe9\x01");
  ASSERT_TRUE(MLEndPacket(link_));
  EXPECT_EQ(next_string(RETURNPKT), "a\rb\n\xe9\x01");
  EXPECT_EQ(qelmlink_outstanding_strings(link_), 0);
}

TEST_F(Launch, OptionsAreReadWithoutRegardToCase) {
  const char *vec[] = {"host", "-LINKNAME", QELMLINK_TESTKERNEL " kernel", "-LinkMode", "launch", "-unknown",
                       "-linkprotocol", "PIPE"};
  int err = -1;
  link_ = MLOpenArgcArgv(env_, 8, const_cast<char **>(vec), &err);
  ASSERT_NE(link_, nullptr);
  EXPECT_EQ(err, MLEOK);
  ASSERT_TRUE(MLActivate(link_));
  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[1]:= ");
}

TEST_F(Launch, BadOptionsAreRefusedWithTheirCodes) {
  std::string kernel = QELMLINK_TESTKERNEL;
  struct Case {
    std::vector<std::string> args;
    int want;
  } cases[] = {
      {{"host"}, MLEARGV},
      {{"host", "-linkmode", "Launch"}, MLEARGV},
      {{"host", "-linkname", kernel + " kernel"}, MLEARGV},
      {{"host", "-linkname", "k", "-linkmode", "Connect"}, MLEMODE},
      {{"host", "-linkname", "k", "-linkmode", "Listen"}, MLEMODE},
      {{"host", "-linkname", "k", "-linkmode", "Launch", "-linkprotocol", "TCPIP"}, MLEPROTOCOL},
      {{"host", "-linkname", "", "-linkmode", "Launch"}, MLELAUNCHNAME},
      {{"host", "-linkname", "\"C:\\no\\such\\QelmNoSuchProgram.exe\" -mathlink", "-linkmode", "Launch"}, MLENOTEXE},
  };
  for (Case &c : cases) {
    std::vector<char *> argv;
    for (std::string &w : c.args) argv.push_back(&w[0]);
    int err = -1;
    EXPECT_EQ(MLOpenArgcArgv(env_, int(argv.size()), argv.data(), &err), nullptr) << c.args.size();
    EXPECT_EQ(err, c.want) << (c.args.size() > 2 ? c.args[2] : c.args[0]);
  }
  char *none[] = {nullptr};
  int err = -1;
  EXPECT_EQ(MLOpenArgcArgv(nullptr, 1, none, &err), nullptr);
  EXPECT_EQ(err, MLEINIT);
  EXPECT_TRUE(no_children());
}

TEST_F(Launch, ProgramThatIsNoExecutableFailsTheOpenAndLeavesNoChild) {
  char path[] = "/tmp/qelmlink-notexe-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "\x7f" "ELF-not-really", 15), 15);
  close(fd);
  chmod(path, 0755);  // executable bit, but no program inside
  int err = -1;
  EXPECT_EQ(open(path, &err), nullptr);
  EXPECT_EQ(err, MLENOTEXE);
  unlink(path);
}

// Programs that are not kernels: activation fails within its bound, and the
// program is gone by the time it returns.
TEST_F(Launch, FaultyProgramsFailActivationAndAreReaped) {
  qelmlink_set_timeouts(300, 300);
  for (const char *behaviour : {"exit", "garbage", "silent"}) {
    SCOPED_TRACE(behaviour);
    MLINK l = open_kernel(behaviour);
    ASSERT_NE(l, nullptr);
    long pid = qelmlink_child_pid(l);
    ASSERT_GT(pid, 0);
    auto start = Clock::now();
    EXPECT_EQ(MLActivate(l), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(MLError(l), MLEDEAD);
    EXPECT_EQ(MLNextPacket(l), ILLEGALPKT);
    EXPECT_EQ(qelmlink_child_pid(l), 0);
    EXPECT_TRUE(no_children()) << "reaped before the close";
    MLClose(l);
    link_ = nullptr;
  }
}

// A real program that never greets is given up at the bound the test sets;
// the default bound is only read, not waited out.
TEST_F(Launch, HandshakeBoundHoldsForAProgramThatNeverGreets) {
  EXPECT_EQ(qelmlink_default_handshake_ms(), 10000);
  qelmlink_set_timeouts(400, -1);
  MLINK l = open_kernel("silent");
  auto start = Clock::now();
  EXPECT_EQ(MLActivate(l), 0);
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(390));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(std::string(MLErrorMessage(l)).find("within 400 ms"), std::string::npos) << MLErrorMessage(l);
  EXPECT_EQ(qelmlink_child_pid(l), 0) << "ended at once";
}

TEST_F(Launch, KernelDyingMidPacketGivesADeadLink) {
  MLINK l = open_kernel("midpacket");
  ASSERT_TRUE(MLActivate(l));
  ASSERT_TRUE(MLPutFunction(l, "EnterTextPacket", 1));
  ASSERT_TRUE(MLPutString(l, "go"));
  ASSERT_TRUE(MLEndPacket(l));
  EXPECT_EQ(MLNextPacket(l), RETURNTEXTPKT);
  const char *s = nullptr;
  EXPECT_EQ(MLGetString(l, &s), 0);
  EXPECT_EQ(MLError(l), MLEDEAD);
  EXPECT_EQ(MLClearError(l), 0);
  EXPECT_EQ(MLNextPacket(l), ILLEGALPKT);
  EXPECT_EQ(MLActivate(l), 0);
}

TEST_F(Launch, OverLimitLengthFromAKernel) {
  MLINK l = open_kernel("overlimit");
  ASSERT_TRUE(MLActivate(l));
  EXPECT_EQ(MLNextPacket(l), RETURNTEXTPKT);
  const char *s = nullptr;
  EXPECT_EQ(MLGetString(l, &s), 0);
  EXPECT_EQ(MLError(l), MLEDEAD);
}

TEST_F(Launch, UnknownPacketFromAKernelIsSkippable) {
  MLINK l = open_kernel("badhead");
  ASSERT_TRUE(MLActivate(l));
  EXPECT_EQ(MLNextPacket(l), ILLEGALPKT);
  EXPECT_EQ(MLError(l), MLEUNKNOWNPACKET);
  ASSERT_TRUE(MLClearError(l));
  ASSERT_TRUE(MLNewPacket(l));
  EXPECT_EQ(next_string(RETURNTEXTPKT), "after");
}

TEST_F(Launch, ChildInheritsOnlyItsStandardDescriptors) {
  int leak = ::open("/dev/null", O_RDONLY);  // no close-on-exec, as a careless host might
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  open_kernel("fds");
  ASSERT_TRUE(MLActivate(link_));
  EXPECT_EQ(text_packet(), "0 1 2");
  close(leak);
  close(p[0]);
  close(p[1]);
}

TEST_F(Launch, ChildStartsWithEmptyMaskAndDefaultSignals) {
  sigset_t block, old_mask;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGUSR1}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old_mask);
  struct sigaction ign = {}, old_int, old_term;
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ign, &old_int);
  sigaction(SIGTERM, &ign, &old_term);

  open_kernel("signals");
  bool ok = MLActivate(link_);
  std::string report = ok ? text_packet() : "<no activation>";

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  EXPECT_EQ(report, "blocked=0 int=dfl term=dfl pipe=dfl chld=dfl");
}

TEST_F(Launch, ChildWritesToTheHostsStandardError) {
  char path[] = "/tmp/qelmlink-stderr-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  fflush(stderr);
  int saved = dup(2);
  dup2(fd, 2);
  MLINK l = open_kernel("stderr");
  MLActivate(l);  // it exits without greeting; the line is what counts
  MLClose(l);
  link_ = nullptr;
  dup2(saved, 2);
  close(saved);
  close(fd);
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  unlink(path);
  EXPECT_NE(all.str().find("testkernel: a line on standard error"), std::string::npos);
}

TEST_F(Launch, CloseLetsAKernelLeaveAndEndsOneThatStays) {
  // A long grace for the kernel that leaves, so that a slow machine is not
  // mistaken for a kill.
  qelmlink_set_timeouts(-1, 5000);
  MLINK kernel = open_kernel("kernel");
  ASSERT_TRUE(MLActivate(kernel));
  auto start = Clock::now();
  MLClose(kernel);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4500)) << "left on the end of its input";

  qelmlink_set_timeouts(-1, 500);
  link_ = open_kernel("silent");
  long pid = qelmlink_child_pid(link_);
  start = Clock::now();
  MLClose(link_);
  link_ = nullptr;
  auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(480));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(kill(pid_t(pid), 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A fork's child holds a copy of the link: whatever it does with it (drops
// it, closes it, or exits and leaves it to the close at exit), the opener's
// kernel hears nothing and answers the opener as before.
TEST_F(Launch, ForkedChildLeavesTheLinkToItsOpener) {
  MLINK l = open_kernel("kernel");
  ASSERT_TRUE(MLActivate(l));
  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[1]:= ");
  long kernel = qelmlink_child_pid(l);
  EXPECT_EQ(qelmlink_drop_inherited(l), 0) << "the opener's own link";
  struct Case { const char *name; int (*child)(MLINK); } cases[] = {
      {"drop", [](MLINK c) { return qelmlink_drop_inherited(c) == 1 && qelmlink_fd(c) == -1 ? 0 : 1; }},
      {"close", [](MLINK c) { MLClose(c); return 0; }},
      {"exit", [](MLINK) -> int { exit(0); }},
  };
  int n = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(in_child([&] { return c.child(l); }), 0);
    enter("2+2");
    EXPECT_EQ(next_string(OUTPUTNAMEPKT), "Out[" + std::to_string(n) + "]= ");
    EXPECT_EQ(next_string(RETURNTEXTPKT), "4");
    n++;
    EXPECT_EQ(next_string(INPUTNAMEPKT), "In[" + std::to_string(n) + "]:= ");
    EXPECT_EQ(qelmlink_child_pid(l), kernel);
    EXPECT_EQ(kill(pid_t(kernel), 0), 0);
  }
}

TEST_F(Launch, KernelKilledUnderTheLinkIsSeenAsGone) {
  struct sigaction dfl = {}, old;
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);
  MLINK l = open_kernel("kernel");
  ASSERT_TRUE(MLActivate(l));
  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[1]:= ");
  kill(pid_t(qelmlink_child_pid(l)), SIGKILL);
  // Writing to it does not raise SIGPIPE; reading gives ILLEGALPKT at once.
  MLPutFunction(l, "EnterTextPacket", 1);
  MLPutString(l, "2+2");
  MLEndPacket(l);
  EXPECT_EQ(MLNextPacket(l), ILLEGALPKT);
  EXPECT_EQ(MLError(l), MLEDEAD);
  EXPECT_EQ(MLActivate(l), 0);
  sigaction(SIGPIPE, &old, nullptr);
}

// A host that launches a kernel of the given behaviour and reports its pid;
// then it exits, running the library's exit-time cleanup, or stays until
// killed. Gives the host's pid.
pid_t host_with_kernel(const char *behaviour, bool exits, long *kernel) {
  int p[2];
  if (pipe(p) != 0) return -1;
  pid_t host = fork();
  if (host == 0) {
    qelmlink_set_timeouts(-1, 200);
    MLENV env = MLInitialize(nullptr);
    long pid = qelmlink_child_pid(launch(env, behaviour));
    if (write(p[1], &pid, sizeof pid) != sizeof pid) _exit(2);
    if (exits) std::exit(0);
    for (;;) pause();
  }
  close(p[1]);
  if (host < 0 || read(p[0], kernel, sizeof *kernel) != ssize_t(sizeof *kernel)) *kernel = 0;
  close(p[0]);
  return host;
}

// The host ends without closing its link: the library ends the kernel.
TEST(LaunchAtExit, NoKernelOutlivesItsHost) {
  long kernel = 0;
  pid_t host = host_with_kernel("silent", true, &kernel);
  ASSERT_GT(host, 0);
  ASSERT_EQ(waitpid(host, nullptr, 0), host);
  ASSERT_GT(kernel, 0);
  EXPECT_EQ(kill(pid_t(kernel), 0), -1) << "the kernel outlived its host";
  EXPECT_EQ(errno, ESRCH);
}

// A host's own handling of its children's ends (Octave takes SIGCHLD as a
// signal to answer) never meets the program or its watcher, however they end.
TEST_F(Launch, TheProgramAndItsWatcherEndWithoutSignallingTheHost) {
  sigset_t chld, old;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &chld, &old);
  struct timespec zero = {0, 0};
  while (sigtimedwait(&chld, nullptr, &zero) > 0) {
  }
  for (const char *behaviour : {"kernel", "exit", "silent"}) {
    MLINK l = open_kernel(behaviour);
    if (std::string(behaviour) == "silent") kill(pid_t(qelmlink_child_pid(l)), SIGKILL);
    MLActivate(l);
    MLClose(l);
  }
  sigset_t pending;
  sigpending(&pending);
  bool signalled = sigismember(&pending, SIGCHLD) == 1;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_FALSE(signalled);
}

TEST_F(Launch, KernelRunsInASessionOfItsOwn) {
  open_kernel("ids");
  ASSERT_TRUE(MLActivate(link_));
  std::string pid = std::to_string(qelmlink_child_pid(link_));
  EXPECT_EQ(text_packet(), "pid=" + pid + " sid=" + pid + " pgid=" + pid);
}

// Ctrl-C and Ctrl-\ at a terminal go to the host's process group; the kernel
// is not in it.
TEST(LaunchSignals, TheHostsGroupSignalsNeverReachTheKernel) {
  int status = in_child([] {
    setpgid(0, 0);  // a group of its own, so that only it and its own get the signals
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    MLENV env = MLInitialize(nullptr);
    MLINK l = launch(env, "kernel");
    if (!l || !MLActivate(l) || MLNextPacket(l) != INPUTNAMEPKT) return 2;
    // Queued before kill returns: a kernel they reached could answer nothing after.
    kill(0, SIGINT);
    kill(0, SIGQUIT);
    MLPutFunction(l, "EnterTextPacket", 1);
    MLPutString(l, "2+2");
    if (!MLEndPacket(l)) return 3;
    int packet;
    while ((packet = MLNextPacket(l)) != RETURNTEXTPKT)
      if (packet == ILLEGALPKT) return 4;  // the kernel died
    MLClose(l);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(Launch, CloseEndsWhatTheProgramLeftBehind) {
  open_kernel("forks");
  ASSERT_TRUE(MLActivate(link_));
  std::string child = text_packet();
  ASSERT_GT(std::atol(child.c_str()), 0) << child;
  MLClose(link_);
  link_ = nullptr;
  EXPECT_TRUE(gone_soon(std::atol(child.c_str()))) << "the program's own child outlived the link";
}

// The host killed outright closes nothing; the kernel, which ignores the end
// of its input, must still go.
TEST(LaunchAtExit, AKernelDiesWithAHostKilledOutright) {
  long kernel = 0;
  pid_t host = host_with_kernel("silent", false, &kernel);
  ASSERT_GT(host, 0);
  ASSERT_GT(kernel, 0);
  kill(host, SIGKILL);
  ASSERT_EQ(waitpid(host, nullptr, 0), host);
  EXPECT_TRUE(gone_soon(kernel)) << "the kernel outlived a killed host";
}

// What the kernel itself started goes too, though nothing of the host is
// left to end it. This process stands in for init: orphans come to it, so
// that it sees exactly which of them live on.
TEST(LaunchAtExit, NothingTheKernelStartedOutlivesAHostKilledOutright) {
  int status = in_child([] {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return 2;
    int p[2];
    if (pipe(p) != 0) return 2;
    pid_t host = fork();
    if (host == 0) {
      MLENV env = MLInitialize(nullptr);
      MLINK l = launch(env, "forks");
      const char *s = nullptr;
      long child = 0;
      if (l && MLActivate(l) && MLNextPacket(l) == TEXTPKT && MLGetString(l, &s)) child = std::atol(s);
      if (write(p[1], &child, sizeof child) != sizeof child) _exit(2);
      for (;;) pause();
    }
    close(p[1]);
    long child = 0;
    if (host < 0 || read(p[0], &child, sizeof child) != ssize_t(sizeof child) || child <= 0) return 3;
    kill(host, SIGKILL);
    // The host, its kernel, the kernel's child and the watcher all end.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      pid_t r = waitpid(-1, nullptr, WNOHANG | __WALL);
      if (r < 0 && errno == ECHILD) return 0;
      if (r == 0 && Clock::now() > deadline) break;
      if (r == 0) usleep(2000);
    }
    bool child_lives = kill(pid_t(child), 0) == 0;
    kill(pid_t(child), SIGKILL);
    while (waitpid(-1, nullptr, __WALL) > 0) {
    }
    return child_lives ? 4 : 5;
  });
  EXPECT_EQ(status, 0) << "4: the kernel's own child outlived the host; 5: something else did";
}

// Several links at exit get one grace period between them, not one each.
TEST(LaunchAtExit, LinksLeftOpenShareOneGracePeriod) {
  auto start = Clock::now();
  int status = in_child([] {
    qelmlink_set_timeouts(-1, 600);
    MLENV env = MLInitialize(nullptr);
    for (int i = 0; i < 3; ++i)
      if (!launch(env, "silent")) return 2;
    std::exit(0);
  });
  auto took = Clock::now() - start;
  EXPECT_EQ(status, 0);
  EXPECT_GE(took, std::chrono::milliseconds(550));
  EXPECT_LT(took, std::chrono::milliseconds(1500)) << "three grace periods in turn";
}

// The process ends while another thread waits in a link: that thread is woken
// and closes the link itself; nothing is freed under it (the sanitizer build
// would end the host with an error) and nobody waits out the grace period.
TEST(LaunchAtExit, AThreadWaitingInALinkIsWokenAtExit) {
  auto start = Clock::now();
  int status = in_child([] {
    qelmlink_set_timeouts(-1, 3000);
    MLENV env = MLInitialize(nullptr);
    MLINK l = launch(env, "kernel");
    if (!l || !MLActivate(l) || MLNextPacket(l) != INPUTNAMEPKT) return 2;
    MLNewPacket(l);
    // The yield function says when the thread is in its wait.
    static std::atomic<bool> waiting{false};
    MLYieldFunctionObject y = MLCreateYieldFunction(env, [](MLINK, MLYieldParameters) -> int MLAPI {
      waiting = true;
      return 0;
    }, nullptr);
    if (!y || !MLSetYieldFunction(l, y)) return 3;
    std::thread([l] { MLNextPacket(l); }).detach();  // the kernel waits for input: so does this
    while (!waiting.load()) std::this_thread::yield();
    std::exit(0);
  });
  EXPECT_EQ(status, 0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
}

// The launched program's end over pipes, the reader of its output gone: a
// write fails as a dead link and raises no SIGPIPE.
TEST(ParentEnd, AWriteToAPipeWithoutReaderIsAnErrorNotASignal) {
  int status = in_child([] {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return 2;
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);  // nobody reads fd 1
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    MLENV env = MLInitialize(nullptr);
    char a0[] = "kernel", a1[] = "-mathlink";
    char *argv[] = {a0, a1, nullptr};
    int err;
    MLINK l = MLOpenArgcArgv(env, 2, argv, &err);
    if (!l) return 3;
    MLPutFunction(l, "TextPacket", 1);
    MLPutString(l, "x");
    if (MLEndPacket(l) || MLError(l) != MLEDEAD) return 4;
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) ? 5 : 0;
  });
  EXPECT_EQ(status, 0) << "negative: killed by that signal";
}

TEST_F(Launch, AbortStopsAnEvaluationAndTheSessionGoesOn) {
  KernelEvents events;
  open_kernel("kernel");
  ASSERT_TRUE(MLActivate(link_));
  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[1]:= ");
  enter("While[True]");
  ASSERT_TRUE(MLFlush(link_));
  ASSERT_TRUE(events.next_is("started"));
  auto start = Clock::now();
  ASSERT_TRUE(MLPutMessage(link_, MLAbortMessage));
  EXPECT_EQ(next_string(OUTPUTNAMEPKT), "Out[1]= ");
  EXPECT_EQ(next_string(RETURNTEXTPKT), "$Aborted");
  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[2]:= ");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  ASSERT_TRUE(events.next_is("abort"));

  MLPutFunction(link_, "EvaluatePacket", 1);
  MLPutFunction(link_, "ToString", 1);
  MLPutFunction(link_, "ToExpression", 1);
  MLPutString(link_, "Pause[30]");
  ASSERT_TRUE(MLEndPacket(link_));
  ASSERT_TRUE(MLFlush(link_));
  ASSERT_TRUE(events.next_is("started"));
  ASSERT_TRUE(MLPutMessage(link_, MLInterruptMessage));  // taken as an abort
  ASSERT_EQ(MLNextPacket(link_), RETURNPKT);
  const char *sym = nullptr;
  ASSERT_TRUE(MLGetSymbol(link_, &sym));
  EXPECT_STREQ(sym, "$Aborted");
  MLReleaseString(link_, sym);

  // An abort while idle is dropped: the next evaluation runs to its end. The
  // stream carries the abort before the packet, so the kernel meets it idle.
  ASSERT_TRUE(MLPutMessage(link_, MLAbortMessage));
  start = Clock::now();
  enter("Pause[0.3]");
  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[3]:= ") << "no $Aborted";
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(290));
  enter("2+2");
  EXPECT_EQ(next_string(OUTPUTNAMEPKT), "Out[3]= ");
  EXPECT_EQ(next_string(RETURNTEXTPKT), "4");
}

TEST_F(Launch, AKernelToldToIgnoreTheAbortRunsOnUntilClosed) {
  KernelEvents events;
  setenv("QELM_TESTKERNEL_ABORT", "ignore", 1);
  open_kernel("kernel");
  unsetenv("QELM_TESTKERNEL_ABORT");
  ASSERT_TRUE(MLActivate(link_));
  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[1]:= ");
  ASSERT_TRUE(MLNewPacket(link_));  // its end mark too, so that only an answer makes the link ready
  enter("While[True]");
  ASSERT_TRUE(MLFlush(link_));
  ASSERT_TRUE(events.next_is("started"));
  ASSERT_TRUE(MLPutMessage(link_, MLAbortMessage));
  ASSERT_TRUE(events.next_is("abort"));
  ASSERT_TRUE(events.next_is("ignored"));
  EXPECT_EQ(MLReady(link_), 0) << "no answer to the abort";
  qelmlink_set_timeouts(-1, 300);
  auto start = Clock::now();
  MLClose(link_);
  link_ = nullptr;
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(280)) << "it had to be killed";
}

// A program told to end (MLTerminateMessage) that cannot act on it, here a
// stopped one, is killed by the close at once: the grace is for programs
// that were not told.
TEST_F(Launch, AProgramToldToEndIsKilledAtOnceByTheClose) {
  open_kernel("kernel");
  ASSERT_TRUE(MLActivate(link_));
  EXPECT_EQ(next_string(INPUTNAMEPKT), "In[1]:= ");
  long pid = qelmlink_child_pid(link_);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid_t(pid), SIGSTOP), 0);
  qelmlink_set_timeouts(-1, 5000);
  ASSERT_TRUE(MLPutMessage(link_, MLTerminateMessage));
  auto start = Clock::now();
  MLClose(link_);
  link_ = nullptr;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "waited out the grace";
  qelmlink_set_timeouts(-1, -1);
  EXPECT_NE(kill(pid_t(pid), 0), 0) << "the program outlived its close";
}

// Names that once ran another program than the one named.
TEST_F(Launch, ANameThatIsNoProgramRunsNothingElse) {
  char dir[] = "/tmp/qelmlink-named-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string sh = std::string(dir) + "/sh", marker = std::string(dir) + "/ran";
  std::ofstream(sh) << "not a program\n";  // not executable either
  for (std::string command : {sh + " -c \"touch " + marker + "\"", std::string(dir) + " -c \"touch " + marker + "\"",
                              "/no/such/sh -c \"touch " + marker + "\"", std::string("/dir with space/prog")}) {
    SCOPED_TRACE(command);
    int err = -1;
    EXPECT_EQ(open(command, &err), nullptr);
    EXPECT_EQ(err, MLENOTEXE);
  }
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "another program ran";
  unlink(sh.c_str());
  rmdir(dir);
}

}  // namespace
