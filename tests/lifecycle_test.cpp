// The link's lifecycle: opening with the launch vector, registration of the
// exit callback, "close", the active-link check, the exit callback, the reset.
#include <functional>

#include "tests/fixture.h"

namespace {

class LifecycleTest : public ModuleTest {
 protected:
  // A kernel that answers n commands with the results r1..rn.
  static MLLinkScript &answering(int n) {
    MLLinkScript &k = kernel();
    for (int i = 1; i <= n; i++) {
      k.reply().packet(OUTPUTNAMEPKT).str("Out[" + std::to_string(i) + "]= ").packet(RETURNTEXTPKT)
          .str("r" + std::to_string(i)).packet(INPUTNAMEPKT).str("In[" + std::to_string(i + 1) + "]:= ");
    }
    return k;
  }
};

TEST_F(LifecycleTest, FirstCommandLaunchesWithTheQuotedProgramAndCountSix) {
  answering(1);
  (void)call("2+2");
  std::vector<MLCall> opens = ScriptedMathLink::calls_of("MLOpenArgcArgv");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].count, 6);
  EXPECT_EQ(opens[0].args,
            (std::vector<std::string>{"QELMLINK_matlabcall", "-linkname",
                                      "\"C:\\Program Files\\Wolfram Research\\Mathematica\\6.0\\MathKernel\" -mathlink",
                                      "-linkmode", "Launch", "-linkprotocol", "Pipe"}));
}

TEST_F(LifecycleTest, OpensAndRegistersOnceAcrossCommands) {
  answering(3);
  for (const char *c : {"1", "2", "3"}) (void)call(c);
  EXPECT_EQ(ScriptedMathLink::count("MLOpenArgcArgv"), 1);
  EXPECT_EQ(FakeHost::atexit_calls(), 1);
  EXPECT_EQ(FakeHost::exit_callback(), &QELM_matlabcall_exit_hook);
  EXPECT_EQ(QELM_is_registered_exit_function, QELM_EXIT_FUNCTION_REGISTERED);
  EXPECT_EQ(ScriptedMathLink::count("MLActivate"), 3);
  EXPECT_EQ(QELM_close_link, QELM_CLOSE_LINK_NONE);
}

TEST_F(LifecycleTest, RefusedRegistrationIsTriedAfterTheNextOpen) {
  answering(1);
  FakeHost::set_atexit_answer(1);
  (void)call("1");
  EXPECT_EQ(QELM_is_registered_exit_function, QELM_EXIT_FUNCTION_UNREGISTERED);
  (void)call("close");
  answering(1);
  FakeHost::set_atexit_answer(0);
  (void)call("1");
  EXPECT_EQ(FakeHost::atexit_calls(), 2);
  EXPECT_EQ(QELM_is_registered_exit_function, QELM_EXIT_FUNCTION_REGISTERED);
}

TEST_F(LifecycleTest, CloseKeywordClosesResetsAndTheNextCommandRelaunches) {
  answering(1);
  (void)call("1");
  QELM_data_to_mathematica_type = QELM_INPUT_TYPE_FILE;
  QELM_input_mode = 1;
  for (const char *word : {"close", "CLOSE", "Close"}) {
    SCOPED_TRACE(word);
    if (QELMLINK_link == nullptr) {
      answering(1);
      (void)call("1");
    }
    HostCallResult r = call(word);
    EXPECT_EQ(r.log, (std::vector<HostLogEntry>{{HostChannel::Print, kClosed}}));
    EXPECT_EQ(r.output_text(), word);
    EXPECT_EQ(QELMLINK_link, nullptr);
    EXPECT_EQ(QELM_close_link, QELM_CLOSE_LINK_NONE);
    EXPECT_EQ(QELM_is_registered_exit_function, QELM_EXIT_FUNCTION_UNREGISTERED);
    EXPECT_EQ(QELM_input_mode, 0);
    EXPECT_EQ(QELM_debug_status, QELM_DEBUG_OFF);
    EXPECT_EQ(QELM_prompts_owed, 0);
    EXPECT_EQ(QELM_matlabcall_matlab_output, nullptr);
  }
  // The type of the last command sent survives the close.
  EXPECT_EQ(QELM_data_to_mathematica_type, QELM_INPUT_TYPE_GENERAL);
  EXPECT_EQ(ScriptedMathLink::open_links(), 0);
  answering(1);
  EXPECT_EQ(call("1").output_text(), "r1");
  EXPECT_EQ(ScriptedMathLink::opened_links(), 4);
  EXPECT_EQ(FakeHost::atexit_calls(), 4);
}

TEST_F(LifecycleTest, CloseOnALinkInErrorClosesItAndKeepsTheRegistration) {
  answering(2);
  (void)call("1");
  MLINK old = QELMLINK_link;
  ScriptedMathLink::set_error(old, MLEGSEQ);
  QELM_input_mode = 1;
  HostCallResult r = call("close");
  EXPECT_EQ(r.log, (std::vector<HostLogEntry>{{HostChannel::Print, kClosed}}));
  EXPECT_EQ(r.output_text(), "close");
  EXPECT_FALSE(ScriptedMathLink::is_open(old));
  EXPECT_EQ(QELM_is_registered_exit_function, QELM_EXIT_FUNCTION_REGISTERED);
  // The pending request died with the kernel that made it.
  EXPECT_EQ(QELM_input_mode, 0);
  answering(1);
  EXPECT_EQ(call("2").output_text(), "r1");
  EXPECT_EQ(FakeHost::atexit_calls(), 1);
  EXPECT_EQ(ScriptedMathLink::sent_packets().back(), "EnterTextPacket[\"2\"]");
}

TEST_F(LifecycleTest, CloseWithNoLinkPrintsTheNoLinkLineAndResets) {
  QELM_debug_status = QELM_DEBUG_ON;
  HostCallResult r = call("close");
  EXPECT_EQ(r.log, (std::vector<HostLogEntry>{{HostChannel::Print, kNoLink}}));
  EXPECT_EQ(r.output_text(), "close");
  EXPECT_EQ(QELM_debug_status, QELM_DEBUG_OFF);
  EXPECT_EQ(ScriptedMathLink::calls().size(), 0u);
}

// These two follow the flow past the open's error call, as a host whose error
// call comes back shows it: the opener's error, then the tail's report.
TEST_F(LifecycleTest, OpenGivingNoHandleRaisesAndTheNextCommandTriesAgain) {
  FakeHost::set_error_mode(HostErrorMode::Return);
  ScriptedMathLink::next_link().open_gives_null();
  HostCallResult r = call("1");
  EXPECT_EQ(r.errors(), (std::vector<std::string>{kOpenFailed, kInvalidStatus}));
  EXPECT_EQ(r.output_text(), "1");
  EXPECT_EQ(QELMLINK_link, nullptr);
  EXPECT_EQ(FakeHost::atexit_calls(), 0);
  EXPECT_EQ(ScriptedMathLink::live_environments(), 0);
  answering(1);
  EXPECT_EQ(call("1").output_text(), "r1");
  EXPECT_EQ(ScriptedMathLink::count("MLOpenArgcArgv"), 2);
}

TEST_F(LifecycleTest, OpenGivingAHandleWithAnErrorKeepsTheHandle) {
  FakeHost::set_error_mode(HostErrorMode::Return);
  ScriptedMathLink::next_link().open_gives_error();
  HostCallResult r = call("1");
  EXPECT_EQ(r.errors(), (std::vector<std::string>{kOpenFailed, kInvalidStatus}));
  ASSERT_NE(QELMLINK_link, nullptr);
  // Used as it is: no second open. Its activation fails on a link in error,
  // so the link is closed and the next command opens a new one.
  ScriptedMathLink::fail("MLActivate");
  HostCallResult second = call("2");
  ScriptedMathLink::fail("MLActivate", false);
  EXPECT_EQ(ScriptedMathLink::count("MLOpenArgcArgv"), 1);
  EXPECT_EQ(second.printed(), kKernelEnded);
  EXPECT_EQ(second.errors(), std::vector<std::string>{kActivate});
  EXPECT_EQ(QELMLINK_link, nullptr);
  answering(1);
  EXPECT_EQ(call("1").output_text(), "r1");
  EXPECT_EQ(ScriptedMathLink::count("MLOpenArgcArgv"), 2);
}

TEST_F(LifecycleTest, ActivationFailureRaisesItsError) {
  answering(1);
  (void)call("1");
  ScriptedMathLink::fail("MLActivate");
  size_t sent = ScriptedMathLink::sent_packets().size();
  HostCallResult r = call("2");
  EXPECT_EQ(r.errors(),
            std::vector<std::string>{kActivate});
  EXPECT_TRUE(r.unwound);
  EXPECT_EQ(ScriptedMathLink::sent_packets().size(), sent);
}

TEST_F(LifecycleTest, HostUnloadClosesTheLinkOnce) {
  answering(1);
  (void)call("1");
  MLINK link = QELMLINK_link;
  HostCallResult r = FakeHost::unload();
  EXPECT_EQ(r.printed(), kClosed);
  EXPECT_FALSE(ScriptedMathLink::is_open(link));
  EXPECT_EQ(ScriptedMathLink::live_environments(), 0);
  EXPECT_EQ(QELM_matlabcall_exit_function(), QELM_STATUS_NO_LINK);
  EXPECT_EQ(FakeHost::printed(), std::string(kClosed));
}

TEST_F(LifecycleTest, OperationsWithNoLink) {
  EXPECT_EQ(QELM_matlabcall_exit_function(), QELM_STATUS_NO_LINK);
  QELM_close_link = QELM_CLOSE_LINK_REQUESTED;
  EXPECT_EQ(QELM_matlabcall_mathlink_close(), QELM_STATUS_NO_LINK);
  QELM_close_link = QELM_CLOSE_LINK_NONE;
  QELM_matlabcall_reset_globals();
  EXPECT_TRUE(FakeHost::log().empty());
  EXPECT_TRUE(ScriptedMathLink::calls().empty());
}

TEST_F(LifecycleTest, CloseQueryWithoutARequestChangesNothing) {
  answering(1);
  (void)call("1");
  MLINK link = QELMLINK_link;
  EXPECT_EQ(QELM_matlabcall_mathlink_close(), QELM_CLOSE_LINK_NONE);
  EXPECT_EQ(QELMLINK_link, link);
  EXPECT_TRUE(ScriptedMathLink::is_open(link));
}

// Environments: one per call while no link needs it; the link's lives as long
// as the link. Nothing grows from call to call.
TEST_F(LifecycleTest, EnvironmentsDoNotAccumulate) {
  answering(5);
  for (int i = 0; i < 5; i++) (void)call("1");
  EXPECT_EQ(ScriptedMathLink::initialized_environments(), 5);
  EXPECT_EQ(ScriptedMathLink::live_environments(), 1);
  (void)call("close");
  EXPECT_EQ(ScriptedMathLink::live_environments(), 0);
  (void)call("help");
  EXPECT_EQ(ScriptedMathLink::initialized_environments(), 5);
}

TEST_F(LifecycleTest, InitializeFailureReportsOnlyItsMessage) {
  ScriptedMathLink::fail("MLInitialize");
  QELM_debug_status = QELM_DEBUG_ON;
  HostCallResult r = call("2+2");
  EXPECT_EQ(r.log, (std::vector<HostLogEntry>{
                       {HostChannel::Print, kInitialize}}));
  EXPECT_EQ(ScriptedMathLink::count("MLOpenArgcArgv"), 0);
  EXPECT_EQ(FakeHost::malloc_calls(), 1);  // the keyword copy only
  EXPECT_EQ(r.output_text(), "2+2");
}

// A kernel that has ended (killed, crashed, or obeying Quit[]) is closed by
// the call that finds it, which says so; the next command launches anew.
TEST_F(LifecycleTest, KernelEndedBetweenCallsIsClosedWhenActivationFails) {
  for (int code : {MLEDEAD, MLECLOSED}) {
    SCOPED_TRACE(code);
    next_case();
    answering(1);
    (void)call("1");
    MLINK first = QELMLINK_link;
    ScriptedMathLink::set_error(first, code);
    HostCallResult r = call("2");
    EXPECT_EQ(r.prints(), std::vector<std::string>{kKernelEnded});
    EXPECT_EQ(r.errors(), std::vector<std::string>{kActivate});
    EXPECT_FALSE(ScriptedMathLink::is_open(first));
    EXPECT_EQ(QELMLINK_link, nullptr);
    answering(1);
    EXPECT_EQ(call("1").output_text(), "r1");
    EXPECT_EQ(ScriptedMathLink::opened_links(), 2);
  }
}

// A launch that fails says what was tried and why before the open error: a
// program not found, or one that never answered its first activation.
TEST_F(LifecycleTest, FailedLaunchSaysWhatWasTried) {
  FakeHost::set_error_mode(HostErrorMode::Return);
  ScriptedMathLink::next_link().open_gives_null(MLENOTEXE);
  HostCallResult r = call("1");
  EXPECT_EQ(r.log, (std::vector<HostLogEntry>{
                       {HostChannel::Print, launch_failed_line(MLENOTEXE, "the program was not found or is not executable")},
                       {HostChannel::Error, kOpenFailed},
                       {HostChannel::Error, kInvalidStatus}}));

  next_case();
  kernel().error_message = "the program did not answer within 10 s";
  ScriptedMathLink::fail("MLActivate", true, MLFault::Breaks);
  HostCallResult silent = call("1");
  ScriptedMathLink::fail("MLActivate", false);
  EXPECT_EQ(silent.prints(),
            (std::vector<std::string>{launch_failed_line(MLEDEAD, "the program did not answer within 10 s"), kKernelEnded}));
  EXPECT_EQ(silent.errors(), std::vector<std::string>{kActivate});
  EXPECT_EQ(QELMLINK_link, nullptr);

  // A kernel that answered once has ended, not failed to start.
  next_case();
  answering(1);
  (void)call("1");
  ScriptedMathLink::fail("MLActivate", true, MLFault::Breaks);
  EXPECT_EQ(call("2").prints(), std::vector<std::string>{kKernelEnded});
}

struct EndedRow {
  const char *name;
  std::string command;
  std::function<void(MLLinkScript &, int code)> reply;  // up to where the kernel ends with code
  std::vector<std::string> printed;
  bool raises;  // the reply-cut error; else an empty result
};

void PrintTo(const EndedRow &r, std::ostream *os) { *os << r.name; }

class KernelEndedTest : public LifecycleTest, public ::testing::WithParamInterface<EndedRow> {};

// A library reports the kernel's end as MLEDEAD or as MLECLOSED: both are
// the same end.
TEST_P(KernelEndedTest, ReplyEndingOnADeadLinkClosesIt) {
  const EndedRow &row = GetParam();
  for (int code : {MLEDEAD, MLECLOSED}) {
    SCOPED_TRACE(code);
    next_case();
    MLLinkScript &k = kernel();
    row.reply(k.reply(), code);
    k.packet(ILLEGALPKT).with_error(code);
    HostCallResult r = call(row.command);
    MLINK first = ScriptedMathLink::last_link();
    EXPECT_EQ(r.prints(), row.printed);
    if (row.raises) {
      EXPECT_EQ(r.errors(), std::vector<std::string>{kReplyCut});
      EXPECT_TRUE(r.unwound);
    } else {
      EXPECT_TRUE(r.errors().empty());
      ASSERT_NE(r.output(), nullptr);
      EXPECT_EQ(FakeHost::dims_of(r.output()), (std::vector<size_t>{1, 0}));
    }
    EXPECT_FALSE(ScriptedMathLink::is_open(first));
    answering(1);
    EXPECT_EQ(call("1").output_text(), "r1");
    EXPECT_EQ(ScriptedMathLink::opened_links(), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ended, KernelEndedTest,
    ::testing::Values(
        EndedRow{"killed_during_a_call", "Pause[9]", [](MLLinkScript &, int) {}, {kKernelEnded}, true},
        // What came before the end is not lost, and is no answer.
        EndedRow{"after_a_result", "1\r2", [](MLLinkScript &k, int) { k.packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("1"); },
                 {"1\n", kKernelEnded}, true},
        // Cut inside a packet: the string the kernel was sending never came.
        EndedRow{"inside_a_result", "2+2", [](MLLinkScript &k, int code) { k.packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).cut(code); },
                 {kKernelEnded}, true},
        EndedRow{"inside_a_message", "1/0", [](MLLinkScript &k, int code) { k.packet(MESSAGEPKT).sym("Power").cut(code); },
                 {"Power\n", " :: ", kKernelEnded}, true},
        // Quit and Exit anywhere but in a string or a comment: an empty result,
        // or the earlier inputs' results shown as for several inputs.
        EndedRow{"quit", "Quit[]", [](MLLinkScript &, int) {}, {kKernelEnded}, false},
        EndedRow{"exit_with_blanks", " Exit [ ] ", [](MLLinkScript &, int) {}, {kKernelEnded}, false},
        EndedRow{"quit_symbol", "Quit", [](MLLinkScript &, int) {}, {kKernelEnded}, false},
        EndedRow{"quit_after_another_input", "x=1; Quit[]", [](MLLinkScript &, int) {}, {kKernelEnded}, false},
        EndedRow{"quit_with_an_argument", "Quit[0]", [](MLLinkScript &, int) {}, {kKernelEnded}, false},
        EndedRow{"quit_after_a_print", "Print[1]; Quit[]", [](MLLinkScript &k, int) { k.packet(TEXTPKT).str("1"); },
                 {"1\n", kKernelEnded}, false},
        EndedRow{"quit_after_a_result", "1+1\rQuit[]",
                 [](MLLinkScript &k, int) { k.packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("2"); },
                 {"2\n", kKernelEnded}, false},
        EndedRow{"exit_in_a_condition", "If[a>1, Exit[2]]", [](MLLinkScript &, int) {}, {kKernelEnded}, false},
        // Not a quit: the name inside a string, a comment or a longer name.
        EndedRow{"quit_in_a_string", "Print[\"Quit[]\"]", [](MLLinkScript &, int) {}, {kKernelEnded}, true},
        EndedRow{"quit_in_a_comment", "(* Quit[] *) Pause[9]", [](MLLinkScript &, int) {}, {kKernelEnded}, true},
        EndedRow{"longer_names", "QuitX + myExit + $Quit", [](MLLinkScript &, int) {}, {kKernelEnded}, true}),
    [](const ::testing::TestParamInfo<EndedRow> &i) { return std::string(i.param.name); });

// A real host ends the call inside its error call: what that call held is
// given back by the next call, or by the exit callback.
class InterruptedCallTest : public LifecycleTest {
 protected:
  // Reads a result text off the open link, as a call does before the host
  // ends it; the module's globals are left to the test.
  static const char *read_a_result_text(MLINK link) {
    MLPutFunction(link, "EnterTextPacket", 1);
    MLPutString(link, "x");
    MLEndPacket(link);
    EXPECT_EQ(MLNextPacket(link), RETURNTEXTPKT);
    const char *text = nullptr;
    EXPECT_TRUE(MLGetString(link, &text));
    return text;
  }
};

TEST_F(InterruptedCallTest, FailedOpenLeavesNoEnvironmentBehind) {
  ScriptedMathLink::next_link().open_gives_null();
  HostCallResult r = call("1");
  EXPECT_TRUE(r.unwound);
  EXPECT_EQ(r.errors(), std::vector<std::string>{kOpenFailed});
  EXPECT_EQ(ScriptedMathLink::live_environments(), 1);
  (void)call("help");
  EXPECT_EQ(ScriptedMathLink::live_environments(), 0);
}

TEST_F(InterruptedCallTest, ExitCallbackReleasesAnInterruptedCallsEnvironment) {
  answering(1);
  (void)call("1");
  ScriptedMathLink::fail("MLActivate");
  HostCallResult r = call("2");
  EXPECT_TRUE(r.unwound);
  EXPECT_EQ(ScriptedMathLink::live_environments(), 2);
  (void)FakeHost::unload();
  EXPECT_EQ(ScriptedMathLink::live_environments(), 0);
}

TEST_F(InterruptedCallTest, LeftoverResultGoesBackOnlyThroughItsOwnOpenLink) {
  MLLinkScript &k = answering(1);
  k.reply().packet(RETURNTEXTPKT).str("held");
  (void)call("1");
  // As if a call had stored a result and then been ended by the host.
  MLINK link = QELMLINK_link;
  QELM_matlabcall_matlab_output = read_a_result_text(link);
  QELM_output_link = link;
  (void)call("help");
  EXPECT_EQ(QELM_matlabcall_matlab_output, nullptr);
  EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
  EXPECT_EQ(ScriptedMathLink::calls_of("MLReleaseString").back().handle, static_cast<const void *>(link));
}

TEST_F(InterruptedCallTest, LeftoverResultOfAClosedLinkIsDropped) {
  MLLinkScript &k = answering(1);
  k.reply().packet(RETURNTEXTPKT).str("held");
  (void)call("1");
  MLINK link = QELMLINK_link;
  const char *text = read_a_result_text(link);
  (void)call("close");
  QELM_matlabcall_matlab_output = text;
  QELM_output_link = link;
  answering(1);
  EXPECT_EQ(call("1").output_text(), "r1");
  // Given back through neither the closed link nor the new one: the double
  // fails the test for either.
  EXPECT_EQ(QELM_matlabcall_matlab_output, nullptr);
}

}  // namespace
