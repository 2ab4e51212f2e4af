// The reply loop: every packet kind, through a whole call, and which packets
// belong to this call's reply and which to an earlier one.
#include <climits>

#include "tests/fixture.h"

namespace {

// How a call ended, as the MATLAB caller sees it.
struct Outcome {
  std::string printed;
  std::vector<std::string> errors;
  std::string result;  // plhs[0]'s text
  bool unwound;        // the host's error call ended the call: no output
};

Outcome outcome_of(const HostCallResult &r) { return {r.printed(), r.errors(), r.output_text(), r.unwound}; }

class ReplyTest : public ModuleTest {};

struct PacketRow {
  const char *name;
  std::function<void(MLLinkScript &)> reply;  // after the kernel's first prompt
  std::string command;
  std::string printed;
  bool invalid_status;  // the call ends in the invalid-status error
  std::string result;   // when it does not: the result
  int input_mode;
};

// Each row: the first command on a new link; the kernel's first prompt comes
// first and belongs to no reply of this call.
std::vector<PacketRow> packet_rows() {
  return {
      {"return_text_stores_without_printing",
       [](MLLinkScript &k) { k.packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[2]:= "); },
       "2+2", "", false, "4", 0},
      {"return_packet_stores_and_prints",
       [](MLLinkScript &k) { k.packet(RETURNPKT).str("4").packet(INPUTNAMEPKT).str("In[2]:= "); }, "2+2", "4\n", false, "4", 0},
      {"text_then_prompt_is_an_empty_result",
       [](MLLinkScript &k) { k.packet(TEXTPKT).str("hi").packet(INPUTNAMEPKT).str("In[2]:= "); },
       "Print[\"hi\"]", "hi\n", false, "", 0},
      {"message_text_and_result_in_one_call",
       [](MLLinkScript &k) {
         k.packet(MESSAGEPKT).sym("Power").str("infy").packet(TEXTPKT).str("Power::infy: Infinite expression 1/0 encountered.")
             .packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("ComplexInfinity").packet(INPUTNAMEPKT).str("In[2]:= ");
       },
       "1/0", "Power\n :: infy\nPower::infy: Infinite expression 1/0 encountered.\n", false, "ComplexInfinity", 0},
      {"menu_with_code_prints_and_asks",
       [](MLLinkScript &k) { k.packet(MENUPKT).integer(1).str("Interrupt> "); }, "1",
       std::string("Interrupt> \n") + kInvalidInputs, false, "1", 1},
      {"menu_without_code_only_asks",
       [](MLLinkScript &k) { k.packet(MENUPKT).integer(0).str("Interrupt> "); }, "1", kInvalidInputs, false, "1", 1},
      {"input_string_prints_prompt_and_asks",
       [](MLLinkScript &k) { k.packet(INPUTSTRPKT).str("name? "); }, "InputString[\"name? \"]",
       std::string("name? \n") + kInvalidInputs, false, "InputString[\"name? \"]", 1},
      {"input_echoes_command_and_asks",
       [](MLLinkScript &k) { k.packet(INPUTPKT).str("? "); }, "Input[]",
       std::string(" Input[]\n") + kInvalidInputs, false, "Input[]", 1},
      {"call_packet_ends_without_result",
       [](MLLinkScript &k) { k.packet(CALLPKT); }, "1",
       "QELM__pkt_handling_2_CALLPKT() is ready to call external function...\n.\nWill expand new functions later...\n", true, "1", 0},
      {"display_ends_without_result", [](MLLinkScript &k) { k.packet(DISPLAYPKT).str("%!PS"); }, "1", "", true, "1", 0},
      {"display_end_ends_without_result", [](MLLinkScript &k) { k.packet(DISPLAYENDPKT).str("%!PS"); }, "1", "", true, "1", 0},
      {"evaluate_packet_goes_on",
       [](MLLinkScript &k) { k.packet(EVALUATEPKT).packet(RETURNTEXTPKT).str("7").packet(INPUTNAMEPKT).str("In[2]:= "); }, "7",
       "QELM__pkt_handling_8_EVALUATEPKT() is TBD...\n.\n", false, "7", 0},
      {"enter_text_packet_goes_on",
       [](MLLinkScript &k) { k.packet(ENTERTEXTPKT).packet(RETURNTEXTPKT).str("7").packet(INPUTNAMEPKT).str("In[2]:= "); }, "7",
       "QELM__pkt_handling_7_ENTERTEXTPKT() is TBD...\n.\n", false, "7", 0},
      {"enter_expr_packet_goes_on",
       [](MLLinkScript &k) { k.packet(ENTEREXPRPKT).packet(RETURNTEXTPKT).str("7").packet(INPUTNAMEPKT).str("In[2]:= "); }, "7",
       "QELM__pkt_handling_6_ENTEREXPRPKT() is TBD...\n.\n", false, "7", 0},
      {"return_expr_prints_and_ends", [](MLLinkScript &k) { k.packet(RETURNEXPRPKT).str("x+1"); }, "1", "x+1\n", true, "1", 0},
      {"begin_dialog_prints_level", [](MLLinkScript &k) { k.packet(BEGINDLGPKT).integer(2); }, "1",
       "QELM__pkt_handling_1_BEGINDLGPKT() dialog level:2\n", true, "1", 0},
      {"begin_dialog_unreadable_level_is_zero", [](MLLinkScript &k) { k.packet(BEGINDLGPKT).bad(); }, "1",
       "QELM__pkt_handling_1_BEGINDLGPKT() dialog level:0\n", true, "1", 0},
      {"end_dialog_prints_one_less", [](MLLinkScript &k) { k.packet(ENDDLGPKT).integer(3); }, "1",
       "QELM__pkt_handling_5_ENDDLGPKT(), leaving dialog:2\n", true, "1", 0},
      {"end_dialog_smallest_int_wraps", [](MLLinkScript &k) { k.packet(ENDDLGPKT).integer(INT_MIN); }, "1",
       "QELM__pkt_handling_5_ENDDLGPKT(), leaving dialog:2147483647\n", true, "1", 0},
      {"first_user_packet", [](MLLinkScript &k) { k.packet(FIRSTUSERPKT); }, "1", " FIRSTUSERPKT \n", true, "1", 0},
      {"last_user_packet", [](MLLinkScript &k) { k.packet(LASTUSERPKT); }, "1", " LASTUSERPKT \n", true, "1", 0},
      {"unlisted_22", [](MLLinkScript &k) { k.packet(22); }, "1", " default PKT \n", true, "1", 0},
      {"unlisted_127", [](MLLinkScript &k) { k.packet(127); }, "1", " default PKT \n", true, "1", 0},
      {"unlisted_129", [](MLLinkScript &k) { k.packet(129); }, "1", " default PKT \n", true, "1", 0},
      {"unlisted_256", [](MLLinkScript &k) { k.packet(256); }, "1", " default PKT \n", true, "1", 0},
      {"unlisted_negative", [](MLLinkScript &k) { k.packet(-5); }, "1", " default PKT \n", true, "1", 0},
      {"illegal_cleared_ends_without_result", [](MLLinkScript &k) { k.packet(ILLEGALPKT); }, "1", "", true, "1", 0},
      {"syntax_caret_at_position",
       [](MLLinkScript &k) {
         k.packet(MESSAGEPKT).sym("Syntax").str("sntxf").packet(TEXTPKT).str("Syntax::sntxf: bad").packet(SYNTAXPKT).integer(4)
             .packet(INPUTNAMEPKT).str("In[1]:= ");
       },
       "1+2*/3", "Syntax\n :: sntxf\nSyntax::sntxf: bad\n1+2*/3\n    ^ Syntax Error\n", true, "1+2*/3", 0},
  };
}

class PacketRowTest : public ReplyTest, public ::testing::WithParamInterface<PacketRow> {};

TEST_P(PacketRowTest, EndsTheCallAsItsRowSays) {
  const PacketRow &row = GetParam();
  row.reply(kernel().reply());
  Outcome o = outcome_of(call(row.command));
  EXPECT_EQ(o.printed, row.printed);
  if (row.invalid_status) {
    EXPECT_EQ(o.errors, std::vector<std::string>{kInvalidStatus});
    EXPECT_TRUE(o.unwound);
  } else {
    EXPECT_TRUE(o.errors.empty());
    EXPECT_EQ(o.result, row.result);
  }
  EXPECT_EQ(QELM_input_mode, row.input_mode);
  EXPECT_EQ(QELM_matlabcall_matlab_output, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Packets, PacketRowTest, ::testing::ValuesIn(packet_rows()),
                         [](const ::testing::TestParamInfo<PacketRow> &i) { return std::string(i.param.name); });

TEST_F(ReplyTest, SuspendAndResumePrintTheHandleAsAnInteger) {
  MLLinkScript &k = kernel();
  k.reply().packet(SYNTAXPKT).integer(0).packet(RESUMEPKT).packet(RETURNTEXTPKT).str("1").packet(SUSPENDPKT)
      .packet(INPUTNAMEPKT).str("In[2]:= ");
  k.reply().packet(INPUTNAMEPKT).str("In[3]:= ");
  // A syntax packet ends the first reply and leaves the rest on the link.
  (void)call("1");
  MLINK link = ScriptedMathLink::last_link();
  // The leftovers belong to the first reply: shown, and passed over.
  Outcome second = outcome_of(call("2"));
  EXPECT_EQ(second.printed, "QELMLINK_link = " + handle_text(link) + " is resumed...\n"
                            "QELMLINK_link = " + handle_text(link) + " is suspended...\n");
  EXPECT_EQ(second.result, "");
}

TEST_F(ReplyTest, SuspendOfThisReplyEndsIt) {
  kernel().reply().packet(SUSPENDPKT);
  Outcome o = outcome_of(call("1"));
  EXPECT_EQ(o.printed, "QELMLINK_link = " + handle_text(ScriptedMathLink::last_link()) + " is suspended...\n");
  EXPECT_EQ(o.errors, std::vector<std::string>{kInvalidStatus});
}

TEST_F(ReplyTest, SyntaxPositionIsClampedToTheText) {
  struct Case { int position; std::string caret_line; } cases[] = {
      {0, "^ Syntax Error\n"}, {3, "   ^ Syntax Error\n"}, {99, "   ^ Syntax Error\n"}, {-7, "^ Syntax Error\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.position);
    next_case();
    kernel().reply().packet(SYNTAXPKT).integer(c.position).packet(INPUTNAMEPKT).str("In[1]:= ");
    Outcome o = outcome_of(call("a+("));
    EXPECT_EQ(o.printed, "a+(\n" + c.caret_line);
  }
}

// Failed reads: the row's status and flag, nothing printed or kept.
struct FailedReadRow {
  const char *name;
  std::function<void(MLLinkScript &)> reply;
  std::string printed;
  bool invalid_inputs;  // 1100 reported; else the invalid-status error
};

class FailedReadTest : public ReplyTest, public ::testing::WithParamInterface<FailedReadRow> {};

TEST_P(FailedReadTest, EndsTheReply) {
  const FailedReadRow &row = GetParam();
  row.reply(kernel().reply());
  Outcome o = outcome_of(call("1"));
  EXPECT_EQ(o.printed, row.printed + (row.invalid_inputs ? kInvalidInputs : ""));
  EXPECT_EQ(o.errors, row.invalid_inputs ? std::vector<std::string>{} : std::vector<std::string>{kInvalidStatus});
  // A printed report leaves the preset copy of the command as the result.
  if (row.invalid_inputs) {
    EXPECT_EQ(o.result, "1");
  }
  EXPECT_EQ(o.unwound, !row.invalid_inputs);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, FailedReadTest,
    ::testing::Values(
        FailedReadRow{"output_name", [](MLLinkScript &k) { k.packet(OUTPUTNAMEPKT).bad(); }, "", true},
        FailedReadRow{"input_name", [](MLLinkScript &k) { k.packet(INPUTNAMEPKT).bad(); }, "", true},
        FailedReadRow{"return_text", [](MLLinkScript &k) { k.packet(RETURNTEXTPKT).bad(); }, "", true},
        FailedReadRow{"return", [](MLLinkScript &k) { k.packet(RETURNPKT).bad(); }, "", true},
        FailedReadRow{"display", [](MLLinkScript &k) { k.packet(DISPLAYPKT).bad(); }, "", true},
        FailedReadRow{"return_expr", [](MLLinkScript &k) { k.packet(RETURNEXPRPKT).bad(); }, "", true},
        FailedReadRow{"end_dialog", [](MLLinkScript &k) { k.packet(ENDDLGPKT).bad(); }, "", true},
        // A text that cannot be read still ends the reply, with 0 and no result.
        FailedReadRow{"text", [](MLLinkScript &k) { k.packet(TEXTPKT).bad().packet(RETURNTEXTPKT).str("x"); }, "", false},
        FailedReadRow{"input_prompt_still_echoes", [](MLLinkScript &k) { k.packet(INPUTPKT).bad(); }, " 1\n", true},
        FailedReadRow{"input_string_prompt", [](MLLinkScript &k) { k.packet(INPUTSTRPKT).bad(); }, "", true}),
    [](const ::testing::TestParamInfo<FailedReadRow> &i) { return std::string(i.param.name); });

TEST_F(ReplyTest, MessageWithUnreadablePartsStillGoesOnToTheResult) {
  struct Case { bool symbol, tag; std::string printed; } cases[] = {
      {true, false, "General\n :: "}, {false, true, " :: stop\n"}, {false, false, " :: "}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.printed);
    next_case();
    MLLinkScript &k = kernel().reply().packet(MESSAGEPKT);
    if (c.symbol) k.sym("General"); else k.bad();
    if (c.tag) k.str("stop"); else k.bad();
    k.packet(RETURNTEXTPKT).str("5").packet(INPUTNAMEPKT).str("In[2]:= ");
    Outcome o = outcome_of(call("5"));
    EXPECT_EQ(o.printed, c.printed);
    EXPECT_EQ(o.result, "5");
  }
}

TEST_F(ReplyTest, IllegalPacketThatCannotBeClearedEndsTheReply) {
  kernel().reply().packet(ILLEGALPKT);
  ScriptedMathLink::fail("MLClearError");
  Outcome o = outcome_of(call("1"));
  EXPECT_EQ(o.errors, std::vector<std::string>{kInvalidStatus});
  EXPECT_EQ(ScriptedMathLink::count("MLNewPacket"), 0);
}

TEST_F(ReplyTest, IllegalPacketThatCannotBeSkippedEndsTheReply) {
  kernel().reply().packet(ILLEGALPKT);
  ScriptedMathLink::fail("MLNewPacket");
  Outcome o = outcome_of(call("1"));
  EXPECT_EQ(o.errors, std::vector<std::string>{kInvalidStatus});
  EXPECT_EQ(ScriptedMathLink::count("MLClearError"), 1);
}

// Every call gets its own reply: no result lags behind, and a command that
// shows nothing does not wait for a packet that never comes.
TEST_F(ReplyTest, ConsecutiveCallsEachGetTheirOwnResult) {
  MLLinkScript &k = kernel();
  k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[2]:= ");
  k.reply().packet(INPUTNAMEPKT).str("In[3]:= ");  // x=5;
  k.reply().packet(MESSAGEPKT).sym("Power").str("infy").packet(TEXTPKT).str("Power::infy: 1/0.")
      .packet(OUTPUTNAMEPKT).str("Out[3]= ").packet(RETURNTEXTPKT).str("ComplexInfinity").packet(INPUTNAMEPKT).str("In[4]:= ");
  k.reply().packet(TEXTPKT).str("hi").packet(INPUTNAMEPKT).str("In[5]:= ");
  k.reply().packet(OUTPUTNAMEPKT).str("Out[5]= ").packet(RETURNTEXTPKT).str("9").packet(INPUTNAMEPKT).str("In[6]:= ");

  struct Step { std::string command, result, printed; } steps[] = {
      {"2+2", "4", ""},
      {"x=5;", "", ""},
      {"1/0", "ComplexInfinity", "Power\n :: infy\nPower::infy: 1/0.\n"},
      {"Print[\"hi\"]", "", "hi\n"},
      {"3*3", "9", ""},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.command);
    Outcome o = outcome_of(call(s.command));
    EXPECT_TRUE(o.errors.empty());
    EXPECT_EQ(o.result, s.result);
    EXPECT_EQ(o.printed, s.printed);
  }
  // Each reply was read to its prompt: nothing is owed or waits on the link.
  EXPECT_EQ(QELM_prompts_owed, 0);
  EXPECT_EQ(ScriptedMathLink::pending(ScriptedMathLink::last_link()), 0u);
}

TEST_F(ReplyTest, SuppressedOutputIsAnEmptyCharacterRow) {
  kernel().reply().packet(INPUTNAMEPKT).str("In[2]:= ");
  HostCallResult r = call("x=5;");
  ASSERT_NE(r.output(), nullptr);
  EXPECT_EQ(FakeHost::class_of(r.output()), HostClass::Char);
  EXPECT_EQ(FakeHost::dims_of(r.output()), (std::vector<size_t>{1, 0}));
  EXPECT_TRUE(r.log.empty());
}

// A command of several inputs: every result is seen, the last is returned.
TEST_F(ReplyTest, SeveralResultsOfOneCommandAreShownAndTheLastReturned) {
  struct Case { std::string last_head; int last; std::string printed; } cases[] = {
      // Earlier results are printed in order; a RETURNPKT's when it comes.
      {"text", RETURNTEXTPKT, "3\n4\n"},
      {"return", RETURNPKT, "3\n4\n12\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.last_head);
    next_case();
    MLLinkScript &k = kernel();
    k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("3")
        .packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNPKT).str("4")
        .packet(OUTPUTNAMEPKT).str("Out[3]= ").packet(c.last).str("12").packet(INPUTNAMEPKT).str("In[4]:= ");
    k.reply().packet(OUTPUTNAMEPKT).str("Out[4]= ").packet(RETURNTEXTPKT).str("5").packet(INPUTNAMEPKT).str("In[5]:= ");
    Outcome o = outcome_of(call("a=3\rb=4\ra*b"));
    EXPECT_EQ(o.printed, c.printed);
    EXPECT_EQ(o.result, "12");
    EXPECT_TRUE(o.errors.empty());
    EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
    // The next call gets its own answer and shows nothing of the last one.
    Outcome next = outcome_of(call("5"));
    EXPECT_EQ(next.printed, "");
    EXPECT_EQ(next.result, "5");
  }
}

TEST_F(ReplyTest, ResultsBeforeAnInputRequestAreShown) {
  kernel().reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("3")
      .packet(INPUTSTRPKT).str("name? ");
  Outcome o = outcome_of(call("a=3\rInputString[\"name? \"]"));
  EXPECT_EQ(o.printed, std::string("3\nname? \n") + kInvalidInputs);
  EXPECT_EQ(QELM_input_mode, 1);
  EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
}

TEST_F(ReplyTest, FileTypeCommandPassesOverTheLeftoverPrompt) {
  MLLinkScript &k = kernel();
  // A syntax error ends its reply before the kernel's next prompt.
  k.reply().packet(SYNTAXPKT).integer(2).packet(INPUTNAMEPKT).str("In[1]:= ");
  k.reply().packet(RETURNPKT).str("Null");
  k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("x").packet(INPUTNAMEPKT).str("In[2]:= ");
  (void)call("1+*");
  EXPECT_EQ(QELM_prompts_owed, 1);
  Outcome file = outcome_of(call("Clear[x]"));
  EXPECT_EQ(file.printed, "Null\n");
  EXPECT_EQ(file.result, "Null");
  EXPECT_EQ(QELM_prompts_owed, 0);
  EXPECT_EQ(outcome_of(call("x")).result, "x");
  EXPECT_EQ(QELM_prompts_owed, 0);
  EXPECT_EQ(ScriptedMathLink::pending(ScriptedMathLink::last_link()), 0u);
}

TEST_F(ReplyTest, FileTypeCommandAsTheFirstCommand) {
  kernel().reply().packet(RETURNPKT).str("Null");
  Outcome o = outcome_of(call("Clear[x]"));
  EXPECT_EQ(o.result, "Null");
  EXPECT_EQ(ScriptedMathLink::pending(ScriptedMathLink::last_link()), 0u);
}

TEST_F(ReplyTest, InputRequestIsAnsweredByTheNextCall) {
  struct Case { int packet; std::string command, printed; } cases[] = {
      {INPUTSTRPKT, "InputString[\"n? \"]", std::string("n? \n") + kInvalidInputs},
      {INPUTPKT, "Input[\"n? \"]", std::string(" Input[\"n? \"]\n") + kInvalidInputs},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    next_case();
    MLLinkScript &k = kernel();
    k.reply().packet(c.packet).str("n? ");
    k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("42").packet(INPUTNAMEPKT).str("In[2]:= ");
    k.reply().packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("43").packet(INPUTNAMEPKT).str("In[3]:= ");
    Outcome asked = outcome_of(call(c.command));
    EXPECT_EQ(asked.printed, c.printed);
    EXPECT_EQ(asked.result, c.command);
    EXPECT_EQ(QELM_input_mode, 1);
    EXPECT_EQ(outcome_of(call("42")).result, "42");
    EXPECT_EQ(QELM_input_mode, 0);
    EXPECT_EQ(outcome_of(call("42+1")).result, "43");
    EXPECT_EQ(ScriptedMathLink::sent_packets(),
              (std::vector<std::string>{"EnterTextPacket[\"" + c.command + "\"]", "TextPacket[\"42\"]", "EnterTextPacket[\"42+1\"]"}));
  }
}

// The answer to an input request belongs to the reply of whatever asked: an
// evaluation request's is over at its return packet, with no prompt to wait for.
TEST_F(ReplyTest, InputRequestOfAnEvaluationRequestEndsAtItsReturnPacket) {
  MLLinkScript &k = kernel();
  k.reply().packet(INPUTSTRPKT).str("> ");
  k.reply().packet(RETURNPKT).str("42");
  k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("3").packet(INPUTNAMEPKT).str("In[2]:= ");
  Outcome asked = outcome_of(call("InputString[\"> \"]"));
  EXPECT_EQ(asked.printed, std::string("> \n") + kInvalidInputs);
  Outcome answer = outcome_of(call("42"));
  EXPECT_TRUE(answer.errors.empty());
  EXPECT_EQ(answer.printed, "42\n");
  EXPECT_EQ(answer.result, "42");
  EXPECT_EQ(outcome_of(call("1+2")).result, "3");
  EXPECT_EQ(ScriptedMathLink::sent_packets(),
            (std::vector<std::string>{"EvaluatePacket[ToString[ToExpression[\"InputString[\"> \"]\"]]]", "TextPacket[\"42\"]",
                                      "EnterTextPacket[\"1+2\"]"}));
  EXPECT_EQ(QELM_prompts_owed, 0);
  EXPECT_EQ(ScriptedMathLink::pending(ScriptedMathLink::last_link()), 0u);
}

// An evaluation the kernel abandoned answers with the symbol $Aborted, not a
// string: that is its result, and the link stays in step.
TEST_F(ReplyTest, AbortedEvaluationRequestAnswersWithItsSymbol) {
  MLLinkScript &k = kernel();
  k.reply().packet(RETURNPKT).sym("$Aborted");
  k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("4").packet(INPUTNAMEPKT).str("In[2]:= ");
  Outcome aborted = outcome_of(call("Abort[]; 1<2"));
  EXPECT_TRUE(aborted.errors.empty());
  EXPECT_EQ(aborted.printed, "$Aborted\n");
  EXPECT_EQ(aborted.result, "$Aborted");
  Outcome next = outcome_of(call("2+2"));
  EXPECT_TRUE(next.errors.empty());
  EXPECT_EQ(next.result, "4");
  EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
}

// Content of another kind than a handler reads is read past with the link's
// error cleared: the call ends as a failed read does, and the next command
// gets its own answer.
TEST_F(ReplyTest, ContentOfAnotherKindIsReadPast) {
  struct Case { const char *name; std::function<void(MLLinkScript &)> packet; } cases[] = {
      // The reply's own prompt, unreadable: nothing else follows it.
      {"input_name", [](MLLinkScript &k) { k.packet(INPUTNAMEPKT).integer(2); }},
      {"output_name", [](MLLinkScript &k) { k.packet(OUTPUTNAMEPKT).sym("Out"); }},
      {"text", [](MLLinkScript &k) { k.packet(TEXTPKT).integer(1); }},
      {"return_text", [](MLLinkScript &k) { k.packet(RETURNTEXTPKT).integer(4); }},
      {"return", [](MLLinkScript &k) { k.packet(RETURNPKT).integer(4); }},
      {"message_symbol", [](MLLinkScript &k) { k.packet(MESSAGEPKT).str("Power").str("infy"); }},
      {"message_tag", [](MLLinkScript &k) { k.packet(MESSAGEPKT).sym("Power").sym("infy"); }},
      {"menu_code", [](MLLinkScript &k) { k.packet(MENUPKT).str("1").str("Interrupt> "); }},
      {"menu_text", [](MLLinkScript &k) { k.packet(MENUPKT).integer(1).integer(2); }},
      {"input", [](MLLinkScript &k) { k.packet(INPUTPKT).integer(1); }},
      {"input_string", [](MLLinkScript &k) { k.packet(INPUTSTRPKT).sym("p"); }},
      {"syntax", [](MLLinkScript &k) { k.packet(SYNTAXPKT).str("4"); }},
      {"display", [](MLLinkScript &k) { k.packet(DISPLAYPKT).integer(1); }},
      {"display_end", [](MLLinkScript &k) { k.packet(DISPLAYENDPKT).integer(1); }},
      {"return_expr", [](MLLinkScript &k) { k.packet(RETURNEXPRPKT).integer(1); }},
      {"begin_dialog", [](MLLinkScript &k) { k.packet(BEGINDLGPKT).str("1"); }},
      {"end_dialog", [](MLLinkScript &k) { k.packet(ENDDLGPKT).str("1"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    MLLinkScript &k = kernel();
    c.packet(k.reply());
    if (k.packets.back().number != INPUTNAMEPKT) k.packet(INPUTNAMEPKT).str("In[2]:= ");
    k.reply().packet(OUTPUTNAMEPKT).str("Out[2]= ").packet(RETURNTEXTPKT).str("ok").packet(INPUTNAMEPKT).str("In[3]:= ");
    (void)call("1");
    EXPECT_EQ(MLError(QELMLINK_link), MLEOK);
    QELM_input_mode = 0;  // the kernel asked for nothing this test answers
    Outcome next = outcome_of(call("2"));
    EXPECT_TRUE(next.errors.empty());
    EXPECT_EQ(next.result, "ok");
    EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
  }
}

// While the kernel waits for the answer to an input request, an evaluation
// request is answered at once: the prompt the kernel owes belongs to the
// pending input, not to an earlier reply.
TEST_F(ReplyTest, EvaluationRequestWhileTheKernelWaitsForInput) {
  MLLinkScript &k = kernel();
  k.reply().packet(INPUTSTRPKT).str("p? ");
  k.reply().packet(RETURNPKT).str("2");
  k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("5").packet(INPUTNAMEPKT).str("In[2]:= ");
  (void)call("StringLength[InputString[\"p? \"]]");
  Outcome file = outcome_of(call("y /. y -> 2"));
  EXPECT_EQ(file.printed, "2\n");
  EXPECT_EQ(file.result, "2");
  EXPECT_EQ(QELM_input_mode, 1);
  Outcome answer = outcome_of(call("World"));
  EXPECT_EQ(answer.result, "5");
  EXPECT_EQ(QELM_input_mode, 0);
  EXPECT_EQ(ScriptedMathLink::sent_packets(),
            (std::vector<std::string>{"EnterTextPacket[\"StringLength[InputString[\"p? \"]]\"]",
                                      "EvaluatePacket[ToString[ToExpression[\"y /. y -> 2\"]]]", "TextPacket[\"World\"]"}));
  EXPECT_EQ(QELM_prompts_owed, 0);
}

// Packets read while more prompts are owed than this reply began with.
TEST_F(ReplyTest, EarlierReplyPacketsNeverEndThisReply) {
  kernel().reply()
      .packet(CALLPKT)
      .packet(SYNTAXPKT).integer(2)
      .packet(DISPLAYPKT).str("g")
      .packet(RETURNTEXTPKT).str("stale")
      .packet(INPUTNAMEPKT).str("In[2]:= ")
      .packet(BEGINDLGPKT).integer(1)
      .packet(RETURNPKT).str("stale too")
      .packet(INPUTNAMEPKT).str("In[3]:= ")
      .packet(OUTPUTNAMEPKT).str("Out[3]= ")
      .packet(RETURNTEXTPKT).str("fresh")
      .packet(INPUTNAMEPKT).str("In[4]:= ");
  // Three prompts owed beyond the first: two earlier inputs still answering.
  open_link_directly();
  QELM_prompts_owed = 3;
  QELM_is_registered_exit_function = QELM_EXIT_FUNCTION_REGISTERED;
  Outcome o = outcome_of(call("abc"));
  EXPECT_EQ(o.printed,
            "QELM__pkt_handling_2_CALLPKT() is ready to call external function...\n.\nWill expand new functions later...\n"
            "QELM__pkt_handling_1_BEGINDLGPKT() dialog level:1\nstale too\n");
  EXPECT_EQ(o.result, "fresh");
  EXPECT_TRUE(o.errors.empty());
  EXPECT_EQ(QELM_prompts_owed, 0);
  EXPECT_EQ(ScriptedMathLink::strings_held(), 0);
}

TEST_F(ReplyTest, EarlierInputRequestStillEndsTheLoop) {
  kernel().reply().packet(INPUTSTRPKT).str("p").packet(RETURNTEXTPKT).str("never read");
  open_link_directly();
  QELM_prompts_owed = 2;
  QELM_is_registered_exit_function = QELM_EXIT_FUNCTION_REGISTERED;
  Outcome o = outcome_of(call("abc"));
  EXPECT_EQ(o.printed, std::string("p\n") + kInvalidInputs);
  EXPECT_EQ(QELM_input_mode, 1);
  EXPECT_EQ(ScriptedMathLink::pending(QELMLINK_link), 1u);
}

TEST_F(ReplyTest, EarlierFailedReadStillEndsTheLoop) {
  kernel().reply().packet(OUTPUTNAMEPKT).bad().packet(RETURNTEXTPKT).str("never read");
  open_link_directly();
  QELM_prompts_owed = 2;
  QELM_is_registered_exit_function = QELM_EXIT_FUNCTION_REGISTERED;
  Outcome o = outcome_of(call("abc"));
  EXPECT_EQ(o.printed, kInvalidInputs);
  EXPECT_EQ(ScriptedMathLink::pending(QELMLINK_link), 1u);
}

TEST_F(ReplyTest, EarlierIllegalPacketStillEndsTheLoop) {
  kernel().reply().packet(ILLEGALPKT).packet(RETURNTEXTPKT).str("never read");
  open_link_directly();
  QELM_prompts_owed = 2;
  QELM_is_registered_exit_function = QELM_EXIT_FUNCTION_REGISTERED;
  Outcome o = outcome_of(call("abc"));
  EXPECT_EQ(o.errors, std::vector<std::string>{kInvalidStatus});
  EXPECT_EQ(ScriptedMathLink::pending(QELMLINK_link), 1u);
}

TEST_F(ReplyTest, UnreadablePromptStillLowersTheCount) {
  kernel().reply().packet(INPUTNAMEPKT).bad();
  Outcome o = outcome_of(call("1"));
  EXPECT_EQ(o.printed, kInvalidInputs);
  // The first prompt and this one are both paid.
  EXPECT_EQ(QELM_prompts_owed, 0);
}

// With the trace on, each pass that gave 0 checks the link.
TEST_F(ReplyTest, TracedLoopStopsOnALinkFoundInError) {
  kernel().reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").with_error(MLEGSEQ).packet(RETURNTEXTPKT).str("4");
  QELM_debug_status = QELM_DEBUG_ON;
  HostCallResult r = call("2+2");
  std::string printed = r.printed();
  EXPECT_NE(printed.find(kClosed), std::string::npos);
  EXPECT_NE(printed.find("QELM_matlabcall_cstring_to_mxarray() --> (null) \n"), std::string::npos);
  EXPECT_EQ(r.errors(), std::vector<std::string>{kInvalidStatus});
  EXPECT_EQ(QELMLINK_link, nullptr);
  EXPECT_TRUE(r.unwound);
}

TEST_F(ReplyTest, TracedLoopSkipsTheCheckAfterANonZeroPass) {
  kernel().reply().packet(MESSAGEPKT).sym("S").str("t").with_error(MLEGSEQ).packet(RETURNTEXTPKT).str("4");
  ScriptedMathLink::clear_calls();
  QELM_debug_status = QELM_DEBUG_ON;
  (void)call("2+2");
  // The prompt's pass and the result's pass checked the link; the message's did not.
  EXPECT_EQ(ScriptedMathLink::calls_of("MLError").size(), 2u);
  EXPECT_EQ(QELMLINK_link, nullptr);
}

}  // namespace
