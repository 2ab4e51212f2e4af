// The reporter: every code's bytes, channel and returned value.
#include <climits>
#include <vector>

#include "tests/fixture.h"

namespace {

enum class Shown { Nothing, Printed, Raised };

struct StatusRow {
  int code;
  Shown shown;
  const char *message;
  int returns;
};

const StatusRow kRows[] = {
    {0, Shown::Nothing, "", 0},
    {3, Shown::Nothing, "", 3},
    {1100, Shown::Printed, " QELM_matlabcall - Invalid inputs...\n", 1100},
    {2400, Shown::Printed, " QELM_matlabcall - LINK is closing ...\n", 2400},
    {5810, Shown::Printed, " QELM_matlabcall - NULL Command String Data-flow...\n", 5810},
    {5820, Shown::Printed, " QELM_matlabcall - QELM_STATUS_ERROR_PKT_ILLEGALPKT...\n", 5820},
    {5830, Shown::Raised, " QELM_matlabcall - unable to establish communication through an opened mathlink... \n", 5830},
    {5900, Shown::Printed, " QELM_matlabcall - initializing error... , system need to be re-started... \n", 5900},
    {5925, Shown::Raised, " QELM_matlabcall - QELM_STATUS_ERROR_MCR_INITIALIZE... \n", 5925},
    {5930, Shown::Printed, " QELM_matlabcall - nrhs error... , require 1 input argument...\n", 5920},
    {5940, Shown::Printed, " QELM_matlabcall - nlhs error... , require 1 output argument... \n", 5920},
    {5941, Shown::Printed, " QELM_matlabcall - nlhs error... , require ONLY 1 output argument... \n", 5920},
    {5950, Shown::Raised, " QELM_matlabcall - prhs error... , require a string input argument... \n", 5920},
    {5951, Shown::Raised, " QELM_matlabcall - prhs error... , require ONLY 1 string input argument... \n", 5920},
    {5960, Shown::Printed,
     " QELM_matlabcall - plhs error... , require a string or a number array output argument... \n", 5920},
    {5981, Shown::Printed, " QELM_matlabcall - MathLink is in an unrecoveralbe error ...\n", 5981},
    {5991, Shown::Nothing, "", 5991},
    {5992, Shown::Raised, " QELM_matlabcall - interrupted; the kernel aborted the evaluation...\n", 5992},
    {5993, Shown::Raised,
     " QELM_matlabcall - interrupted; the kernel did not answer the abort and has been ended...\n", 5993},
    {8000, Shown::Raised,
     " QELM_matlabcall - Unknown Function Inputs, Please check '***' part in QELM_matlabcall('xxx')... \n", 8000},
    {8300, Shown::Printed, " QELM_matlabcall - QELM_OUTUT_TYPE_NULL...\n", 8300},
};

class StatusTest : public ModuleTest, public ::testing::WithParamInterface<StatusRow> {};

TEST_P(StatusTest, ShowsItsMessageOnItsChannelAndReturnsItsValue) {
  const StatusRow &row = GetParam();
  EXPECT_EQ(QELM_matlabcall_error_handling(row.code), row.returns);
  std::vector<HostLogEntry> expected;
  if (row.shown == Shown::Printed) expected.push_back({HostChannel::Print, row.message});
  if (row.shown == Shown::Raised) expected.push_back({HostChannel::Error, row.message});
  EXPECT_EQ(FakeHost::log(), expected);
  EXPECT_TRUE(ScriptedMathLink::calls().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryRow, StatusTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<StatusRow> &info) {
                           return "code_" + std::to_string(info.param.code);
                         });

// Values that are statuses elsewhere, or nothing at all, have no row.
class UnlistedStatusTest : public ModuleTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnlistedStatusTest, RaisesInvalidStatusAndReturnsMinusTwo) {
  EXPECT_EQ(QELM_matlabcall_error_handling(GetParam()), -2);
  EXPECT_EQ(FakeHost::log(),
            (std::vector<HostLogEntry>{{HostChannel::Error, " QELM_matlabcall - Invalid error status...\n"}}));
}

INSTANTIATE_TEST_SUITE_P(CatchAll, UnlistedStatusTest,
                         ::testing::Values(-1, -2, 1, 2, 5970, 5920, 2600, 2500, 7000, 6100, 6200, 8100, 8200, 5931,
                                           5994, 8001, INT_MAX, INT_MIN));

}  // namespace
