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

}  // namespace

extern "C" {

int mexPrintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n > 0) {
    std::vector<char> text(size_t(n) + 1);
    vsnprintf(text.data(), text.size(), fmt, again);
    fwrite(text.data(), 1, size_t(n), stdout);
    fflush(stdout);
  }
  va_end(again);
  return n;
}

// Never returns: the host's frame of the running call takes over, as when
// MATLAB ends a MEX call with an error. No object with a destructor may be
// alive in this frame when it jumps.
void mexErrMsgTxt(const char *text) {
  g_error->assign(text != nullptr ? text : "");
  if (g_frame == nullptr) {
    fprintf(stderr, "libmex: mexErrMsgTxt outside a call: %s\n", g_error->c_str());
    fflush(stderr);
    abort();
  }
  longjmp(*g_frame, 1);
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
