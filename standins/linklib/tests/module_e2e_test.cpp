// The module over the real link library: the host double calls mexFunction,
// and the module's own launch command finds the test kernel as MathKernel on
// PATH.
#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "doubles/fake_host.h"
#include "link/link.h"
#include "qelmlink_testing.h"

namespace {

bool no_children() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG | __WALL) == -1 && errno == ECHILD;
}

class ModuleOverLinkLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *path = getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", (std::string(QELMLINK_TESTKERNEL_PATH) + ":" + old_path_).c_str(), 1);
    FakeHost::reset();
    ASSERT_EQ(QELMLINK_link, nullptr);
  }
  void TearDown() override {
    FakeHost::unload();
    FakeHost::reset();
    setenv("PATH", old_path_.c_str(), 1);
    EXPECT_TRUE(no_children()) << "a kernel was left behind";
  }
  static HostCallResult call(const std::string &text) { return FakeHost::call(1, {FakeHost::char_row(text)}); }

  std::string old_path_;
};

TEST_F(ModuleOverLinkLibrary, CommandsRunThroughALaunchedKernel) {
  HostCallResult r = call("2+2");
  EXPECT_EQ(r.output_text(), "4");
  EXPECT_TRUE(r.errors().empty());
  ASSERT_NE(QELMLINK_link, nullptr);
  long kernel = qelmlink_child_pid(QELMLINK_link);
  EXPECT_GT(kernel, 0);

  r = call("1 + 20 + 300");
  EXPECT_EQ(r.output_text(), "321");
  EXPECT_EQ(qelmlink_child_pid(QELMLINK_link), kernel) << "the link stays open between calls";
  // Line ends cross the host border exchanged and come back as they went.
  r = call("first\nsecond\r");
  EXPECT_EQ(r.output_text(), "first\nsecond\r");
  EXPECT_EQ(qelmlink_outstanding_strings(QELMLINK_link), 0);

  r = call("close");
  EXPECT_NE(r.printed().find("QELMLINK Mathlink is Closed ...ok \n"), std::string::npos) << r.printed();
  EXPECT_EQ(QELMLINK_link, nullptr);
  EXPECT_TRUE(no_children());

  // The next command launches a new kernel; unloading the module ends it.
  r = call("5+5");
  EXPECT_EQ(r.output_text(), "10");
  FakeHost::unload();
  EXPECT_TRUE(no_children());
}

TEST_F(ModuleOverLinkLibrary, KernelThatDiedIsReportedAndClosed) {
  HostCallResult r = call("2+2");
  ASSERT_EQ(r.output_text(), "4");
  ASSERT_NE(QELMLINK_link, nullptr);
  pid_t kernel = pid_t(qelmlink_child_pid(QELMLINK_link));
  ASSERT_GT(kernel, 0);
  // The kernel is gone (a zombie of its watcher's) before the next activation looks.
  int gone = int(syscall(SYS_pidfd_open, kernel, 0));
  ASSERT_GE(gone, 0);
  kill(kernel, SIGKILL);
  struct pollfd p = {gone, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  close(gone);

  r = call("3+3");
  EXPECT_FALSE(r.errors().empty()) << r.printed();
  r = call("close");  // finds the link in error and closes it
  EXPECT_EQ(QELMLINK_link, nullptr);
  EXPECT_TRUE(no_children());
}

}  // namespace
