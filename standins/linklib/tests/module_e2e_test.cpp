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

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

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

// A program named MathKernel in the current folder is never what an empty
// or relative PATH entry finds: the launch fails and says what it tried.
TEST_F(ModuleOverLinkLibrary, AKernelInTheCurrentFolderIsNotLaunchedThroughPath) {
  char dir[] = "/tmp/qelmlink-cwd-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string here = dir, marker = here + "/ran";
  mkdir((here + "/bin").c_str(), 0755);
  for (const std::string &program : {here + "/MathKernel", here + "/bin/MathKernel"}) {
    // A shell builtin: PATH holds no folder to find a touch in.
    std::ofstream(program) << "#!/bin/sh\necho ran >" << marker << "\n";
    chmod(program.c_str(), 0755);
  }
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  char tried[512];
  snprintf(tried, sizeof tried, QELM_status_row_of(QELM_LINE_LAUNCH_TRIED)->message,
           "\"C:\\Program Files\\Wolfram Research\\Mathematica\\6.0\\MathKernel\" -mathlink", MLENOTEXE,
           "the program was not found or is not executable");
  for (const char *path : {":", ".", "bin", ":.:bin:/nonexistent"}) {
    SCOPED_TRACE(std::string("PATH=") + path);
    setenv("PATH", path, 1);
    HostCallResult r = call("2+2");
    EXPECT_EQ(r.printed(), tried);
    EXPECT_EQ(r.identifiers(), std::vector<std::string>{QELM_status_row_of(QELM_LINE_OPEN_FAILED)->identifier});
    EXPECT_EQ(QELMLINK_link, nullptr);
  }
  EXPECT_EQ(chdir(old_cwd), 0);
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the current folder's MathKernel ran";
  unlink(marker.c_str());
  unlink((here + "/MathKernel").c_str());
  unlink((here + "/bin/MathKernel").c_str());
  rmdir((here + "/bin").c_str());
  rmdir(dir);
}

}  // namespace
