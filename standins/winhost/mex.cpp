// libmex.dll of the stand-in host: printing to standard output, the error
// call that ends the module's call, and the exit hook.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "hostctl.h"

namespace {

jmp_buf *g_frame = nullptr;
std::string *g_error = new std::string;
void (*g_exit_hook)(void) = nullptr;

std::string vformat(const char *fmt, va_list ap) {
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  std::string text;
  if (n > 0) {
    std::vector<char> buffer(size_t(n) + 1);
    vsnprintf(buffer.data(), buffer.size(), fmt, again);
    text.assign(buffer.data(), size_t(n));
  }
  va_end(again);
  return text;
}

// Apart from the jump, so that nothing with a destructor is alive there.
void store_error(const char *identifier, const char *fmt, va_list ap) {
  *g_error = vformat(fmt != nullptr ? fmt : "", ap);
  fprintf(stderr, "libmex: error identifier %s\n", identifier != nullptr ? identifier : "(null)");
  fflush(stderr);
}

[[noreturn]] void jump_to_frame(const char *call) {
  if (g_frame == nullptr) {
    fprintf(stderr, "libmex: %s outside a call: %s\n", call, g_error->c_str());
    fflush(stderr);
    abort();
  }
  longjmp(*g_frame, 1);
}

}  // namespace

extern "C" {

int mexPrintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  va_end(ap);
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
  return int(text.size());
}

// Never returns: the host's frame of the running call takes over, as when
// MATLAB ends a MEX call with an error. No object with a destructor may be
// alive in this frame when it jumps.
void mexErrMsgTxt(const char *text) {
  g_error->assign(text != nullptr ? text : "");
  jump_to_frame("mexErrMsgTxt");
}

// MATLAB 7 shows only the message; the identifier goes where the host's own
// notices go, for a test to see.
void mexErrMsgIdAndTxt(const char *identifier, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  store_error(identifier, fmt, ap);
  va_end(ap);
  jump_to_frame("mexErrMsgIdAndTxt");
}

int mexAtExit(void (*exit_fcn)(void)) {
  g_exit_hook = exit_fcn;
  return 0;
}

void qelm_mex_enter(jmp_buf *frame) { g_frame = frame; }

void qelm_mex_leave(void) { g_frame = nullptr; }

const char *qelm_mex_error_text(void) { return g_error->c_str(); }

void (*qelm_mex_take_exit_hook(void))(void) {
  void (*hook)(void) = g_exit_hook;
  g_exit_hook = nullptr;
  return hook;
}
}
