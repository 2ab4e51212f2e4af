// The fixture every module test uses: fresh doubles, the module's globals at
// their load values, and at the end the string and environment checks.
#ifndef QELM_TESTS_FIXTURE_H
#define QELM_TESTS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "doubles/fake_host.h"
#include "doubles/scripted_mathlink.h"
#include "gateway/gateway.h"
#include "link/link.h"
#include "text/text.h"

// The module's texts, from its rows.
constexpr const char *row_text(int code) { return QELM_status_row_of(code)->message; }
inline constexpr const char *kKernelEnded = row_text(QELM_LINE_KERNEL_ENDED);
inline constexpr const char *kClosed = row_text(QELM_LINE_LINK_CLOSED);
inline constexpr const char *kNoLink = row_text(QELM_LINE_NO_ACTIVE_LINK);
inline constexpr const char *kOpenFailed = row_text(QELM_LINE_OPEN_FAILED);
inline constexpr const char *kNothingToFree = row_text(QELM_LINE_NOTHING_TO_FREE);
inline constexpr const char *kInvalidStatus = QELM_status_invalid.message;
inline constexpr const char *kInvalidInputs = row_text(QELM_STATUS_INVALID_INPUTS);
inline constexpr const char *kInitialize = row_text(QELM_STATUS_ERROR_INITIALIZE);
inline constexpr const char *kActivate = row_text(QELM_STATUS_ERROR_LINK_ACTIVATE);
inline constexpr const char *kInterrupted = row_text(QELM_STATUS_INTERRUPTED);
inline constexpr const char *kInterruptedEnded = row_text(QELM_STATUS_INTERRUPTED_KERNEL_ENDED);
inline constexpr const char *kNrhs = row_text(QELM_STATUS_ERROR_NRHS);
inline constexpr const char *kNlhsOnly1 = row_text(QELM_STATUS_ERROR_NLHS_ONLY_1);
inline constexpr const char *kPrhs = row_text(QELM_STATUS_ERROR_PRHS);
inline constexpr const char *kUnknownInputs = row_text(QELM_STATUS_UNKNOWN_INPUTS);
inline constexpr const char *kReplyCut = row_text(QELM_STATUS_KERNEL_ENDED);

// The line a failed launch prints before the open error.
inline std::string launch_failed_line(int code, const std::string &reason) {
  char line[512];
  snprintf(line, sizeof line, row_text(QELM_LINE_LAUNCH_TRIED), QELM_open_argv[2], code, reason.c_str());
  return line;
}

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeHost::reset();
    ScriptedMathLink::reset();
    reset_module();
  }

  void TearDown() override {
    // Strings first: closing the link below would take them back silently.
    if (check_strings_at_end) ScriptedMathLink::verify_strings();
    unload_module();
    ScriptedMathLink::verify_environments();
    ScriptedMathLink::verify_yield_functions();
    reset_module();
    FakeHost::reset();
    ScriptedMathLink::reset();
  }

  // What the host's unloading does, as the exit callback would (a test may
  // have closed the link behind the module's back).
  static void unload_module() {
    if (QELMLINK_link != nullptr && !ScriptedMathLink::is_open(QELMLINK_link)) QELMLINK_link = nullptr;
    QELM_matlabcall_exit_hook();
  }

  // The load values, without touching a link of an earlier test.
  static void reset_module() {
    QELMLINK_link = nullptr;
    QELM_matlabcall_matlab_output = nullptr;
    QELM_output_link = nullptr;
    QELM_link_env = nullptr;
    QELM_call_env = nullptr;
    QELM_matlabcall_reset_globals();
    QELM_debug_status = QELM_DEBUG_OFF;
    QELM_data_to_mathematica_type = QELM_INPUT_TYPE_GENERAL;
    QELM_prompts_owed = 0;
    QELM_reply_end = QELM_REPLY_WITH_RESULT;
  }

  // The script of the kernel the next open launches, announcing its first
  // prompt as a kernel does.
  static MLLinkScript &kernel() {
    MLLinkScript &k = ScriptedMathLink::next_link();
    if (k.packets.empty()) k.packet(INPUTNAMEPKT).str("In[1]:= ");
    return k;
  }

  // Opens a link the way the module does, outside any call, and stores it
  // in the module's globals.
  static MLINK open_link_directly() {
    MLENV env = MLInitialize(nullptr);
    int error = 0;
    static char name[] = "test";
    static char *argv[7] = {name, name, name, name, name, name, name};
    MLINK link = MLOpenArgcArgv(env, 1, argv, &error);
    QELMLINK_link = link;
    QELM_link_env = env;
    QELM_link_pid = QELM_host_process_id();
    QELM_prompts_owed = 1;
    return link;
  }

  static HostCallResult call(const std::string &text, int nlhs = 1) {
    return FakeHost::call(nlhs, {FakeHost::char_row(text)});
  }

  // Ends one case of a table and starts the next from a fresh load, with the
  // checks of TearDown in between.
  static void next_case() {
    ScriptedMathLink::verify_strings();
    unload_module();
    ScriptedMathLink::verify_environments();
    ScriptedMathLink::verify_yield_functions();
    FakeHost::reset();
    ScriptedMathLink::reset();
    reset_module();
  }

  // How the module prints a link handle with "%d".
  static std::string handle_text(MLINK link) { return std::to_string(static_cast<int>(reinterpret_cast<intptr_t>(link))); }

  bool check_strings_at_end = true;
};

#endif
