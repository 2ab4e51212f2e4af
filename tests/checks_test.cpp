// Argument checks and keywords, and what the output slot holds on the ways
// that never reach the kernel.
#include <functional>
#include <vector>

#include "tests/fixture.h"

namespace {

// The entry function returns nothing, so the status of the checks leaves it through this variable.
int g_status;

// Runs the checks as the host would hand them their arguments.
void checks_entry(int nlhs, mxArray *[], int nrhs, const mxArray *prhs[]) {
  g_status = QELM_matlabcall_check_inputs(nlhs, nrhs, prhs);
}

// Runs only the argument checks, inside a call of the fake host. The status is preset to a value
// that no case expects, so a call that ends before checks_entry stores its result cannot pass on
// the status of the call before.
int checks(int nlhs, const std::vector<const mxArray *> &args) {
  g_status = -12345;
  FakeHost::call_entry(checks_entry, nlhs, args);
  return g_status;
}

using ChecksTest = ModuleTest;

// Each argument is the valid text 2+2, so only the counts can decide the status. With 3 outputs
// and 2 inputs both counts are wrong, and 5930 rather than 5941 shows which test comes first.
// Asking for no output is accepted like asking for one.
TEST_F(ChecksTest, CountsOfInputsAndOutputs) {
  struct {
    int nlhs;
    int nrhs;
    int status;
  } cases[] = {
      {1, 0, 5930}, {0, 0, 5930}, {1, 2, 5930}, {3, 2, 5930}, {2, 3, 5930},  // inputs are tested first
      {2, 1, 5941}, {5, 1, 5941}, {0, 1, 0},    {1, 1, 0},
  };
  for (auto &c : cases) {
    std::vector<const mxArray *> args;
    for (int i = 0; i < c.nrhs; i++) args.push_back(FakeHost::char_row("2+2"));
    EXPECT_EQ(checks(c.nlhs, args), c.status) << "nlhs " << c.nlhs << ", nrhs " << c.nrhs;
  }
}

struct ShapeCase {
  const char *name;
  // A function rather than an array, because the table is built during static initialisation,
  // before a test and its fixture exist; the array is made inside the test body.
  std::function<mxArray *()> make;
  int status;
};

class ShapeTest : public ModuleTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTest, ClassAndRows) { EXPECT_EQ(checks(1, {GetParam().make()}), GetParam().status); }

// The class is tested before the shape: an empty numeric array gives 5950, and so does a cell,
// even one that holds the text close. For characters the number of rows decides, not emptiness:
// 0-by-5 is refused with 5951, while 1-by-0 passes.
const ShapeCase kShapes[] = {
    {"numeric_scalar", [] { return FakeHost::scalar(4); }, 5950},
    {"numeric_row", [] { return FakeHost::numeric({1, 3}, {1, 2, 3}); }, 5950},
    {"numeric_empty", [] { return FakeHost::numeric({0, 0}); }, 5950},
    {"cell", [] { return FakeHost::cell({1, 1}, {FakeHost::char_row("close")}); }, 5950},
    {"struct", [] { return FakeHost::structure({1, 1}, {"a"}); }, 5950},
    {"char_two_rows", [] { return FakeHost::char_rows({"ab", "cd"}); }, 5951},
    {"char_0x0", [] { return FakeHost::char_array({0, 0}, ""); }, 5951},
    {"char_0x5", [] { return FakeHost::char_array({0, 5}, ""); }, 5951},
    {"char_1x0", [] { return FakeHost::char_row(""); }, 0},
    {"char_row", [] { return FakeHost::char_row("2+2"); }, 0},
};

// The case name becomes part of the test name, so names must be unique and keep to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Arguments, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase> &info) { return info.param.name; });

// A single blank before or after the word is enough to make it ordinary text with status 0. The
// four spellings of close account for the 4 MLError calls expected below, and the empty log shows
// that the check itself prints no help: it only answers 7000.
TEST_F(ChecksTest, KeywordsMatchTheWholeArgumentIgnoringCase) {
  open_link_directly();
  struct {
    const char *text;
    int status;
  } cases[] = {
      {"close", 2400}, {"CLOSE", 2400}, {"Close", 2400}, {"cLoSe", 2400},
      {"help", 7000},  {"Help", 7000},  {"HELP", 7000},  {"h", 7000},   {"H", 7000},
      {"/h", 7000},    {"/H", 7000},    {"-h", 7000},    {"-H", 7000},  {"?", 7000},
      {"close ", 0},   {" close", 0},   {"closed", 0},   {"clos", 0},   {"help me", 0},
      {"--h", 0},      {"hh", 0},       {"h ", 0},       {"/?", 0},     {"", 0},
      {"2+2", 0},      {"\\h", 0},      {"c1ose", 0},
  };
  for (auto &c : cases) EXPECT_EQ(checks(1, {FakeHost::char_row(c.text)}), c.status) << "'" << c.text << "'";
  // Only the close keyword consults the link, and a healthy link stays open.
  EXPECT_EQ(ScriptedMathLink::count("MLError"), 4);
  EXPECT_EQ(ScriptedMathLink::count("MLClose"), 0);
  EXPECT_TRUE(FakeHost::log().empty());
}

TEST_F(ChecksTest, CloseOnALinkInErrorClosesItAndAnswersThree) {
  // The handle is kept here because the check sets QELMLINK_link to null, and is_open still has to
  // be asked about the old link afterwards.
  MLINK link = open_link_directly();
  ScriptedMathLink::set_error(link, MLECLOSED);
  EXPECT_EQ(checks(1, {FakeHost::char_row("Close")}), QELM_LINK_FAILED);
  EXPECT_FALSE(ScriptedMathLink::is_open(link));
  EXPECT_EQ(QELMLINK_link, nullptr);
  EXPECT_EQ(FakeHost::printed(), kClosed);
}

TEST_F(ChecksTest, CloseWithNoLinkSaysSoWithoutAskingMathLink) {
  EXPECT_EQ(checks(1, {FakeHost::char_row("close")}), QELM_STATUS_LINK_CLOSING);
  EXPECT_EQ(FakeHost::log(), (std::vector<HostLogEntry>{
                                 {HostChannel::Print, kNoLink}}));
  EXPECT_TRUE(ScriptedMathLink::calls().empty());
}

// The text is no keyword, yet the check has to copy it to find that out: one allocation, and no
// mxFree of its own. A free added to the check, or a second allocation, fails here.
TEST_F(ChecksTest, KeywordCopyIsLeftToTheHost) {
  EXPECT_EQ(checks(1, {FakeHost::char_row("2+2")}), 0);
  EXPECT_EQ(FakeHost::malloc_calls(), 1);
  EXPECT_EQ(FakeHost::free_calls(), 0);
  EXPECT_EQ(FakeHost::live_blocks(), 0u);  // reclaimed with the call
}

TEST_F(ChecksTest, NoKeywordTextMeansNoKeyword) {
  MLINK link = open_link_directly();
  // A copy that fails leaves the block unterminated; the check must not
  // read it as a keyword.
  FakeHost::set_truncation(HostTruncation::WriteNothing);
  // Each keyword meets two failures: first the allocation fails, then the block is handed out but
  // the copy into it fails. In the second case the block is filled with h, itself the start of a
  // help keyword, so a check that ignored the failed copy would be reading that filling.
  for (const char *kw : {"close", "help"}) {
    FakeHost::fail_malloc_at(1);
    EXPECT_EQ(checks(1, {FakeHost::char_row(kw)}), 0) << kw;
    FakeHost::set_malloc_fill('h');
    FakeHost::fail_get_string_at(1);
    EXPECT_EQ(checks(1, {FakeHost::char_row(kw)}), 0) << kw;
  }
  // Had close been recognised in spite of the failures, the check would have asked MLError about
  // the open link.
  EXPECT_TRUE(ScriptedMathLink::is_open(link));
  EXPECT_EQ(ScriptedMathLink::count("MLError"), 0);
}

// The ways that end before the kernel: what is shown, and what plhs[0] holds.
struct EarlyWayCase {
  const char *name;
  int nlhs;
  std::function<std::vector<const mxArray *>()> args;
  // The single log entry expected; its channel also decides which half of the test applies,
  // printed or raised as an error.
  HostLogEntry shown;
};

class EarlyWayTest : public ModuleTest, public ::testing::WithParamInterface<EarlyWayCase> {};

// Goes through the whole module call, not just the checks.
TEST_P(EarlyWayTest, ReportsOnceAndPrintedOnesReturnTheFirstArgument) {
  const EarlyWayCase &c = GetParam();
  std::vector<const mxArray *> args = c.args();
  HostCallResult r = FakeHost::call(c.nlhs, args);
  EXPECT_EQ(r.log, std::vector<HostLogEntry>{c.shown});
  EXPECT_TRUE(ScriptedMathLink::calls().empty());  // no environment, no link
  if (c.shown.channel == HostChannel::Error) {
    // The host's error call ends the call: the caller gets no output.
    EXPECT_TRUE(r.unwound);
    return;
  }
  // There is one output slot even when fewer are asked for, and two for the case with nlhs 2, of
  // which only the first may be filled.
  ASSERT_EQ(r.outputs.size(), static_cast<size_t>(c.nlhs > 1 ? c.nlhs : 1));
  if (args.empty()) {
    EXPECT_EQ(r.output(), nullptr);
  } else {
    ASSERT_NE(r.output(), nullptr);
    // Class, dimensions and bytes are compared, not pointers, so the test does not settle whether
    // the output is the argument itself or a copy.
    EXPECT_EQ(FakeHost::class_of(r.output()), FakeHost::class_of(args[0]));
    EXPECT_EQ(FakeHost::dims_of(r.output()), FakeHost::dims_of(args[0]));
    EXPECT_EQ(FakeHost::bytes_of(r.output()), FakeHost::bytes_of(args[0]));
  }
  for (size_t i = 1; i < r.outputs.size(); i++) EXPECT_EQ(r.outputs[i], nullptr);
}

// Wrong counts are printed and the call returns normally; a wrong class or shape is raised as an
// error. These entries must stay above kEarlyWays, which copies them while the file's statics are
// initialised in order.
const HostLogEntry kNrhsLog{HostChannel::Print, kNrhs};
const HostLogEntry kNlhsLog{HostChannel::Print, kNlhsOnly1};
const HostLogEntry kPrhsLog{HostChannel::Error, kPrhs};
const HostLogEntry kUnknownLog{HostChannel::Error, kUnknownInputs};

const EarlyWayCase kEarlyWays[] = {
    {"no_input", 1, [] { return std::vector<const mxArray *>{}; }, kNrhsLog},
    {"two_inputs", 1,
     [] { return std::vector<const mxArray *>{FakeHost::char_row("2+2"), FakeHost::char_row("x")}; }, kNrhsLog},
    {"two_outputs", 2, [] { return std::vector<const mxArray *>{FakeHost::char_row("2+2")}; }, kNlhsLog},
    {"numeric", 1, [] { return std::vector<const mxArray *>{FakeHost::numeric({2, 2}, {1, 2, 3, 4})}; }, kPrhsLog},
    {"cell", 1, [] { return std::vector<const mxArray *>{FakeHost::cell({1, 2})}; }, kPrhsLog},
    {"struct", 0, [] { return std::vector<const mxArray *>{FakeHost::structure({1, 1}, {"f"})}; }, kPrhsLog},
    {"char_two_rows", 1, [] { return std::vector<const mxArray *>{FakeHost::char_rows({"ab", "cd"})}; }, kUnknownLog},
    {"char_0x0", 1, [] { return std::vector<const mxArray *>{FakeHost::char_array({0, 0}, "")}; }, kUnknownLog},
};

INSTANTIATE_TEST_SUITE_P(Ways, EarlyWayTest, ::testing::ValuesIn(kEarlyWays),
                         [](const ::testing::TestParamInfo<EarlyWayCase> &info) { return info.param.name; });

}  // namespace
