// A bare round trip through pipes to a child process: the argument's bytes go
// to /bin/cat and come back. The child lives until the MEX file is cleared.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "mex.h"

extern char **environ;

// The child and this side's two pipe ends outlive a call; -1 means there is none, and mexFunction
// starts a child only in that state.
static pid_t child = -1;
static int to_child = -1;
static int from_child = -1;

// Closing to_child gives cat its end of input, so it exits and the wait can finish; waiting first
// would hang. The reset to -1 lets the next call start a new child and makes a repeated stop do
// nothing.
static void stop_child(void) {
  if (to_child >= 0) close(to_child);
  if (from_child >= 0) close(from_child);
  to_child = from_child = -1;
  if (child > 0) {
    int st;
    while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
    }
  }
  child = -1;
}

static bool start_child(void) {
  int in[2], out[2];
  // Close-on-exec keeps this side's pipe ends out of cat. If cat held the write end of its own
  // input, it would never see the end of it. The dup2 copies on 0 and 1 do not carry the flag.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // The host's thread blocks signals; the child must not inherit that.
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setsigdefault(&at, &all);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char arg0[] = "cat";
  char *argv[] = {arg0, nullptr};
  int rc = posix_spawn(&child, "/bin/cat", &fa, &at, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  close(in[0]);
  // With this write end still open here, a read after cat's death would block instead of reporting
  // the end.
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    child = -1;
    return false;
  }
  to_child = in[1];
  from_child = out[0];
  mexAtExit(stop_child);
  return true;
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)nlhs;
  if (nrhs != 1 || !mxIsChar(prhs[0])) mexErrMsgTxt("one string argument");
  if (child < 0 && !start_child()) mexErrMsgTxt("cannot start /bin/cat");
  size_t n = mxGetN(prhs[0]) * mxGetM(prhs[0]);
  std::vector<char> buf(n + 1);
  mxGetString(prhs[0], buf.data(), static_cast<mwSize>(buf.size()));
  size_t len = strlen(buf.data());
  if (write(to_child, buf.data(), len) != static_cast<ssize_t>(len)) mexErrMsgTxt("write failed");
  size_t got = 0;
  // A pipe may deliver the bytes in pieces, so reading goes on until len bytes are back; a result
  // of 0 means cat has closed its output.
  while (got < len) {
    ssize_t r = read(from_child, buf.data() + got, len - got);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      // mexErrMsgTxt does not return here, so the child must be cleaned up before it.
      stop_child();
      mexErrMsgTxt("child gone");
    }
    got += static_cast<size_t>(r);
  }
  buf[len] = '\0';
  plhs[0] = mxCreateString(buf.data());
}
