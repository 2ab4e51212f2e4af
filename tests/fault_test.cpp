// Every host and MathLink call a command makes, failed in turn: the first
// call, then the second, and so on until the command completes. Each time the
// reported status is the one that call's failure earns, and once the session
// is closed nothing is left: no string, environment, link or host block.
#include <functional>

#include "doubles/faults.h"
#include "tests/fixture.h"

namespace {

// What the caller sees of a call's outcome: its status messages, printed or
// raised, and its answer when no error ends the call.
struct Seen {
  std::vector<std::string> printed;
  std::vector<std::string> raised;
  std::string answer;
};

Seen seen_of(const HostCallResult &r) {
  Seen s;
  for (const std::string &p : r.prints())
    if (p.rfind(" QELM_matlabcall - ", 0) == 0) s.printed.push_back(p);
  s.raised = r.errors();
  if (!r.unwound) s.answer = r.output_text();
  return s;
}

bool operator==(const Seen &a, const Seen &b) { return a.printed == b.printed && a.raised == b.raised && a.answer == b.answer; }

std::ostream &operator<<(std::ostream &o, const Seen &s) {
  o << "printed {";
  for (const std::string &p : s.printed) o << " \"" << p << "\"";
  o << " } raised {";
  for (const std::string &e : s.raised) o << " \"" << e << "\"";
  return o << " } answer \"" << s.answer << "\"";
}

struct Scenario {
  const char *name;
  std::function<void()> before;  // the session up to the command, without faults
  std::string command;
  Seen done;         // what the command gives when no call fails
  bool interrupted;  // the user interrupts the command while it waits
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

class FaultLoopTest : public ModuleTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  void TearDown() override {
    Faults::disarm();
    ScriptedMathLink::on_wait(nullptr);
    ModuleTest::TearDown();
  }

  // What failing this call earns. The keyword copy is the first text made
  // from the argument; its failure is passed over, as the command path makes
  // its own.
  static Seen expected(const std::string &call, int occurrence, const Scenario &sc) {
    const Seen answered = sc.done;
    const Seen invalid_status{{}, {kInvalidStatus}, ""};
    // Without its interrupt watch the link still answers.
    if (call == "mxDuplicateArray" || call == "mexAtExit" || call == "MLCreateYieldFunction" ||
        call == "MLSetYieldFunction") {
      return answered;
    }
    if (call == "mxMalloc" || call == "mxGetString_730") return occurrence == 1 ? answered : invalid_status;
    if (call == "MLInitialize") return {{kInitialize}, {}, sc.command};
    if (call == "MLOpenArgcArgv") return {{launch_failed_line(MLECONNECT, "the link could not be opened")}, {kOpenFailed}, ""};
    if (call == "MLActivate") return {{}, {kActivate}, ""};
    if (call == "mxCreateString") return invalid_status;
    // Any other failed link call leaves the link dead: the call closes it and
    // says so before it reports. Once an abort is asked for (or cannot be),
    // that is the interrupted call's end; otherwise the reply is cut short,
    // in the middle of a packet or between two, and no answer.
    bool aborting = call == "MLClearError" || call == "MLPutMessage" ||
                    !ScriptedMathLink::messages_sent(ScriptedMathLink::last_link()).empty();
    if (sc.interrupted && aborting) return {{kKernelEnded}, {kInterruptedEnded}, ""};
    return {{kKernelEnded}, {kReplyCut}, ""};
  }

  static void expect_nothing_left() {
    EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
    EXPECT_EQ(ScriptedMathLink::open_links(), 0);
    EXPECT_EQ(ScriptedMathLink::live_environments(), 0);
    EXPECT_EQ(ScriptedMathLink::live_yield_functions(), 0);
    EXPECT_EQ(FakeHost::live_blocks(), 0u);
    EXPECT_EQ(QELMLINK_link, nullptr);
  }
};

TEST_P(FaultLoopTest, EachCallFailedInTurn) {
  const Scenario &sc = GetParam();
  bool completed = false;
  for (int n = 1; !completed && n < 200; n++) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    next_case();
    sc.before();
    Faults::arm(n);
    HostCallResult r = call(sc.command);
    std::string failed = Faults::failed_call();
    int occurrence = Faults::failed_occurrence();
    Faults::disarm();
    completed = failed.empty();
    SCOPED_TRACE(completed ? std::string("no call failed") : failed + " #" + std::to_string(occurrence));

    Seen want = completed ? sc.done
                          : expected(failed, occurrence, sc);
    EXPECT_EQ(seen_of(r), want);
    EXPECT_EQ(r.unwound, !want.raised.empty());

    // The user closes the session; the next call gives back what an ended
    // call still held.
    (void)call("close");
    expect_nothing_left();
  }
  EXPECT_TRUE(completed) << "the command never completed";
}

// The kernel of each scenario: its first prompt, then the answer to each text
// input in turn.
MLLinkScript &scripted_kernel() {
  MLLinkScript &k = ScriptedMathLink::next_link();
  k.packet(INPUTNAMEPKT).str("In[1]:= ");
  k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[2]:= ");
  return k;
}

HostCallResult first_command() { return FakeHost::call(1, {FakeHost::char_row("2+2")}); }

Seen answer(const std::string &text) { return Seen{{}, {}, text}; }

INSTANTIATE_TEST_SUITE_P(
    Commands, FaultLoopTest,
    ::testing::Values(
        Scenario{"first_command_launches", [] { scripted_kernel(); }, "2+2", answer("4"), false},
        Scenario{"command_on_an_open_link",
                 [] {
                   scripted_kernel().reply().packet(MESSAGEPKT).sym("Power").str("infy")
                       .packet(TEXTPKT).str("Power::infy: 1/0.").packet(OUTPUTNAMEPKT).str("Out[2]= ")
                       .packet(RETURNTEXTPKT).str("ComplexInfinity").packet(INPUTNAMEPKT).str("In[3]:= ");
                   (void)first_command();
                   FakeHost::clear_log();
                 },
                 "1/0", answer("ComplexInfinity"), false},
        Scenario{"evaluation_request_on_an_open_link",
                 [] {
                   scripted_kernel().reply().packet(RETURNPKT).str("1");
                   (void)first_command();
                 },
                 "x /. x -> 1", answer("1"), false},
        Scenario{"interrupted_command",
                 [] {
                   MLLinkScript &k = scripted_kernel();
                   k.reply().after_abort().packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("$Aborted")
                       .packet(INPUTNAMEPKT).str("In[3]:= ");
                   (void)first_command();
                   ScriptedMathLink::on_wait([](MLINK) {
                     FakeHost::advance_clock(50);
                     if (FakeHost::interrupts() == 0) FakeHost::press_interrupt();
                   });
                 },
                 "While[True]", Seen{{}, {kInterrupted}, ""}, true}),
    [](const ::testing::TestParamInfo<Scenario> &i) { return std::string(i.param.name); });

}  // namespace
