// Allocation failures, one at a time: the Nth allocation fails, for N = 0, 1,
// 2, ... until the work completes without reaching it. Each time the call
// that met it reports MLEMEM, leaves the link usable once the error is
// cleared, and leaves no program behind; the leak checker of the sanitizer
// build sees the rest.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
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
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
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
