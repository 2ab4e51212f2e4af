// One call's flow: the ways, what plhs[0] holds, and the trace lines.
#include <functional>

#include "tests/fixture.h"

namespace {

// Runs whole calls through the fake host and checks what the caller gets back: the output slot,
// the printed and raised lines and, with debug on, the trace lines. The calls range from reports
// that start no link, through commands answered by a scripted kernel, to string conversions made
// to fail at a chosen copy. A kernel has to be scripted before the call that launches it. Tests
// that leave its first prompt unread clear check_strings_at_end, because TearDown otherwise
// verifies the strings before it closes the link.
class FlowTest : public ModuleTest {
 protected:
  // Answers one command only; a test that sends a second one must script another reply.
  static MLLinkScript &answering_four() {
    MLLinkScript &k = kernel();
    k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[2]:= ");
    return k;
  }
};

// Debug is on, yet the argument count line is all that prints: this way out skips the trace lines
// at the tail.
TEST_F(FlowTest, NoArgumentLeavesTheOutputSlotAndStartsNothing) {
  QELM_debug_status = QELM_DEBUG_ON;
  HostCallResult r = FakeHost::call(1, {});
  EXPECT_EQ(r.output(), nullptr);
  EXPECT_EQ(r.log, (std::vector<HostLogEntry>{
                       {HostChannel::Print, kNrhs}}));
  EXPECT_EQ(ScriptedMathLink::initialized_environments(), 0);
}

TEST_F(FlowTest, ImmediateReportsKeepTheCopyOfTheFirstArgument) {
  mxArray *number = FakeHost::scalar(7);
  HostCallResult two_args = FakeHost::call(1, {FakeHost::char_row("2+2"), number});
  EXPECT_EQ(two_args.output_text(), "2+2");
  // Seen through a host whose error call comes back: the copy is there too.
  FakeHost::set_error_mode(HostErrorMode::Return);
  // When the error call unwinds, the caller gets no result to look at. Letting it return exposes
  // the slot, and the Double class shows that it holds the copy of the number.
  HostCallResult numeric = FakeHost::call(1, {number});
  ASSERT_NE(numeric.output(), nullptr);
  EXPECT_EQ(FakeHost::class_of(numeric.output()), HostClass::Double);
  EXPECT_EQ(ScriptedMathLink::initialized_environments(), 0);
}

// The slot first holds a copy of the argument, 2+2, so reading 4 proves it was replaced. The
// checks after it show that the call kept no link string or host block.
TEST_F(FlowTest, CommandResultReplacesThePreset) {
  answering_four();
  HostCallResult r = call("2+2");
  EXPECT_EQ(r.output_text(), "4");
  EXPECT_TRUE(r.log.empty());
  EXPECT_EQ(ScriptedMathLink::sent_packets(), std::vector<std::string>{"EnterTextPacket[\"2+2\"]"});
  EXPECT_EQ(QELM_matlabcall_matlab_output, nullptr);
  EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
  EXPECT_EQ(FakeHost::live_blocks(), 0u);
}

// The exchange works in both directions: the carriage return in the command goes out as a line
// feed, and the line feed in the answer comes back as a carriage return.
TEST_F(FlowTest, ResultCrossesBackWithItsLineFeedsExchanged) {
  kernel().reply().packet(RETURNTEXTPKT).str("x\ny").packet(INPUTNAMEPKT).str("In[2]:= ");
  HostCallResult r = call("a\rb");
  EXPECT_EQ(r.output_text(), "x\ry");
  EXPECT_EQ(ScriptedMathLink::sent_packets(), std::vector<std::string>{"EnterTextPacket[\"a\nb\"]"});
}

TEST_F(FlowTest, FailedInputConversionSendsNothingAndReportsIt) {
  answering_four();
  // The keyword copy succeeds; the command's own copy fails.
  FakeHost::fail_get_string_at(2);
  HostCallResult r = call("2+2");
  EXPECT_EQ(r.errors(), std::vector<std::string>{kInvalidStatus});
  EXPECT_TRUE(r.unwound);
  EXPECT_TRUE(ScriptedMathLink::sent_packets().empty());
  check_strings_at_end = false;  // the kernel's first prompt is still unread
}

TEST_F(FlowTest, FailedResultConversionReportsAndGivesTheTextBack) {
  struct Case { const char *command; std::function<void(MLLinkScript &)> reply; } cases[] = {
      {"2+2", [](MLLinkScript &k) { k.packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[2]:= "); }},
      // A reply without a result becomes an empty row, which can fail too.
      {"x=5;", [](MLLinkScript &k) { k.packet(INPUTNAMEPKT).str("In[2]:= "); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    next_case();
    MLLinkScript &k = kernel();
    c.reply(k.reply());
    // Replies are used in order: the first belongs to the case's command, this one to the 3*3 that
    // follows.
    k.reply().packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("9").packet(INPUTNAMEPKT).str("In[3]:= ");
    // The first string created in the call is its result, so the kernel has already answered when
    // the failure strikes.
    FakeHost::fail_create_string_at(1);
    HostCallResult r = call(c.command);
    EXPECT_EQ(r.errors(), std::vector<std::string>{kInvalidStatus});
    EXPECT_TRUE(r.unwound);
    // The host ended the call in its error: the next call gives back what it held.
    EXPECT_EQ(call("3*3").output_text(), "9");
    // The raised error cut the first call off before its cleanup, so a count of zero here depends
    // on the second call releasing the leftover text as well as its own.
    EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
  }
}

TEST_F(FlowTest, CommandWithANulIsRefusedBeforeAnythingIsSent) {
  // Not even a keyword: the part before the NUL must not count.
  for (const std::string &command : {std::string("2+2\0; Quit[]", 12), std::string("close\0", 6)}) {
    SCOPED_TRACE(command.c_str());
    next_case();
    kernel();
    HostCallResult r = FakeHost::call(1, {FakeHost::char_row(command)});
    EXPECT_EQ(r.prints(), std::vector<std::string>{kInvalidInputs});
    EXPECT_TRUE(r.errors().empty());
    // The refusal is printed, not raised, so the call returns normally with the copy of its
    // argument, NUL included.
    EXPECT_EQ(r.output_text(), command);
    EXPECT_TRUE(ScriptedMathLink::sent_packets().empty());
    check_strings_at_end = false;  // the kernel's first prompt is still unread
  }
}

std::vector<std::string> prints_of(const HostCallResult &r) { return r.prints(); }

TEST_F(FlowTest, TracedCommandPrintsItsLinesInOrder) {
  answering_four();
  QELM_debug_status = QELM_DEBUG_ON;
  HostCallResult r = call("2+2");
  EXPECT_EQ(r.output_text(), "4");
  // The call itself opens the link, so the handle for the expected line can be looked up only
  // afterwards.
  MLINK link = ScriptedMathLink::last_link();
  // The whole list is compared, so adding, dropping or moving a trace line on this path means
  // changing it here too.
  EXPECT_EQ(prints_of(r),
            (std::vector<std::string>{
                "QELM_matlabcall_mxarray_to_cstring() --> 2+2 \n",
                "QELM_matlabcall_data_matlab_to_mathematica() --> ready to MLActivate() the link of " + handle_text(link) + " \n",
                "mxDuplicateArray() --> OK \n",
                "QELM_matlabcall_cstring_to_mxarray() --> 4 \n",
                "2nd status from QELM_matlabcall_mathlink_close(), QELM_matlabcall_mxFree() --> 4 \n",
                "Out of [1] ~ [4] options , ready to return...\n",
                "QELM_matlabcall_error_handling() --> status = 0\n",
                "ready to QELM_matlabcall_mxFree() --> input_string = 2+2\n",
                " get into input_string free IF() --> input_string = 2+2\n",
                "QELM_matlabcall_mxFree() --> Checked all cache memory tables by MATLAB... \n",
                "MLReleaseString() --> status = 0\n",
                "Ready to retun now --> OK \n",
            }));
}

TEST_F(FlowTest, TracedHelpAndCatchAllPrintTheTailLines) {
  // The two-row array ends in an error report, so its case needs the host whose error call
  // returns; otherwise the tail would be cut off. Neither argument becomes a command string, hence
  // the (null) in the expected lines.
  struct Case { mxArray *arg; HostErrorMode mode; int status; } cases[] = {
      {FakeHost::char_row("?"), HostErrorMode::Unwind, 0},
      {FakeHost::char_rows({"ab", "cd"}), HostErrorMode::Return, 8000},
  };
  for (const Case &c : cases) {
    QELM_debug_status = QELM_DEBUG_ON;
    FakeHost::set_error_mode(c.mode);
    HostCallResult r = FakeHost::call(1, {c.arg});
    std::vector<std::string> prints = r.prints();
    // Guards the iterator arithmetic below: with fewer than four lines, end() - 4 would point
    // before the start.
    ASSERT_GE(prints.size(), 4u);
    std::vector<std::string> tail(prints.end() - 4, prints.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Out of [1] ~ [4] options , ready to return...\n",
                                              "QELM_matlabcall_error_handling() --> status = " + std::to_string(c.status) + "\n",
                                              "ready to QELM_matlabcall_mxFree() --> input_string = (null)\n",
                                              "Ready to retun now --> OK \n"}));
  }
}

// Same array as above, but here the error unwinds. It is raised between the ready to return line
// and the status line, so only the former is seen.
TEST_F(FlowTest, TracedTailEndsAtAnErrorReport) {
  QELM_debug_status = QELM_DEBUG_ON;
  HostCallResult r = FakeHost::call(1, {FakeHost::char_rows({"ab", "cd"})});
  EXPECT_TRUE(r.unwound);
  EXPECT_EQ(r.prints(), std::vector<std::string>{"Out of [1] ~ [4] options , ready to return...\n"});
  EXPECT_EQ(r.errors().size(), 1u);
}

TEST_F(FlowTest, TracedCloseShowsNoFlowLines) {
  answering_four();
  (void)call("2+2");
  // Switched on after the first command, so that only the close runs traced.
  QELM_debug_status = QELM_DEBUG_ON;
  HostCallResult r = call("close");
  EXPECT_EQ(r.prints(), std::vector<std::string>{kClosed});
}

TEST_F(FlowTest, TracedFailedConversionStaysInsideTheBlock) {
  kernel();
  QELM_debug_status = QELM_DEBUG_ON;
  FakeHost::fail_get_string_at(2);
  HostCallResult r = call("2+2");
  std::vector<std::string> prints = r.prints();
  ASSERT_FALSE(prints.empty());
  // The host wrote nothing: what is shown stays inside the block.
  const std::string prefix = "QELM_matlabcall_mxarray_to_cstring() --> ";
  EXPECT_EQ(prints.front().compare(0, prefix.size(), prefix), 0);
  // Allows at most 6 characters of content, plus the space and line feed that end the trace line.
  EXPECT_LE(prints.front().size(), prefix.size() + 6 + 2);
  check_strings_at_end = false;
}

// A character array of two rows is neither a keyword nor a command, so it falls through to the
// last way, which raises.
TEST_F(FlowTest, CatchAllReportsUnknownInputs) {
  HostCallResult r = FakeHost::call(1, {FakeHost::char_rows({"ab", "cd"})});
  EXPECT_EQ(r.errors(), std::vector<std::string>{
                            kUnknownInputs});
  EXPECT_TRUE(r.unwound);
}

}  // namespace
