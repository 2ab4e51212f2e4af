// Command classification, the three framings, activation and the send's
// refusals.
#include <vector>

#include "tests/fixture.h"

namespace {

// Pins how a command text is classed as general or file type, how that type and a pending input
// request choose the packet the send writes, and what the send does when it is refused or fails.
// Two tables drive the parameterized cases. The other tests mostly set the module's globals by
// hand on a link from open_link_directly(), which leaves one prompt owed, and then read the
// packets and calls the scripted link recorded. The last test goes through the host instead, so
// its kernel needs a scripted prompt and reply.
struct TypeCase {
  const char *text;
  int type;
};

// Near pairs mark the edges of the match. Clear[x] is file type and clear[x] general, so case
// counts; a >= b is file type and a != b general. Empty text is a valid general command, unlike
// the null text tested below.
const TypeCase kTypes[] = {
    {"2+2", QELM_INPUT_TYPE_GENERAL},
    {"x=5", QELM_INPUT_TYPE_GENERAL},
    {"x = 5; x^2", QELM_INPUT_TYPE_GENERAL},
    {"N[Pi, 50]", QELM_INPUT_TYPE_GENERAL},
    {"Plot[Sin[x],{x,0,Pi}]", QELM_INPUT_TYPE_GENERAL},
    {"Integrate[x^2, x]", QELM_INPUT_TYPE_GENERAL},
    {"Solve[x^2 == 4, x]", QELM_INPUT_TYPE_GENERAL},
    {"a != b", QELM_INPUT_TYPE_GENERAL},
    {"1/3 // N", QELM_INPUT_TYPE_GENERAL},
    {"OutputForm[x]", QELM_INPUT_TYPE_GENERAL},
    {"clear[x]", QELM_INPUT_TYPE_GENERAL},
    {"", QELM_INPUT_TYPE_GENERAL},
    {"f[x_]:=x^2", QELM_INPUT_TYPE_FILE},
    {"a<b", QELM_INPUT_TYPE_FILE},
    {"a >= b", QELM_INPUT_TYPE_FILE},
    {"x /. x -> 1", QELM_INPUT_TYPE_FILE},
    {"% + 1", QELM_INPUT_TYPE_FILE},
    {"Clear[x]", QELM_INPUT_TYPE_FILE},
    {"ClearAll[x]", QELM_INPUT_TYPE_FILE},
    {"Remove[f]", QELM_INPUT_TYPE_FILE},
    {"<<file.m", QELM_INPUT_TYPE_FILE},
    {"expr >> out.m", QELM_INPUT_TYPE_FILE},
    {"PutAppend[x, f]", QELM_INPUT_TYPE_FILE},
    {"GetEnvironment[]", QELM_INPUT_TYPE_FILE},
    {"Import[\"a.csv\"]", QELM_INPUT_TYPE_FILE},
    {"Export[\"a.csv\", m]", QELM_INPUT_TYPE_FILE},
    {"2+2 (* % *)", QELM_INPUT_TYPE_FILE},  // no regard for comments
};

class InputTypeTest : public ModuleTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(InputTypeTest, FirstMarkerAnywhereMakesAFileCommand) {
  // Starting from both values proves the type is written each time: with 2+2 and a starting value
  // of file, a function that only ever set the file type would fail here.
  for (int before : {QELM_INPUT_TYPE_GENERAL, QELM_INPUT_TYPE_FILE}) {
    int type = before;
    EXPECT_EQ(QELM_matlabcall_input_type(GetParam().text, &type), 0);
    EXPECT_EQ(type, GetParam().type) << "'" << GetParam().text << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InputTypeTest, ::testing::ValuesIn(kTypes));

using SubmitTest = ModuleTest;

// The odd starting value shows that the out parameter is not written when the text is null, so a
// caller keeps its earlier type.
TEST_F(SubmitTest, NoTextLeavesTheTypeAlone) {
  int type = 1234;
  EXPECT_EQ(QELM_matlabcall_input_type(nullptr, &type), -1);
  EXPECT_EQ(type, 1234);
}

// One send: the framing depends on the type and on a pending input request.
struct FramingCase {
  // Loaded into QELM_input_mode before the send; 1 stands for a pending input request.
  int mode_before;
  const char *text;
  const char *packet;
  int mode_after;
  int type_after;
  // Counted on top of the one prompt open_link_directly() leaves owed. In the table the
  // EnterTextPacket rows add one, the other two framings none.
  int prompts_added;
};

// File type wins over a pending request: with mode 1, 42 goes out as TextPacket and clears the
// mode, while Clear[x] goes out as EvaluatePacket and leaves the mode at 1.
const FramingCase kFramings[] = {
    {0, "2+2", "EnterTextPacket[\"2+2\"]", 0, QELM_INPUT_TYPE_GENERAL, 1},
    {1, "42", "TextPacket[\"42\"]", 0, QELM_INPUT_TYPE_GENERAL, 0},
    {1, "Clear[x]", "EvaluatePacket[ToString[ToExpression[\"Clear[x]\"]]]", 1, QELM_INPUT_TYPE_FILE, 0},
    {0, "<<file.m", "EvaluatePacket[ToString[ToExpression[\"<<file.m\"]]]", 0, QELM_INPUT_TYPE_FILE, 0},
    {0, "", "EnterTextPacket[\"\"]", 0, QELM_INPUT_TYPE_GENERAL, 1},
    {0, "a\n\rb", "EnterTextPacket[\"a\n\rb\"]", 0, QELM_INPUT_TYPE_GENERAL, 1},  // byte for byte
};

class FramingTest : public ModuleTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(FramingTest, WritesOnePacketAfterOneActivation) {
  const FramingCase &c = GetParam();
  MLINK link = open_link_directly();
  QELM_input_mode = c.mode_before;
  // The send takes a writable char pointer, so each case gets its own copy. For the empty row,
  // text[0] is the terminator, which is still a valid address to pass.
  std::string text = c.text;
  EXPECT_EQ(QELM_matlabcall_data_matlab_to_mathematica(link, &text[0]), 0);
  EXPECT_EQ(ScriptedMathLink::sent_packets(), std::vector<std::string>{c.packet});
  EXPECT_EQ(QELM_input_mode, c.mode_after);
  EXPECT_EQ(QELM_data_to_mathematica_type, c.type_after);
  EXPECT_EQ(QELM_prompts_owed, 1 + c.prompts_added);
  // The buffer belongs to the caller and must come back unchanged.
  EXPECT_EQ(text, c.text);
  std::vector<MLCall> calls = ScriptedMathLink::calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(ScriptedMathLink::count("MLActivate"), 1);
  // calls.size() means no MLPutFunction has been found yet; the loop keeps the first one, so the
  // comparison below covers the whole packet.
  size_t activate = 0, first_put = calls.size();
  for (size_t i = 0; i < calls.size(); i++) {
    if (calls[i].fn == "MLActivate") activate = i;
    if (calls[i].fn == "MLPutFunction" && first_put == calls.size()) first_put = i;
  }
  EXPECT_LT(activate, first_put);
  // MLInitialize runs before there is a link, so it is the one call allowed to carry another
  // handle.
  for (const MLCall &call : calls) EXPECT_TRUE(call.handle == link || call.fn == "MLInitialize") << call.fn;
}

INSTANTIATE_TEST_SUITE_P(Table, FramingTest, ::testing::ValuesIn(kFramings));

// The mode runs 1, 1, 0, 0: Clear[x] leaves the request pending, 42 answers it, and 2+2 is then an
// ordinary command again. Each send activates the link anew.
TEST_F(SubmitTest, AnInputRequestIsAnsweredOnceAndOutlastsAFileCommand) {
  MLINK link = open_link_directly();
  QELM_input_mode = 1;
  for (const char *text : {"Clear[x]", "42", "2+2"}) {
    std::string t = text;
    ASSERT_EQ(QELM_matlabcall_data_matlab_to_mathematica(link, &t[0]), 0);
  }
  EXPECT_EQ(ScriptedMathLink::sent_packets(),
            (std::vector<std::string>{"EvaluatePacket[ToString[ToExpression[\"Clear[x]\"]]]", "TextPacket[\"42\"]",
                                      "EnterTextPacket[\"2+2\"]"}));
  EXPECT_EQ(ScriptedMathLink::count("MLActivate"), 3);
  EXPECT_EQ(QELM_input_mode, 0);
}

TEST_F(SubmitTest, RefusalsWriteNothing) {
  MLINK link = open_link_directly();
  char text[] = "2+2";
  // 2+2 would class as general, so finding file type still set at the end shows that a refused
  // send does not store a new type.
  QELM_data_to_mathematica_type = QELM_INPUT_TYPE_FILE;
  EXPECT_EQ(QELM_matlabcall_data_matlab_to_mathematica(nullptr, text), QELM_STATUS_NO_LINK);
  EXPECT_EQ(QELM_matlabcall_data_matlab_to_mathematica(link, nullptr), QELM_STATUS_NO_LINK);
  // For null text put_command returns -1, where the full send returns the no-link status.
  EXPECT_EQ(QELM_matlabcall_put_command(link, nullptr), -1);
  EXPECT_EQ(QELM_matlabcall_put_command(nullptr, text), QELM_STATUS_NO_LINK);
  ScriptedMathLink::fail("MLActivate");
  EXPECT_EQ(QELM_matlabcall_data_matlab_to_mathematica(link, text), QELM_STATUS_ERROR_LINK_ACTIVATE);
  // One activation in total: the null arguments above were refused before the link was touched.
  EXPECT_EQ(ScriptedMathLink::count("MLActivate"), 1);
  EXPECT_EQ(ScriptedMathLink::count("MLPutFunction") + ScriptedMathLink::count("MLPutString") +
                ScriptedMathLink::count("MLEndPacket"),
            0);
  EXPECT_EQ(QELM_data_to_mathematica_type, QELM_INPUT_TYPE_FILE);
  EXPECT_EQ(QELM_prompts_owed, 1);
  EXPECT_TRUE(FakeHost::log().empty());
}

// A failing MLPutString does not stop the send: MLEndPacket is still called once and the result is
// 0.
TEST_F(SubmitTest, FailedWritesAreNotReported) {
  MLINK link = open_link_directly();
  ScriptedMathLink::fail("MLPutString");
  ScriptedMathLink::fail("MLEndPacket");
  char text[] = "2+2";
  EXPECT_EQ(QELM_matlabcall_data_matlab_to_mathematica(link, text), 0);
  EXPECT_EQ(ScriptedMathLink::count("MLEndPacket"), 1);
}

TEST_F(SubmitTest, TraceShowsTheHandleBeforeEachActivation) {
  MLINK link = open_link_directly();
  const std::string line =
      "QELM_matlabcall_data_matlab_to_mathematica() --> ready to MLActivate() the link of " + handle_text(link) + " \n";
  char text[] = "2+2";
  ASSERT_EQ(QELM_matlabcall_data_matlab_to_mathematica(link, text), 0);
  EXPECT_TRUE(FakeHost::log().empty());

  QELM_debug_status = QELM_DEBUG_ON;
  ASSERT_EQ(QELM_matlabcall_data_matlab_to_mathematica(link, text), 0);
  // The second traced send fails in MLActivate yet prints the same line, which places the trace
  // before the activation. The log holds two lines because the send made with debug off printed
  // nothing.
  ScriptedMathLink::fail("MLActivate");
  ASSERT_EQ(QELM_matlabcall_data_matlab_to_mathematica(link, text), QELM_STATUS_ERROR_LINK_ACTIVATE);
  EXPECT_EQ(FakeHost::log(), (std::vector<HostLogEntry>{{HostChannel::Print, line}, {HostChannel::Print, line}}));
  // No link: refused before the trace point.
  ASSERT_EQ(QELM_matlabcall_data_matlab_to_mathematica(nullptr, text), QELM_STATUS_NO_LINK);
  EXPECT_EQ(FakeHost::log().size(), 2u);
}

// Through the host: a link that cannot be activated.
TEST_F(SubmitTest, ActivationFailureRaisesAndTheLinkStaysForTheNextCommand) {
  kernel();
  ScriptedMathLink::fail("MLActivate");
  HostCallResult r = call("2+2");
  EXPECT_EQ(r.log, (std::vector<HostLogEntry>{
                       {HostChannel::Error,
                        kActivate}}));
  EXPECT_TRUE(r.unwound);
  EXPECT_TRUE(ScriptedMathLink::sent_packets().empty());
  // Nothing was read after the failed activation, so the kernel's first prompt is still waiting
  // for the next command.
  EXPECT_EQ(ScriptedMathLink::count("MLNextPacket"), 0);
  // The link stays open; the next command activates again and goes out.
  ScriptedMathLink::fail("MLActivate", false);
  // The global still names the open link, so the reply can be added to the script of the kernel
  // already launched.
  ScriptedMathLink::script_of(QELMLINK_link)->reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str(
      "4").packet(INPUTNAMEPKT).str("In[2]:= ");
  EXPECT_EQ(call("2+2").output_text(), "4");
  // One failed and one successful activation on a single opened link: the second command did not
  // launch a new kernel.
  EXPECT_EQ(ScriptedMathLink::count("MLActivate"), 2);
  EXPECT_EQ(ScriptedMathLink::opened_links(), 1);
}

}  // namespace
