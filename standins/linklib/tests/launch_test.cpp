/*
 * Checks how a command line becomes words and how the program's name becomes a file to run,
 * without launching anything. The splitting tests compare literal lines with the words expected
 * from them. The lookup tests pass PATH as an argument, so the process's own PATH plays no part,
 * but they do change the current folder, which the fixture sets up and restores around each test.
 * An empty result stands for "not found" throughout.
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

// The first word follows simpler rules than the rest: in "C:\dir\" the last backslash is kept and
// the quote still closes. In later words backslashes count only before a quote: a\\"b c" halves
// the two to one and opens a quoted part, giving a\b c, while a\\\"b gives one backslash and a
// literal quote. Inside quotes a doubled quote yields one, so the three that end ""hi""" are a
// literal quote and the closing one.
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

// A folder for PATH, and a current folder holding programs that no lookup
// may find there.
class ProgramLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_dir();
    make(dir_ + "/MathKernel", 0755);
    make(dir_ + "/Plain", 0644);
    mkdir((dir_ + "/Folder").c_str(), 0755);
    cwd_ = temp_dir();
    make(cwd_ + "/OnlyHere", 0755);
    // Backslashes are ordinary characters here, so this is a single file name; looking up the
    // given string unchanged would find it.
    make(cwd_ + "/C:\\w\\Kern", 0755);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    old_cwd_ = old;
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }
  void TearDown() override {
    // Leaves the folder before removing it, so the process does not stay in a deleted one.
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    for (const char *f : {"/MathKernel", "/Plain"}) unlink((dir_ + f).c_str());
    rmdir((dir_ + "/Folder").c_str());
    rmdir(dir_.c_str());
    for (const char *f : {"/OnlyHere", "/C:\\w\\Kern"}) unlink((cwd_ + f).c_str());
    // rmdir takes only an empty folder, so a test that adds files must remove them itself.
    rmdir(cwd_.c_str());
  }
  static std::string temp_dir() {
    char tmpl[] = "/tmp/qelmlink-path-XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    return tmpl;
  }
  // The stream is a temporary, closed before chmod runs; chmod then sets the mode exactly,
  // whatever the umask.
  static void make(const std::string &path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    chmod(path.c_str(), mode);
  }
  std::string dir_, cwd_, old_cwd_;
};

TEST_F(ProgramLookup, AsALoaderFindsIt) {
  // The missing first folder makes the lookup go on to a later entry.
  std::string path = "/nonexistent-dir:" + dir_;
  std::string found = dir_ + "/MathKernel";
  struct Case {
    std::string given;
    std::string want;
  } cases[] = {
      // A Windows path: its base name on PATH, never the path itself.
      {R"(C:\Program Files\Wolfram Research\Mathematica\6.0\MathKernel)", found},
      {R"(C:\Program Files\Wolfram Research\Mathematica\6.0\MathKernel.exe)", found},
      {R"(D:\x\MathKernel.EXE)", found},
      {"C:/x/MathKernel", found},
      {R"(C:\w\Kern)", ""},  // a file of that very name in the current folder
      {R"(C:\x\Plain)", ""},
      {R"(C:\x\)", ""},
      {R"(C:\x\..)", ""},
      {R"(C:\x\Missing)", ""},
      // A path with a slash: that file or nothing.
      {found, found},
      {"./OnlyHere", "./OnlyHere"},
      {"/elsewhere/MathKernel", ""},
      {dir_ + "/Plain", ""},   // not executable
      {dir_ + "/Folder", ""},  // a directory
      {"/dir", ""},            // what an unquoted "/dir with space/prog" names
      // A bare name: PATH only.
      {"MathKernel", found},
      {"OnlyHere", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(qlk::resolve_program(c.given, path.c_str()), c.want) << c.given;
}

// An empty or relative entry names the current folder or one below it:
// only PATH's absolute folders are searched, the current one only by its
// absolute name.
TEST_F(ProgramLookup, NeverInTheCurrentFolderThroughPath) {
  mkdir((cwd_ + "/bin").c_str(), 0755);
  // Real programs in both places, so a lookup that followed a relative entry would succeed and
  // show up as a mismatch.
  make(cwd_ + "/MathKernel", 0755);
  make(cwd_ + "/bin/MathKernel", 0755);
  const std::string windows = R"(C:\Program Files\Wolfram Research\Mathematica\6.0\MathKernel)";
  struct Case {
    std::string path, want;
  } cases[] = {
      {"", ""},
      {":", ""},
      {".", ""},
      {"./", ""},
      {"..", ""},
      {"bin", ""},
      {"./bin", ""},
      {":.:bin:", ""},
      {"::" + dir_ + "::", dir_},
      {".:" + dir_, dir_},
      {dir_ + ":.", dir_},
      {"bin:" + dir_, dir_},
      {cwd_ + ":" + dir_, cwd_},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("PATH=" + c.path);
    std::string want = c.want.empty() ? "" : c.want + "/MathKernel";
    EXPECT_EQ(qlk::resolve_program("MathKernel", c.path.c_str()), want);
    EXPECT_EQ(qlk::resolve_program(windows, c.path.c_str()), want);
    // OnlyHere exists just in the current folder, so it is expected only in the row that lists
    // that folder by its absolute name.
    EXPECT_EQ(qlk::resolve_program("OnlyHere", c.path.c_str()), c.want == cwd_ ? cwd_ + "/OnlyHere" : "");
  }
  unlink((cwd_ + "/bin/MathKernel").c_str());
  rmdir((cwd_ + "/bin").c_str());
  unlink((cwd_ + "/MathKernel").c_str());
}

// Both folders hold an executable MathKernel, so only their order in PATH can decide.
TEST_F(ProgramLookup, EarlierPathEntriesWin) {
  char tmpl[] = "/tmp/qelmlink-path2-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string first = tmpl;
  make(first + "/MathKernel", 0755);
  std::string path = first + ":" + dir_;
  EXPECT_EQ(qlk::resolve_program("MathKernel", path.c_str()), first + "/MathKernel");
  // TearDown does not know this folder.
  unlink((first + "/MathKernel").c_str());
  rmdir(first.c_str());
}

}  // namespace
