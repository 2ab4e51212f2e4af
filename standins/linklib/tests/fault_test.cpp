// Allocation failures, one at a time: the Nth allocation fails, for N = 0, 1,
// 2, ... until the work completes without reaching it. Each time the call
// that met it reports MLEMEM, leaves the link usable once the error is
// cleared, and leaves no program behind; the leak checker of the sanitizer
// build sees the rest. Then the same for the platform's calls.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/mathlink_api.h"
#include "qelmlink_testing.h"

namespace {

std::atomic<long> g_allocations_left{-1};  // before one fails; -1: none fails

// True when the fault was met since it was armed.
bool disarm() { return g_allocations_left.exchange(-1) == -2; }

void *allocate(size_t n) {
  long left = g_allocations_left.load();
  if (left == 0) {
    g_allocations_left = -2;
    throw std::bad_alloc();
  }
  if (left > 0) g_allocations_left = left - 1;
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

bool no_children() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG | __WALL) == -1 && errno == ECHILD;
}

// Quoted by hand: building the name would allocate while the fault is armed.
MLINK open_kernel(MLENV env, int *err) {
  const char *argv[] = {"host", "-linkname", "\"" QELMLINK_TESTKERNEL "\" kernel", "-linkmode", "Launch"};
  return MLOpenArgcArgv(env, 5, const_cast<char **>(argv), err);
}

TEST(AllocationFaults, AFailedOpenReportsItAndLeavesNoProgram) {
  MLENV env = MLInitialize(nullptr);
  ASSERT_NE(env, nullptr);
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    int err = -1;
    g_allocations_left = n;
    MLINK link = open_kernel(env, &err);
    bool met = disarm();
    if (met && !link) {
      EXPECT_EQ(err, MLEMEM);
    } else {
      ASSERT_NE(link, nullptr);
      EXPECT_EQ(err, MLEOK);
      MLClose(link);
    }
    ASSERT_TRUE(no_children());
    if (!met) break;
  }
  MLDeinitialize(env);
}

// One step of a round trip, retried once after a failed allocation.
template <class Step>
void step(MLINK link, bool *met, Step &&run) {
  if (run()) return;
  ASSERT_TRUE(disarm() || *met) << "failed without the fault: " << MLErrorMessage(link);
  *met = true;
  ASSERT_EQ(MLError(link), MLEMEM);
  ASSERT_TRUE(MLClearError(link));
  ASSERT_TRUE(run()) << "again after the failure: " << MLErrorMessage(link);
}

TEST(AllocationFaults, ARoundTripSurvivesAFailedAllocationAnywhere) {
  MLENV env = MLInitialize(nullptr);
  ASSERT_NE(env, nullptr);
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    int err = -1;
    MLINK link = open_kernel(env, &err);
    ASSERT_NE(link, nullptr);
    g_allocations_left = n;
    bool met = false;
    std::string reply;
    step(link, &met, [&] { return MLActivate(link) != 0; });
    step(link, &met, [&] { return MLPutFunction(link, "EnterTextPacket", 1) != 0; });
    step(link, &met, [&] { return MLPutString(link, "2+2") != 0; });
    step(link, &met, [&] { return MLEndPacket(link) != 0; });
    for (int packet = 0; packet != RETURNTEXTPKT && !HasFatalFailure();) {
      step(link, &met, [&] { return (packet = MLNextPacket(link)) != ILLEGALPKT; });
      if (packet != RETURNTEXTPKT) continue;
      const char *s = nullptr;
      step(link, &met, [&] { return MLGetString(link, &s) != 0; });
      reply = s ? s : "<none>";
      MLReleaseString(link, s);
    }
    met = disarm() || met;
    EXPECT_EQ(reply, "4") << "the stream stayed whole";
    EXPECT_EQ(qelmlink_outstanding_strings(link), 0);
    MLClose(link);
    ASSERT_TRUE(no_children());
    if (!met) break;
  }
  MLDeinitialize(env);
}

// Platform calls, one at a time, as the allocations above: the Nth call of
// a whole session (open, handshake, a round trip, close) fails. The step that
// meets it fails with the error that says so, the others are not reached or
// go on (a call with a fallback), and after the close no program, watcher,
// descriptor or string is left.

int open_descriptors() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (struct dirent *e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n - 1;  // the directory's own
}

constexpr int kPlatformError = EMFILE;

// What went wrong in the session with call n failing; empty when all held.
// *met tells whether the session reached call n.
std::string session_with_failing_call(MLENV env, long n, bool *met) {
  int descriptors = open_descriptors();
  qelmlink_fail_platform_call(n, kPlatformError);
  int err = -1;
  MLINK link = open_kernel(env, &err);
  std::string problem;
  // A step that failed: the link must be dead and say why.
  auto dead = [&](const char *step) {
    std::string why = MLErrorMessage(link);
    if (MLError(link) != MLEDEAD)
      problem = std::string(step) + " failed with error " + std::to_string(MLError(link)) + ": " + why;
    else if (why.find(std::strerror(kPlatformError)) == std::string::npos && why.find("memory") == std::string::npos)
      problem = std::string(step) + " failed without saying why: " + why;
  };
  std::string reply;
  if (!link) {
    if (err != MLELAUNCH) problem = "the open failed with " + std::to_string(err);
  } else if (!MLActivate(link)) {
    dead("the activation");
  } else if (!MLPutFunction(link, "EnterTextPacket", 1) || !MLPutString(link, "2+2") || !MLEndPacket(link)) {
    dead("a put");
  } else {
    for (int packet = 0; packet != RETURNTEXTPKT;) {
      packet = MLNextPacket(link);
      if (packet == ILLEGALPKT) {
        dead("a read");
        break;
      }
      if (packet != RETURNTEXTPKT) continue;
      const char *s = nullptr;
      if (!MLGetString(link, &s)) {
        dead("a string's read");
        break;
      }
      reply = s;
      MLReleaseString(link, s);
    }
    if (problem.empty() && !reply.empty() && reply != "4") problem = "the reply was " + reply;
  }
  if (link && qelmlink_outstanding_strings(link) != 0) problem = "strings left unreleased";
  MLClose(link);
  *met = qelmlink_platform_fault_met() != 0;
  if (problem.empty() && !*met && reply != "4") problem = "failed without the fault";
  if (problem.empty() && !no_children()) problem = "a process was left behind";
  if (problem.empty() && open_descriptors() != descriptors)
    problem = "descriptors: " + std::to_string(descriptors) + " before, " + std::to_string(open_descriptors()) + " after";
  return problem;
}

// Every call in turn; the first problem, or empty. Also run where the
// standard descriptors are closed, so that the link's own land on them.
std::string every_call_failing_in_turn() {
  MLENV env = MLInitialize(nullptr);
  if (!env) return "no environment";
  std::string problem;
  for (long n = 0; problem.empty(); ++n) {
    bool met = false;
    problem = session_with_failing_call(env, n, &met);
    if (!problem.empty()) problem = "call " + std::to_string(n) + ": " + problem;
    if (!met) break;
    if (n > 100000) problem = "no end to the calls";
  }
  MLDeinitialize(env);
  return problem;
}

TEST(PlatformFaults, EachCallOfASessionFailsCleanly) {
  ASSERT_TRUE(no_children());
  EXPECT_EQ(every_call_failing_in_turn(), "");
}

TEST(PlatformFaults, AHostWithoutStandardInputAndOutputLaunchesAndFailsCleanly) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(0);
    close(1);
    // The kernel still gets exactly its three standard descriptors.
    MLENV env = MLInitialize(nullptr);
    const char *argv[] = {"host", "-linkname", "\"" QELMLINK_TESTKERNEL "\" fds", "-linkmode", "Launch"};
    int err = -1;
    MLINK link = MLOpenArgcArgv(env, 5, const_cast<char **>(argv), &err);
    std::string problem;
    const char *s = nullptr;
    if (!link || !MLActivate(link) || MLNextPacket(link) != TEXTPKT || !MLGetString(link, &s))
      problem = "no launch: " + std::string(link ? MLErrorMessage(link) : "no link");
    else if (std::string(s) != "0 1 2")
      problem = std::string("the kernel holds ") + s;
    if (s) MLReleaseString(link, s);
    MLClose(link);
    MLDeinitialize(env);
    if (problem.empty()) problem = every_call_failing_in_turn();
    if (!problem.empty()) fprintf(stderr, "%s\n", problem.c_str());
    _exit(problem.empty() ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the problem above";
}

}  // namespace

void *operator new(size_t n) { return allocate(n); }
void *operator new[](size_t n) { return allocate(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}
void *operator new[](size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
