// The user's interrupt while a call waits for the kernel: the abort is sent
// once and its answer read to the prompt, a second interrupt or a kernel that
// does not answer within the bound ends the kernel, and the yield function
// goes with the link.
#include <functional>

#include "tests/fixture.h"

namespace {

// Each round of a wait lets 50 ms pass, as the library asks its yield
// function at least that often.
const long kRoundMs = 50;

class InterruptTest : public ModuleTest {
 protected:
  void TearDown() override {
    ScriptedMathLink::on_wait(nullptr);
    ModuleTest::TearDown();
  }

  // A session with one answered command; the next command is the kernel's
  // long evaluation.
  static MLLinkScript &session() {
    MLLinkScript &k = kernel();
    k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("3").packet(INPUTNAMEPKT).str("In[2]:= ");
    EXPECT_EQ(call("a = 3").output_text(), "3");
    return *ScriptedMathLink::script_of(QELMLINK_link);
  }

  // Waits run on the test's clock; the user presses Ctrl-C at the given
  // rounds of waiting (1 = the first).
  static void presses_at(std::vector<int> rounds) {
    ScriptedMathLink::on_wait([rounds, n = 0](MLINK) mutable {
      FakeHost::advance_clock(kRoundMs);
      n++;
      for (int r : rounds)
        if (r == n) FakeHost::press_interrupt();
    });
  }

  static MLINK link() { return ScriptedMathLink::last_link(); }
};

TEST_F(InterruptTest, AbortIsSentOnceAndItsAnswerReadToThePrompt) {
  struct Case { const char *command; std::function<void(MLLinkScript &)> answer; std::vector<std::string> printed; } cases[] = {
      {"While[True]",
       [](MLLinkScript &k) {
         k.packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("$Aborted").packet(INPUTNAMEPKT).str("In[3]:= ");
       },
       {}},
      // An evaluation request is answered with a return packet alone, which
      // shows its text.
      {"Do[x++, {10^9}] >> out.m", [](MLLinkScript &k) { k.packet(RETURNPKT).str("$Aborted"); }, {"$Aborted\n"}},
      // A kernel answers it with the symbol, not a string.
      {"Pause[5]; 1<2", [](MLLinkScript &k) { k.packet(RETURNPKT).sym("$Aborted"); }, {"$Aborted\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    next_case();
    MLLinkScript &k = session();
    c.answer(k.reply().after_abort());
    k.reply().packet(OUTPUTNAMEPKT).str("Out[3]= ").packet(RETURNTEXTPKT).str("6").packet(INPUTNAMEPKT).str("In[4]:= ");
    // The interrupt stays pending while the abort's answer is awaited.
    presses_at({3});
    HostCallResult r = call(c.command);
    EXPECT_EQ(r.errors(), std::vector<std::string>{kInterrupted});
    EXPECT_EQ(r.prints(), c.printed);
    EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
    EXPECT_EQ(ScriptedMathLink::messages_sent(link()), std::vector<int>{MLAbortMessage});
    EXPECT_EQ(FakeHost::interrupts(), 0);  // answered, so the host forgets it
    // In step: the next command gets its own answer on the same link.
    ScriptedMathLink::on_wait(nullptr);
    EXPECT_EQ(call("a + 3").output_text(), "6");
    EXPECT_EQ(ScriptedMathLink::opened_links(), 1);
    EXPECT_EQ(ScriptedMathLink::pending(link()), 0u);
  }
}

TEST_F(InterruptTest, AbortAnsweredAfterALongerWaitIsStillSentOnce) {
  MLLinkScript &k = session();
  k.reply();
  // The kernel answers only after 40 more rounds with the interrupt pending.
  ScriptedMathLink::on_wait([&k, n = 0](MLINK) mutable {
    FakeHost::advance_clock(kRoundMs);
    if (++n == 2) FakeHost::press_interrupt();
    if (n == 42) k.packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("$Aborted").packet(INPUTNAMEPKT).str("In[3]:= ");
  });
  HostCallResult r = call("Pause[60]");
  EXPECT_EQ(r.errors(), std::vector<std::string>{kInterrupted});
  EXPECT_EQ(ScriptedMathLink::messages_sent(link()).size(), 1u);
  EXPECT_EQ(ScriptedMathLink::count("MLPutMessage"), 1);
  EXPECT_TRUE(ScriptedMathLink::is_open(link()));
}

// A library gives a kernel it closes 2 s to leave, unless the kernel was told
// to end.
const long kCloseGraceMs = 2000;

// A second interrupt, or no answer within 5 s, ends the kernel at once: the
// 5 s are the whole wait. The link is closed (its yield function removed
// first), the call says so, and the next command launches a new kernel.
TEST_F(InterruptTest, GivingUpTheAbortEndsTheKernel) {
  struct Case { const char *name; std::vector<int> presses; long least_ms, most_ms; } cases[] = {
      {"second_interrupt", {3, 6}, 3 * kRoundMs, 3 * kRoundMs},
      {"no_answer_within_the_bound", {3}, 5000, 5000 + kRoundMs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    session().reply();
    long abort_sent_at = -1;
    ScriptedMathLink::on_wait([&, presses = c.presses, n = 0](MLINK l) mutable {
      FakeHost::advance_clock(kRoundMs);
      n++;
      for (int p : presses)
        if (p == n) FakeHost::press_interrupt();
      if (abort_sent_at < 0 && !ScriptedMathLink::messages_sent(l).empty()) abort_sent_at = FakeHost::clock_ms() - kRoundMs;
    });
    ScriptedMathLink::on_close([](MLINK, bool told_to_end) {
      if (!told_to_end) FakeHost::advance_clock(kCloseGraceMs);
    });
    MLINK first = link();
    HostCallResult r = call("While[True]");
    long waited = FakeHost::clock_ms() - abort_sent_at;
    EXPECT_GE(waited, c.least_ms);
    EXPECT_LE(waited, c.most_ms);
    EXPECT_EQ(r.prints(), std::vector<std::string>{kKernelEnded});
    EXPECT_EQ(r.errors(), std::vector<std::string>{kInterruptedEnded});
    EXPECT_EQ(ScriptedMathLink::messages_sent(first), (std::vector<int>{MLAbortMessage, MLTerminateMessage}));
    EXPECT_FALSE(ScriptedMathLink::is_open(first));
    EXPECT_FALSE(ScriptedMathLink::yield_function_set_at_close(first));
    EXPECT_EQ(FakeHost::interrupts(), 0);
    ScriptedMathLink::on_wait(nullptr);
    ScriptedMathLink::on_close(nullptr);
    kernel().reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("a").packet(INPUTNAMEPKT).str("In[2]:= ");
    EXPECT_EQ(call("a").output_text(), "a");
    EXPECT_EQ(ScriptedMathLink::opened_links(), 2);
  }
}

TEST_F(InterruptTest, AbortThatCannotBeSentEndsTheKernel) {
  session().reply();
  presses_at({1});
  ScriptedMathLink::fail("MLClearError");
  MLINK first = link();
  HostCallResult r = call("While[True]");
  EXPECT_EQ(r.prints(), std::vector<std::string>{kKernelEnded});
  EXPECT_EQ(r.errors(), std::vector<std::string>{kInterruptedEnded});
  // No abort went out; the kernel is told to end all the same.
  EXPECT_EQ(ScriptedMathLink::messages_sent(first), std::vector<int>{MLTerminateMessage});
  EXPECT_FALSE(ScriptedMathLink::is_open(first));
}

// Only the wait for a packet's head is watched: an interrupt while the
// kernel's packets keep coming sends nothing and is left to the host.
TEST_F(InterruptTest, InterruptWithoutAWaitIsLeftToTheHost) {
  session().reply().packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[3]:= ");
  FakeHost::press_interrupt();
  HostCallResult r = call("2+2");
  EXPECT_EQ(r.output_text(), "4");
  EXPECT_TRUE(ScriptedMathLink::messages_sent(link()).empty());
  EXPECT_EQ(FakeHost::interrupts(), 1);
}

// Other signals the host catches while a call waits are the host's to
// answer, outside the library's call: a request to quit ends the host there,
// as it would after the call, at once and without an abort; any other
// signal leaves the wait as it was. The user's interrupt is untouched.
TEST_F(InterruptTest, OtherSignalsAreTheHostsToAnswer) {
  struct Case {
    const char *name;
    std::vector<std::pair<int, HostSignal>> raised;  // at which round of waiting
    bool quits;
    std::vector<int> messages;
  } cases[] = {
      {"quit", {{2, HostSignal::Quit}}, true, {}},
      {"quit_while_the_abort_is_awaited", {{1, HostSignal::Interrupt}, {3, HostSignal::Quit}}, true, {MLAbortMessage}},
      {"child_ended", {{2, HostSignal::Other}}, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    MLLinkScript &k = session();
    k.reply();
    ScriptedMathLink::on_wait([&k, raised = c.raised, n = 0](MLINK) mutable {
      FakeHost::advance_clock(kRoundMs);
      n++;
      for (auto &r : raised)
        if (r.first == n) FakeHost::raise_signal(r.second);
      // The kernel's answer, some rounds later.
      if (n == 6) k.packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("7").packet(INPUTNAMEPKT).str("In[3]:= ");
    });
    HostCallResult r = call("Pause[1]; 7");
    EXPECT_EQ(r.quit, c.quits);
    EXPECT_TRUE(r.errors().empty());
    EXPECT_EQ(FakeHost::signals_pending(), 0);
    EXPECT_EQ(ScriptedMathLink::messages_sent(link()), c.messages);
    if (!c.quits) {
      EXPECT_EQ(r.output_text(), "7");
      continue;
    }
    // The host's exit then closes the link, which ends the kernel.
    ScriptedMathLink::on_wait(nullptr);
    EXPECT_EQ(FakeHost::unload().prints(), std::vector<std::string>{kClosed});
    EXPECT_FALSE(ScriptedMathLink::is_open(link()));
  }
}

// A host's recovery from an error may forget a signal still pending: the
// host answers a request to quit before the module raises any error.
TEST_F(InterruptTest, QuitPendingAtAnErrorIsAnsweredFirst) {
  session().reply();
  ScriptedMathLink::fail("MLActivate");
  FakeHost::raise_signal(HostSignal::Quit);
  HostCallResult r = call("1");
  EXPECT_TRUE(r.quit);
  EXPECT_TRUE(r.errors().empty());
  ScriptedMathLink::fail("MLActivate", false);
}

// One that came while no wait was watched (the answer streaming in) is
// answered as the call ends, its state already that of a finished call.
TEST_F(InterruptTest, QuitPendingAtTheEndOfACallIsAnswered) {
  session().reply().packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[3]:= ");
  FakeHost::raise_signal(HostSignal::Quit);
  HostCallResult r = call("2+2");
  EXPECT_TRUE(r.quit);
  EXPECT_TRUE(r.errors().empty());
  EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
  EXPECT_EQ(FakeHost::unload().prints(), std::vector<std::string>{kClosed});
}

TEST_F(InterruptTest, YieldFunctionGoesWithTheLink) {
  struct Case { const char *how; std::function<void()> close; } cases[] = {
      {"close", [] { (void)call("close"); }},
      {"host_unloads", [] { (void)FakeHost::unload(); }},
      {"kernel_ended", [] {
         ScriptedMathLink::set_error(QELMLINK_link, MLEDEAD);
         (void)call("1");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    next_case();
    session();
    MLINK first = link();
    EXPECT_TRUE(ScriptedMathLink::has_yield_function(first));
    c.close();
    EXPECT_FALSE(ScriptedMathLink::is_open(first));
    EXPECT_FALSE(ScriptedMathLink::yield_function_set_at_close(first));
    EXPECT_EQ(ScriptedMathLink::live_yield_functions(), 0);
  }
}

}  // namespace
