/*
 * Checks the two steps between a launch command and a running program: splitting a command line
 * into arguments, and finding the executable that a program name stands for. The splitting cases
 * are a plain table run through split_command_line. The lookup cases share a fixture that builds a
 * scratch directory for each test and hand resolve_program an explicit path list made from it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "process_posix.h"

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules) {
  struct Case {
    const char *line;
    Args want;
  } cases[] = {
      {R"("C:\Program Files\Wolfram Research\Mathematica\6.0\MathKernel" -mathlink)",
       {R"(C:\Program Files\Wolfram Research\Mathematica\6.0\MathKernel)", "-mathlink"}},
      {R"(C:\bin\k.exe  -a	b)", {R"(C:\bin\k.exe)", "-a", "b"}},
      {R"(  k "two words" x)", {"k", "two words", "x"}},
      {R"(k a"b c"d)", {"k", "ab cd"}},
      {R"(k "")", {"k", ""}},
      {R"(k "say ""hi""")", {"k", R"(say "hi")"}},
      {R"(k \"q\")", {"k", R"("q")"}},
      {R"(k a\\"b c")", {"k", R"(a\b c)"}},
      {R"(k a\\\"b)", {"k", R"(a\"b)"}},
      {R"(k a\\b\)", {"k", R"(a\\b\)"}},
      {R"("C:\dir\" -x)", {R"(C:\dir\)", "-x"}},
      {R"("unterminated program)", {"unterminated program"}},
      {R"(k "unterminated arg)", {"k", "unterminated arg"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(qlk::split_command_line(c.line), c.want) << c.line;
}

class ProgramLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/qelmlink-path-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    make(dir_ + "/MathKernel", 0755);
    make(dir_ + "/Plain", 0644);
    mkdir((dir_ + "/Folder").c_str(), 0755);
  }
  void TearDown() override {
    unlink((dir_ + "/MathKernel").c_str());
    unlink((dir_ + "/Plain").c_str());
    rmdir((dir_ + "/Folder").c_str());
    rmdir(dir_.c_str());
  }
  // The temporary stream is closed at the end of its statement. The mode is set afterwards because
  // a newly created file gets no execute bit.
  static void make(const std::string &path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), mode);
  }
  std::string dir_;
};

TEST_F(ProgramLookup, GivenPathFirstThenBaseNameOnPath) {
  // The missing directory comes first, so a lookup succeeds only if the search goes on past an
  // entry that has no match.
  std::string path = "/nonexistent-dir:" + dir_;
  std::string found = dir_ + "/MathKernel";
  struct Case {
    std::string given;
    std::string want;
  } cases[] = {
      {found, found},
      {R"(C:\Program Files\Wolfram Research\Mathematica\6.0\MathKernel)", found},
      {R"(C:\Program Files\Wolfram Research\Mathematica\6.0\MathKernel.exe)", found},
      {R"(D:\x\MathKernel.EXE)", found},
      {"/elsewhere/MathKernel", found},
      {"MathKernel", found},
      {R"(C:\x\Plain)", ""},   // not executable
      {R"(C:\x\Folder)", ""},  // a directory
      {R"(C:\x\)", ""},
      {R"(C:\x\..)", ""},
      {R"(C:\x\Missing)", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(qlk::resolve_program(c.given, path.c_str()), c.want) << c.given;
}

TEST_F(ProgramLookup, EarlierPathEntriesWin) {
  char tmpl[] = "/tmp/qelmlink-path2-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string first = tmpl;
  make(first + "/MathKernel", 0755);
  std::string path = first + ":" + dir_;
  EXPECT_EQ(qlk::resolve_program("MathKernel", path.c_str()), first + "/MathKernel");
  // TearDown knows only dir_, so this test removes its second directory itself, the file first
  // because rmdir takes only an empty directory.
  unlink((first + "/MathKernel").c_str());
  rmdir(first.c_str());
}

}  // namespace
