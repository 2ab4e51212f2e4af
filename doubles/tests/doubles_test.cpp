// The doubles' own logic where a slip would hide a fault in the module.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>

#include "doubles/fake_host.h"
#include "doubles/scripted_mathlink.h"

namespace {

// Tests the fake host and the scripted link directly. The fixture resets both doubles around each
// test, which then scripts a link or arms a failure, calls the host and link functions itself or
// through FakeHost::call_entry, and compares return values and logs. Misuse has to raise a test
// failure: EXPECT_NONFATAL_FAILURE catches it and requires exactly one, containing the given text.
// The globals carry pointers and handles out of the plain functions that obtain them.
void *g_block;
mxArray *g_array;
MLENV g_env;
MLINK g_link;
MLINK g_other;
const char *g_text;

class DoublesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeHost::reset();
    ScriptedMathLink::reset();
  }
  void TearDown() override {
    FakeHost::reset();
    ScriptedMathLink::reset();
  }
};

// Sets its output before the error, so the test can see whether a call that is cut off loses an
// output already made. The second print shows whether control came back from mexErrMsgTxt.
void print_error_print(int, mxArray *plhs[], int, const mxArray *prhs[]) {
  plhs[0] = mxDuplicateArray(prhs[0]);
  mexPrintf("before %d\n", 1);
  mexErrMsgTxt("boom");
  mexPrintf("after\n");
}

TEST_F(DoublesTest, ErrorCallEndsTheCallUnlessToldToReturn) {
  const mxArray *arg = FakeHost::char_row("x");
  HostCallResult cut = FakeHost::call_entry(print_error_print, 1, {arg});
  EXPECT_TRUE(cut.unwound);
  EXPECT_EQ(cut.log, (std::vector<HostLogEntry>{{HostChannel::Print, "before 1\n"}, {HostChannel::Error, "boom"}}));
  EXPECT_TRUE(cut.outputs.empty());

  FakeHost::set_error_mode(HostErrorMode::Return);
  HostCallResult back = FakeHost::call_entry(print_error_print, 1, {arg});
  EXPECT_FALSE(back.unwound);
  EXPECT_EQ(back.log, (std::vector<HostLogEntry>{{HostChannel::Print, "before 1\n"},
                                                 {HostChannel::Error, "boom"},
                                                 {HostChannel::Print, "after\n"}}));
  EXPECT_EQ(back.output_text(), "x");
  // FakeHost::log() runs on across calls, two entries from the first and three from the second,
  // while the log in each result holds that call's entries alone.
  EXPECT_EQ(FakeHost::log().size(), 5u);
}

// Makes a block, an array and an output but hands back only the output, so the end of the call has
// one of each kind to reclaim and one array to spare.
void keep_things(int, mxArray *plhs[], int, const mxArray *[]) {
  g_block = mxMalloc(8);
  g_array = mxCreateString("dropped");
  plhs[0] = mxCreateString("kept");
}

TEST_F(DoublesTest, CallReclaimsWhatItMadeAndOutputsOutliveIt) {
  HostCallResult r = FakeHost::call_entry(keep_things, 1, {FakeHost::scalar(1)});
  EXPECT_EQ(FakeHost::live_blocks(), 0u);
  EXPECT_FALSE(FakeHost::is_live(g_array));
  ASSERT_TRUE(FakeHost::is_live(r.output()));
  EXPECT_EQ(r.output_text(), "kept");
  // A block taken back at the end of the call is reported in other words than one freed by hand,
  // which gives "already freed" in the next test.
  EXPECT_NONFATAL_FAILURE(mxFree(g_block), "reclaimed");
  EXPECT_NONFATAL_FAILURE(mxGetN(g_array), "not live");
}

TEST_F(DoublesTest, BadFreesFailTheTest) {
  g_block = mxMalloc(4);
  mxFree(g_block);
  EXPECT_NONFATAL_FAILURE(mxFree(g_block), "already freed");
  static char not_ours[4];
  EXPECT_NONFATAL_FAILURE(mxFree(not_ours), "never gave out");
  mxFree(nullptr);
  // Calls are counted, not blocks released: the valid free, the repeated one, the foreign pointer
  // and the null pointer make 4.
  EXPECT_EQ(FakeHost::free_calls(), 4);
}

void read_first_argument(int, mxArray *[], int, const mxArray *prhs[]) { mxIsChar(prhs[0]); }

TEST_F(DoublesTest, ReadingAnAbsentArgumentFails) {
  EXPECT_NONFATAL_FAILURE(FakeHost::call_entry(read_first_argument, 0, {}), "no input");
}

TEST_F(DoublesTest, StringCopyTruncationFollowsTheSetting) {
  mxArray *a = FakeHost::char_rows({"ab", "cd"});
  char buf[8];
  EXPECT_EQ(mxGetM(a), 2u);
  EXPECT_EQ(mxGetN(a), 2u);
  EXPECT_EQ(mxGetString_730(a, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "acbd");  // column-major, as hosts copy

  std::memset(buf, 'z', sizeof buf);
  // A size of 3 leaves room for two characters and the terminator, so "acbd" is cut to "ac" and
  // the copy returns 1.
  EXPECT_EQ(mxGetString_730(a, buf, 3), 1);
  EXPECT_STREQ(buf, "ac");
  FakeHost::set_truncation(HostTruncation::WriteNothing);
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(mxGetString_730(a, buf, 3), 1);
  EXPECT_EQ(buf[0], 'z');

  // Counting starts when the failure is armed: the three copies above do not count, and of the
  // next three only the second fails.
  FakeHost::fail_get_string_at(2);
  EXPECT_EQ(mxGetString_730(a, buf, sizeof buf), 0);
  EXPECT_EQ(mxGetString_730(a, buf, sizeof buf), 1);
  EXPECT_EQ(mxGetString_730(a, buf, sizeof buf), 0);
  EXPECT_EQ(mxGetString_730(FakeHost::scalar(2), buf, sizeof buf), 1);
}

TEST_F(DoublesTest, MallocFailsOnTheChosenCall) {
  FakeHost::fail_malloc_at(2);
  EXPECT_NE(mxMalloc(1), nullptr);
  EXPECT_EQ(mxMalloc(1), nullptr);
  EXPECT_NE(mxMalloc(1), nullptr);
}

// ASSERT_EQ needs a function returning void, and when it fails it leaves only this helper; the
// calling test goes on.
void open_one() {
  g_env = MLInitialize(nullptr);
  int err = -1;
  static char a0[] = "p", a1[] = "-linkname", a2[] = "k", a3[] = "-linkmode", a4[] = "Launch", a5[] = "-linkprotocol",
              a6[] = "Pipe";
  static char *argv[] = {a0, a1, a2, a3, a4, a5, a6};
  g_link = MLOpenArgcArgv(g_env, 6, argv, &err);
  ASSERT_EQ(err, MLEOK);
}

TEST_F(DoublesTest, OpenLogsSevenEntriesAndHandlesAreDistinct) {
  open_one();
  MLINK first = g_link;
  MLClose(first);
  open_one();
  EXPECT_NE(first, g_link);
  EXPECT_NE(g_link, nullptr);
  auto opens = ScriptedMathLink::calls_of("MLOpenArgcArgv");
  ASSERT_EQ(opens.size(), 2u);
  // The count is the argc that was passed, 6, while the logged args hold all seven entries, so the
  // last one, "Pipe", can be checked although argc stops before it.
  EXPECT_EQ(opens[0].count, 6);
  EXPECT_EQ(opens[0].args.back(), "Pipe");
  EXPECT_EQ(opens[0].args.size(), 7u);
  MLClose(g_link);
  MLDeinitialize(g_env);
}

TEST_F(DoublesTest, StringsMustComeBackOnceThroughTheirOwnOpenLink) {
  // Scripts go to links in the order they are opened: this one to open_one(), the one with "e" to
  // g_other.
  ScriptedMathLink::next_link().packet(TEXTPKT).str("a").str("b").str("c").str("d");
  open_one();
  ScriptedMathLink::next_link().packet(TEXTPKT).str("e");
  g_other = MLOpenArgcArgv(g_env, 0, nullptr, nullptr);
  ASSERT_EQ(MLNextPacket(g_link), TEXTPKT);

  ASSERT_TRUE(MLGetString(g_link, &g_text));
  EXPECT_STREQ(g_text, "a");
  MLReleaseString(g_link, g_text);
  EXPECT_NONFATAL_FAILURE(MLReleaseString(g_link, g_text), "twice");

  ASSERT_TRUE(MLGetString(g_link, &g_text));
  EXPECT_NONFATAL_FAILURE(MLReleaseString(g_other, g_text), "another link");

  ASSERT_TRUE(MLGetString(g_link, &g_text));
  // "c" is still held here, so the check has to complain; the release that follows settles it
  // before "d" is read.
  EXPECT_NONFATAL_FAILURE(ScriptedMathLink::verify_strings(), "never given back");
  MLReleaseString(g_link, g_text);

  ASSERT_TRUE(MLGetString(g_link, &g_text));
  MLClose(g_link);
  ScriptedMathLink::verify_strings();  // the close took it back
  EXPECT_NONFATAL_FAILURE(MLReleaseString(g_link, g_text), "closed");
  MLClose(g_other);
  MLDeinitialize(g_env);
}

TEST_F(DoublesTest, ReadsFollowTheScriptAndFailOnDemand) {
  ScriptedMathLink::next_link().packet(MESSAGEPKT).sym("Power").str("infy").packet(SYNTAXPKT).bad().integer(4);
  open_one();
  ASSERT_EQ(MLNextPacket(g_link), MESSAGEPKT);
  // A symbol is next: the get of a string fails, leaves it, and every read
  // fails until the error is cleared.
  EXPECT_EQ(MLGetString(g_link, &g_text), 0);
  EXPECT_EQ(MLError(g_link), MLEGSEQ);
  EXPECT_EQ(MLGetSymbol(g_link, &g_text), 0);
  ASSERT_TRUE(MLClearError(g_link));
  ASSERT_TRUE(MLGetSymbol(g_link, &g_text));
  MLReleaseString(g_link, g_text);
  // The next read fails although a string, "infy", is waiting and would otherwise be returned.
  ScriptedMathLink::fail_read_at(1);
  EXPECT_EQ(MLGetString(g_link, &g_text), 0);
  ASSERT_EQ(MLNextPacket(g_link), SYNTAXPKT);  // skips what was left unread
  int n = 0;
  // The bad() entry fails one read and is used up by it, so the next read gets 4 without
  // MLClearError. The mismatched read above differs: it left its entry in place and blocked
  // further reads until the error was cleared.
  EXPECT_EQ(MLGetInteger(g_link, &n), 0);
  ASSERT_TRUE(MLGetInteger(g_link, &n));
  EXPECT_EQ(n, 4);
  MLClose(g_link);
  MLDeinitialize(g_env);
}

TEST_F(DoublesTest, ReadingAheadOfTheKernelWouldBlock) {
  // What follows reply() is held back until the test has sent a packet; only the prompt can be
  // read at once.
  ScriptedMathLink::next_link().packet(INPUTNAMEPKT).str("In[1]:= ").reply().packet(RETURNTEXTPKT).str("4");
  open_one();
  EXPECT_EQ(MLNextPacket(g_link), INPUTNAMEPKT);
  // The inner EXPECT_EQ also checks the returned packet: any value but ILLEGALPKT would add a
  // second failure, and the outer macro accepts just one.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(MLNextPacket(g_link), ILLEGALPKT), "would block");
  EXPECT_EQ(MLError(g_link), MLEDEAD);
  EXPECT_EQ(MLClearError(g_link), 0);
  // MLClearError cannot lift MLEDEAD, so the test puts the link back in order itself before it
  // sends the command that releases the reply.
  ScriptedMathLink::set_error(g_link, MLEOK);
  MLPutFunction(g_link, "EvaluatePacket", 1);
  MLPutFunction(g_link, "ToString", 1);
  MLPutString(g_link, "2+2");
  MLEndPacket(g_link);
  EXPECT_EQ(ScriptedMathLink::sent_packets(), std::vector<std::string>{"EvaluatePacket[ToString[\"2+2\"]]"});
  EXPECT_EQ(MLNextPacket(g_link), RETURNTEXTPKT);
  MLClose(g_link);
  MLDeinitialize(g_env);
}

TEST_F(DoublesTest, EnvironmentsAreTracked) {
  ScriptedMathLink::next_link().open_gives_null();
  g_env = MLInitialize(nullptr);
  int err = 0;
  g_link = MLOpenArgcArgv(g_env, 0, nullptr, &err);
  EXPECT_EQ(g_link, nullptr);
  EXPECT_NE(err, MLEOK);
  g_link = MLOpenArgcArgv(g_env, 0, nullptr, &err);  // the script waits for this one
  EXPECT_NE(g_link, nullptr);
  EXPECT_EQ(err, MLEOK);
  EXPECT_NONFATAL_FAILURE(MLDeinitialize(g_env), "while link");
  MLClose(g_link);
  // The attempt made while the link was open was reported but still counted, so this one is the
  // second for the same environment.
  EXPECT_NONFATAL_FAILURE(MLDeinitialize(g_env), "twice");
  EXPECT_NONFATAL_FAILURE(MLOpenArgcArgv(g_env, 0, nullptr, nullptr), "deinitialized");
  g_env = MLInitialize(nullptr);
  EXPECT_NONFATAL_FAILURE(ScriptedMathLink::verify_environments(), "never deinitialized");
  MLDeinitialize(g_env);
  ScriptedMathLink::verify();
}

}  // namespace
