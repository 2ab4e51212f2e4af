// The banner, and the help keywords through the host's way in.
#include <vector>

#include "tests/fixture.h"

namespace {

// The expected help text, held once and compared by the tests below both when the help function is
// called directly and when a keyword goes through the host. Each element stands for one print
// call, so splitting or joining lines fails even if the joined text is the same. Blanks before a
// newline count too: the .m line of the first case ends in one, the .nb line does not.
const std::vector<std::string> kBanner = {
    "================================================================================================\n",
    " QELMLINK Toolbox for Matlab 7.x \n",
    "\n",
    "================================================================================================\n",
    ". \n",
    "QELM_Matlabcall Version 0.0.9.2 \n",
    ". \n",
    "Test Case List: \n",
    "\n",
    "1) General Case: \n",
    "   QELM_matlabcall_casetest.m \n",
    "   QELM_matlabcall_casetest.nb\n",
    "\n",
    "2) Call Mathematica Kernel by Matlab Script m-file : \n",
    "   QELM_matlabcall_demo_script.m \n",
    "\n",
    "3) Call Mathematica Kernel by Matlab Function m-file : \n",
    "   QELM_matlabcall_demo_function.m \n",
    "\n",
    "4) Draw a Mathematica Graphic as a Matlab Figure : \n",
    "   QELM_matlabcall_plot.m \n",
    "   QELM_matlabcall_image.m \n",
    "\n",
    "5) Kernel Messages and Expressions as Matlab Data : \n",
    "   QELM_matlabcall_eval.m \n",
    "   QELM_matlabcall_to_function.m \n",
    "\n",
    ". \n",
    "Documents in doc Folder...\n",
};

// Pairs each line with the Print channel, so comparing whole logs also rejects an error or any
// extra entry.
std::vector<HostLogEntry> banner_log() {
  std::vector<HostLogEntry> log;
  for (const std::string &line : kBanner) log.push_back({HostChannel::Print, line});
  return log;
}

TEST_F(ModuleTest, BannerIsOnePrintALineByteForByte) {
  QELM_matlabcall_help();
  const std::vector<HostLogEntry> &log = FakeHost::log();
  // Stops the test here on a wrong count, since the indexing below needs at least four entries.
  ASSERT_EQ(log.size(), 29u);
  // Built apart from the table, so a rule of the wrong length there is caught: 96 signs and a
  // newline.
  const std::string rule = std::string(96, '=') + "\n";
  EXPECT_EQ(log[0].text, rule);
  EXPECT_EQ(log[3].text, rule);
  EXPECT_EQ(log, banner_log());
  EXPECT_TRUE(ScriptedMathLink::calls().empty());
}

class HelpKeywordTest : public ModuleTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(HelpKeywordTest, PrintsTheBannerOnlyAndReturnsTheKeyword) {
  // The keyword comes back even when the host asks for no output (nlhs 0).
  for (int nlhs : {0, 1}) {
    HostCallResult r = call(GetParam(), nlhs);
    EXPECT_EQ(r.log, banner_log()) << "nlhs " << nlhs;
    EXPECT_FALSE(r.unwound);
    EXPECT_EQ(r.output_text(), GetParam());
  }
  // Calls accumulate over both rounds, so one check after the loop covers them: help neither
  // touches MathLink nor registers the exit callback.
  EXPECT_TRUE(ScriptedMathLink::calls().empty());
  EXPECT_EQ(QELMLINK_link, nullptr);
  EXPECT_EQ(FakeHost::atexit_calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(MixedCase, HelpKeywordTest,
                         ::testing::Values("help", "HELP", "Help", "hElP", "h", "H", "/h", "/H", "-h", "-H", "?"));

TEST_F(ModuleTest, HelpLeavesAnOpenLinkAsItWas) {
  kernel().reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str(
      "In[2]:= ");
  ASSERT_EQ(call("2+2").output_text(), "4");
  MLINK link = QELMLINK_link;
  ASSERT_NE(link, nullptr);
  int owed = QELM_prompts_owed, mode = QELM_input_mode, type = QELM_data_to_mathematica_type;
  int registered = QELM_is_registered_exit_function;
  size_t pending = ScriptedMathLink::pending(link);
  // Forgets the calls made by 2+2, so the empty list below speaks for help alone.
  ScriptedMathLink::clear_calls();

  HostCallResult r = call("Help");
  EXPECT_EQ(r.log, banner_log());
  EXPECT_TRUE(ScriptedMathLink::calls().empty());
  EXPECT_EQ(QELMLINK_link, link);
  EXPECT_TRUE(ScriptedMathLink::is_open(link));
  EXPECT_EQ(ScriptedMathLink::pending(link), pending);
  EXPECT_EQ(QELM_prompts_owed, owed);
  EXPECT_EQ(QELM_input_mode, mode);
  EXPECT_EQ(QELM_data_to_mathematica_type, type);
  EXPECT_EQ(QELM_is_registered_exit_function, registered);
  EXPECT_EQ(QELM_close_link, QELM_CLOSE_LINK_NONE);
}

}  // namespace
