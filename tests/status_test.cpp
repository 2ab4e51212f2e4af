// The reporter and the rows: every code's channel, identifier, returned value
// and the moment it is shown. The texts come from the rows themselves (the
// guide's check holds them to the guide).
#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "tests/fixture.h"

namespace {

enum class Shown { Nothing, Printed, Raised };

struct ExpectedRow {
  int code;
  Shown shown;
  const char *identifier;
  int returns;
  bool at_once;
};

const ExpectedRow kRows[] = {
    {0, Shown::Nothing, "", 0, false},
    {3, Shown::Nothing, "", 3, true},
    {1100, Shown::Printed, "", 1100, false},
    {2400, Shown::Printed, "", 2400, false},
    {5810, Shown::Printed, "", 5810, false},
    {5820, Shown::Printed, "", 5820, false},
    {5830, Shown::Raised, "QELM_matlabcall:activateFailed", 5830, false},
    {5900, Shown::Printed, "", 5900, false},
    {5925, Shown::Raised, "QELM_matlabcall:mcrInitializeFailed", 5925, false},
    {5930, Shown::Printed, "", 5920, true},
    {5940, Shown::Printed, "", 5920, true},
    {5941, Shown::Printed, "", 5920, true},
    {5950, Shown::Raised, "QELM_matlabcall:notCharArray", 5920, true},
    {5951, Shown::Raised, "QELM_matlabcall:notOneRow", 5920, false},
    {5960, Shown::Printed, "", 5920, false},
    {5981, Shown::Printed, "", 5981, false},
    {5991, Shown::Nothing, "", 5991, false},
    {5992, Shown::Raised, "QELM_matlabcall:interrupted", 5992, false},
    {5993, Shown::Raised, "QELM_matlabcall:interruptedKernelEnded", 5993, false},
    {5995, Shown::Raised, "QELM_matlabcall:kernelEnded", 5995, false},
    {8000, Shown::Raised, "QELM_matlabcall:unknownInputs", 8000, false},
    {8300, Shown::Printed, "", 8300, false},
};

class StatusTest : public ModuleTest, public ::testing::WithParamInterface<ExpectedRow> {};

TEST_P(StatusTest, ShowsItsMessageOnItsChannelAndReturnsItsValue) {
  const ExpectedRow &expected = GetParam();
  const std::string message = QELM_status_row_of(expected.code)->message;
  EXPECT_EQ(QELM_matlabcall_error_handling(expected.code), expected.returns);
  std::vector<HostLogEntry> log;
  if (expected.shown == Shown::Printed) log.push_back({HostChannel::Print, message});
  if (expected.shown == Shown::Raised) log.push_back({HostChannel::Error, message});
  EXPECT_EQ(FakeHost::log(), log);
  if (expected.shown == Shown::Raised) {
    EXPECT_EQ(FakeHost::log()[0].identifier, expected.identifier);
  }
  if (expected.shown != Shown::Nothing) {
    EXPECT_FALSE(message.empty());
    // Passed to the host as a format with no arguments.
    EXPECT_EQ(message.find('%'), std::string::npos) << message;
  }
  EXPECT_EQ(QELM_matlabcall_is_reported_at_once(expected.code), expected.at_once ? 1 : 0);
  EXPECT_TRUE(ScriptedMathLink::calls().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryRow, StatusTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ExpectedRow> &info) {
                           return "code_" + std::to_string(info.param.code);
                         });

// A status added to the rows without its row above (or the other way round)
// would go untested.
TEST(StatusRows, EveryReportedRowHasItsTestRowAndNoCodeTwoRows) {
  std::set<int> tested;
  for (const ExpectedRow &r : kRows) tested.insert(r.code);
  std::set<int> reported;
  std::set<int> seen;
  for (const QELM_status_row &row : QELM_status_rows) {
    EXPECT_TRUE(seen.insert(row.code).second) << "two rows for " << row.code;
    if (row.when != QELM_SHOWN_IN_PLACE) reported.insert(row.code);
    // An identifier exactly where an error is raised.
    EXPECT_EQ(row.identifier[0] != '\0', row.channel == QELM_CHANNEL_ERROR) << row.code;
    if (row.channel == QELM_CHANNEL_ERROR) {
      EXPECT_EQ(std::strncmp(row.identifier, "QELM_matlabcall:", 16), 0) << row.identifier;
    }
  }
  EXPECT_EQ(reported, tested);
}

// Values that are statuses elsewhere, or nothing at all, have no row; nor
// has a line that a layer shows in place.
class UnlistedStatusTest : public ModuleTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnlistedStatusTest, RaisesInvalidStatusAndReturnsMinusTwo) {
  EXPECT_EQ(QELM_matlabcall_error_handling(GetParam()), -2);
  EXPECT_EQ(FakeHost::log(), (std::vector<HostLogEntry>{{HostChannel::Error, QELM_status_invalid.message}}));
  ASSERT_EQ(FakeHost::log().size(), 1u);
  EXPECT_EQ(FakeHost::log()[0].identifier, "QELM_matlabcall:invalidStatus");
  EXPECT_EQ(QELM_matlabcall_is_reported_at_once(GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(CatchAll, UnlistedStatusTest,
                         ::testing::Values(-1, -2, 1, 2, 5970, 5920, 2600, 2500, 7000, 6100, 6200, 8100, 8200, 5931,
                                           5994, 8001, INT_MAX, INT_MIN, QELM_LINE_OPEN_FAILED, QELM_LINE_LINK_CLOSED,
                                           QELM_LINE_KERNEL_ENDED, QELM_LINE_NO_ACTIVE_LINK,
                                           QELM_LINE_NOTHING_TO_FREE, QELM_LINE_MATHLINK_MISSING,
                                           QELM_LINE_MATHLINK_UNLOADABLE, QELM_LINE_LAUNCH_TRIED,
                                           QELM_LINE_MATHLINK_INCOMPLETE));

// Through whole calls: the errors raised where they happen carry their
// identifiers too, and a host that comes back from the error call sees the
// tail's report with its own.
struct CallCase {
  const char *name;
  std::function<HostCallResult()> call;
  std::vector<std::string> identifiers;
};

class ErrorCallTest : public ModuleTest {};

TEST_F(ErrorCallTest, EachErrorOfACallCarriesItsIdentifier) {
  const CallCase cases[] = {
      {"open_fails",
       [] {
         ScriptedMathLink::next_link().open_gives_null();
         return call("1");
       },
       {"QELM_matlabcall:openFailed"}},
      {"open_fails_on_a_host_that_comes_back",
       [] {
         FakeHost::set_error_mode(HostErrorMode::Return);
         ScriptedMathLink::next_link().open_gives_null();
         return call("1");
       },
       {"QELM_matlabcall:openFailed", "QELM_matlabcall:invalidStatus"}},
      {"activation_fails",
       [] {
         (void)open_link_directly();
         ScriptedMathLink::fail("MLActivate");
         HostCallResult r = call("2");
         ScriptedMathLink::fail("MLActivate", false);
         return r;
       },
       {"QELM_matlabcall:activateFailed"}},
      {"number_argument", [] { return FakeHost::call(1, {FakeHost::scalar(5)}); }, {"QELM_matlabcall:notCharArray"}},
      {"two_rows", [] { return FakeHost::call(1, {FakeHost::char_rows({"ab", "cd"})}); },
       {"QELM_matlabcall:unknownInputs"}},
  };
  for (const CallCase &c : cases) {
    SCOPED_TRACE(c.name);
    next_case();
    EXPECT_EQ(c.call().identifiers(), c.identifiers);
  }
}

}  // namespace
