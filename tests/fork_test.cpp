// A host that forks (Octave's fork()) gives the child a copy of the module
// and its link: in the child, the link, its kernel and its watcher stay the
// parent's. Nothing is written to it, it is not closed through MathLink, and
// the child's command opens a kernel of its own.
#include <functional>

#include "tests/fixture.h"

namespace {

const long kParent = 4100;
const long kChild = 4200;

class ForkTest : public ModuleTest {
 protected:
  // The parent's session: one answered command, the link then forked.
  static MLINK parent_session() {
    MLLinkScript &k = kernel();
    k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("3").packet(INPUTNAMEPKT).str("In[2]:= ");
    EXPECT_EQ(call("a = 3").output_text(), "3");
    MLINK parent = ScriptedMathLink::last_link();
    ScriptedMathLink::clear_calls();
    FakeHost::set_process_id(kChild);
    return parent;
  }

  // Every call made on the parent's link since the fork.
  static std::vector<std::string> calls_on(MLINK link) {
    std::vector<std::string> fns;
    for (const MLCall &c : ScriptedMathLink::calls())
      if (c.handle == link) fns.push_back(c.fn);
    return fns;
  }
};

TEST_F(ForkTest, TheChildLeavesTheParentsLinkAlone) {
  struct Case { const char *name; std::function<void()> child; } cases[] = {
      {"command", [] {
         kernel().reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[2]:= ");
         EXPECT_EQ(call("2+2").output_text(), "4");
         EXPECT_EQ(ScriptedMathLink::opened_links(), 2);
       }},
      {"exit", [] { EXPECT_EQ(FakeHost::unload().log, std::vector<HostLogEntry>{}); }},
      {"close", [] { EXPECT_EQ(call("close").prints(), std::vector<std::string>{kNoLink}); }},
  };
  for (bool offered : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (offered ? "" : ", the library cannot drop a link"));
      next_case();
      ScriptedMathLink::offer_drop(offered);
      MLINK parent = parent_session();
      size_t unread = ScriptedMathLink::pending(parent);
      c.child();
      EXPECT_EQ(calls_on(parent), std::vector<std::string>{"QELM_mathlink_drop_inherited"});
      EXPECT_TRUE(ScriptedMathLink::messages_sent(parent).empty());
      EXPECT_EQ(ScriptedMathLink::pending(parent), unread);
      EXPECT_EQ(ScriptedMathLink::was_dropped(parent), offered);
      EXPECT_NE(QELMLINK_link, parent);
      if (!offered) {
        // The handle was left as it is: the parent's own copy is the one closed.
        EXPECT_TRUE(ScriptedMathLink::is_open(parent));
        ScriptedMathLink::close_as_parent(parent);
      }
    }
  }
}

// The child's own link is its own: its exit closes it as any exit does.
TEST_F(ForkTest, TheChildsOwnLinkClosesAtItsExit) {
  MLINK parent = parent_session();
  kernel().reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[2]:= ");
  EXPECT_EQ(call("2+2").output_text(), "4");
  MLINK own = ScriptedMathLink::last_link();
  EXPECT_EQ(FakeHost::unload().prints(), std::vector<std::string>{kClosed});
  EXPECT_FALSE(ScriptedMathLink::is_open(own));
  EXPECT_EQ(calls_on(parent), std::vector<std::string>{"QELM_mathlink_drop_inherited"});
}

// In the process that opened it the link is never taken for another's.
TEST_F(ForkTest, TheParentKeepsItsLink) {
  MLINK parent = parent_session();
  FakeHost::set_process_id(kParent);
  MLLinkScript &k = *ScriptedMathLink::script_of(parent);
  k.reply().packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("6").packet(INPUTNAMEPKT).str("In[3]:= ");
  EXPECT_EQ(call("a + 3").output_text(), "6");
  EXPECT_EQ(ScriptedMathLink::opened_links(), 1);
  EXPECT_EQ(ScriptedMathLink::count("QELM_mathlink_drop_inherited"), 0);
}

}  // namespace
