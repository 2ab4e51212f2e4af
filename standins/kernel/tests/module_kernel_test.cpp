// The module with its own launch command and this kernel, over the real
// link library: what a MATLAB caller gets back.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "doubles/fake_host.h"
#include "link/link.h"

namespace {

class ModuleWithKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *path = getenv("PATH");
    old_path_ = path ? path : "";
    // The staged kernel's directory goes first, so that the module's launch command finds this
    // kernel before any other on the PATH.
    setenv("PATH", (std::string(QELM_STAGE_BIN) + ":" + old_path_).c_str(), 1);
    FakeHost::reset();
  }
  void TearDown() override {
    call("close");
    FakeHost::unload();
    FakeHost::reset();
    setenv("PATH", old_path_.c_str(), 1);
    errno = 0;
    // With WNOHANG, waitpid returns 0 for a child still running and a pid for an unreaped one;
    // only -1 with ECHILD proves that none is left. __WALL also covers children that end without
    // SIGCHLD.
    EXPECT_TRUE(waitpid(-1, nullptr, WNOHANG | __WALL) == -1 && errno == ECHILD) << "a kernel was left behind";
  }
  static HostCallResult call(const std::string &text) { return FakeHost::call(1, {FakeHost::char_row(text)}); }

  std::string old_path_;
};

TEST_F(ModuleWithKernel, AnswersTheFirstCommands) {
  EXPECT_EQ(call("2+2").output_text(), "4");
  // This must come before x=5 below: the calls share one kernel session, and x is still a free
  // symbol here. The later 9 and 25 depend on that shared state as well.
  EXPECT_EQ(call("Integrate[x^2, x]").output_text(), "x^3/3");
  call("f[x_]:=x^2");
  EXPECT_EQ(call("f[3]").output_text(), "9");
  HostCallResult r = call("x=5;");
  EXPECT_TRUE(r.errors().empty());
  EXPECT_EQ(call("x^2").output_text(), "25");
}

TEST_F(ModuleWithKernel, DivisionByZeroGivesItsMessageAndResultInOneCall) {
  ASSERT_EQ(call("2+2").output_text(), "4");
  HostCallResult r = call("1/0");
  // The message arrives as printed text and the value as the output of the same call, so both are
  // checked on one result.
  EXPECT_NE(r.printed().find("Power::infy: Infinite expression 1/0 encountered."), std::string::npos)
      << r.printed();
  EXPECT_EQ(r.output_text(), "ComplexInfinity");
}

TEST_F(ModuleWithKernel, SyntaxErrorIsShownAndTheNextCommandWorks) {
  HostCallResult r = call("2+)");
  EXPECT_NE(r.printed().find("^ Syntax Error"), std::string::npos) << r.printed();
  EXPECT_EQ(call("3*3").output_text(), "9");
}

TEST_F(ModuleWithKernel, FileTypeCommandsComeBackAsText) {
  ASSERT_EQ(call("2+2").output_text(), "4");
  EXPECT_EQ(call("{1, 2, 3} /. 2 -> b").output_text(), "{1, b, 3}");
  // A command without a value of its own comes back as the text Null, not as an empty output.
  EXPECT_EQ(call("Clear[f]").output_text(), "Null");
}

}  // namespace
