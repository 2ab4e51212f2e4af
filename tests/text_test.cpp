// Text across the host border: block size, the CR/LF exchange, failures.
#include <cstring>
#include <vector>

#include "tests/fixture.h"

namespace {

using TextTest = ModuleTest;

struct ToTextCase {
  const char *name;
  std::vector<std::string> rows;  // one row unless noted
  int status;
  std::string text;  // the command text up to its NUL, on status 0
};

const ToTextCase kToText[] = {
    {"empty_row", {""}, 0, ""},
    {"plain", {"2+2"}, 0, "2+2"},
    {"crlf_becomes_lfcr", {std::string("a\r\nb")}, 0, "a\n\rb"},
    {"lone_bytes", {std::string("\n\r\n\r")}, 0, "\r\n\r\n"},
    {"no_line_bytes", {"N[Pi, 50]"}, 0, "N[Pi, 50]"},
    // The block follows the column count: two rows of three fit in 7 bytes
    // (column-major), three rows of two do not fit in 5.
    {"two_rows_fit", {"abc", "def"}, 0, "adbecf"},
    {"three_rows_do_not_fit", {"ab", "cd", "ef"}, -1, ""},
    // A NUL character would cut the command short: refused.
    {"nul_inside", {std::string("2+2\0x", 5)}, 1100, ""},
    {"nul_at_the_end", {std::string("ab\0", 3)}, 1100, ""},
};

class ToTextTableTest : public TextTest, public ::testing::WithParamInterface<ToTextCase> {};

TEST_P(ToTextTableTest, BlockOfTwiceTheColumnsPlusOne) {
  const ToTextCase &c = GetParam();
  mxArray *a = FakeHost::char_rows(c.rows);
  size_t columns = c.rows[0].size();
  char *text = nullptr;
  EXPECT_EQ(QELM_matlabcall_mxarray_to_cstring(a, &text), c.status);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(FakeHost::malloc_calls(), 1);
  EXPECT_EQ(FakeHost::last_malloc_size(), 2 * columns + 1);
  EXPECT_EQ(FakeHost::get_string_calls(), 1);
  EXPECT_EQ(FakeHost::last_get_string_size(), 2 * columns + 1);
  if (c.status == 0) {
    EXPECT_EQ(std::string(text), c.text);
  }
  EXPECT_EQ(FakeHost::free_calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToTextTableTest, ::testing::ValuesIn(kToText),
                         [](const ::testing::TestParamInfo<ToTextCase> &info) { return info.param.name; });

TEST_F(TextTest, ExchangeCoversTheBytesAfterTheNul) {
  struct {
    int fill;
    int expected;
  } cases[] = {{13, 10}, {10, 13}, {'x', 'x'}};
  for (auto &c : cases) {
    FakeHost::set_malloc_fill(c.fill);
    char *text = nullptr;
    ASSERT_EQ(QELM_matlabcall_mxarray_to_cstring(FakeHost::char_row("a\rb"), &text), 0);
    // 7 bytes: the copy wrote "a\rb" and its NUL, the host left the rest.
    EXPECT_EQ(std::string(text, 7), std::string("a\nb\0", 4) + std::string(3, static_cast<char>(c.expected)))
        << "fill " << c.fill;
  }
}

TEST_F(TextTest, NoArrayGivesNoTextAndTouchesNothing) {
  char *text = reinterpret_cast<char *>(&text);
  EXPECT_EQ(QELM_matlabcall_mxarray_to_cstring(nullptr, &text), QELM_STATUS_ERROR_PRHS);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(FakeHost::malloc_calls(), 0);
  EXPECT_EQ(FakeHost::get_string_calls(), 0);
}

TEST_F(TextTest, NoBlockMeansNoCopy) {
  FakeHost::fail_malloc_at(1);
  char *text = reinterpret_cast<char *>(&text);
  EXPECT_EQ(QELM_matlabcall_mxarray_to_cstring(FakeHost::char_row("2+2"), &text), QELM_STATUS_ERROR_NULL_BUFFER);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(FakeHost::get_string_calls(), 0);
}

TEST_F(TextTest, FailedCopyHandsBackTheBlockUnexchanged) {
  // An injected failure, and a copy that truly does not fit (six characters
  // in three rows of two: a block of 5) on a host that then writes nothing.
  FakeHost::set_truncation(HostTruncation::WriteNothing);
  FakeHost::set_malloc_fill(13);
  struct {
    mxArray *array;
    bool inject;
    size_t block;
  } cases[] = {{FakeHost::char_row("ab"), true, 5}, {FakeHost::char_rows({"ab", "cd", "ef"}), false, 5}};
  for (auto &c : cases) {
    if (c.inject) FakeHost::fail_get_string_at(1);
    char *text = nullptr;
    EXPECT_EQ(QELM_matlabcall_mxarray_to_cstring(c.array, &text), -1);
    ASSERT_NE(text, nullptr);
    // Not exchanged; only the last byte is made a NUL, so the block still
    // reads as bounded text (the trace prints it).
    EXPECT_EQ(std::string(text, c.block), std::string(c.block - 1, '\r') + '\0');
    // The caller releases it whatever the status.
    EXPECT_EQ(QELM_matlabcall_mxFree(text), 0);
  }
  EXPECT_EQ(FakeHost::live_blocks(), 0u);
}

TEST_F(TextTest, ResultTextBecomesARowAndIsExchangedInPlace) {
  struct {
    std::string result;
    std::string row;
  } cases[] = {
      {"x\ny", "x\ry"},
      {"4", "4"},
      {"a\r\nb\n", "a\n\rb\r"},
      {"", ""},
  };
  for (auto &c : cases) {
    std::vector<char> held(c.result.begin(), c.result.end());
    held.push_back('\0');
    mxArray *preset = FakeHost::char_row("preset");
    mxArray *plhs[1] = {preset};
    EXPECT_EQ(QELM_matlabcall_cstring_to_mxarray(held.data(), plhs), 0);
    ASSERT_NE(plhs[0], preset);
    EXPECT_EQ(FakeHost::bytes_of(plhs[0]), c.row);
    EXPECT_EQ(FakeHost::dims_of(plhs[0]), (std::vector<size_t>{1, c.row.size()}));
    EXPECT_EQ(std::string(held.data()), c.row);  // the text held for the link changed too
  }
  EXPECT_EQ(FakeHost::create_string_calls(), 4);
}

TEST_F(TextTest, NoResultTextKeepsThePresetOutput) {
  mxArray *preset = FakeHost::char_row("2+2");
  mxArray *plhs[1] = {preset};
  EXPECT_EQ(QELM_matlabcall_cstring_to_mxarray(nullptr, plhs), -2);
  EXPECT_EQ(plhs[0], preset);
  EXPECT_EQ(FakeHost::create_string_calls(), 0);
}

TEST_F(TextTest, ExchangeTouchesOnlyTheCountedBytesAndUndoesItself) {
  struct {
    std::string before;
    int count;
    std::string after;
  } cases[] = {
      {"\r\n", 2, "\n\r"},
      {"\r\r\r", 2, "\n\n\r"},
      {"a\nb", 0, "a\nb"},
      {"a\nb", -5, "a\nb"},
      {"plain", 5, "plain"},
  };
  for (auto &c : cases) {
    std::string buf = c.before;
    EXPECT_EQ(QELM_matlabcall_newline_swap(&buf[0], c.count), 0);
    EXPECT_EQ(buf, c.after) << "count " << c.count;
    EXPECT_EQ(QELM_matlabcall_newline_swap(&buf[0], c.count), 0);
    EXPECT_EQ(buf, c.before);
  }
  for (int count : {-1, 0, 8}) EXPECT_EQ(QELM_matlabcall_newline_swap(nullptr, count), -1);
}

TEST_F(TextTest, FreeingNoTextSaysSoAndCallsNoHostFree) {
  EXPECT_EQ(QELM_matlabcall_mxFree(nullptr), QELM_STATUS_INVALID_INPUTS);
  EXPECT_EQ(FakeHost::log(), (std::vector<HostLogEntry>{
                                 {HostChannel::Print, kNothingToFree}}));
  EXPECT_EQ(FakeHost::free_calls(), 0);

  char *block = static_cast<char *>(mxMalloc(3));
  EXPECT_EQ(QELM_matlabcall_mxFree(block), 0);
  EXPECT_EQ(FakeHost::free_calls(), 1);
  EXPECT_EQ(FakeHost::live_blocks(), 0u);
  EXPECT_EQ(FakeHost::log().size(), 1u);
}

}  // namespace
