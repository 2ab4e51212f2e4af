// qelmlink_faults.exe "COMMAND LINE" [large]: the platform calls of a whole
// session (open, activate, 2+2, close), failed one at a time: session n fails
// call n, until a session no longer reaches its call. With large, it sends a
// text larger than the pipe holds instead, which the kernel echoes, so that
// writes wait and reads take several turns. A failed open must give
// MLELAUNCH, a later failed step MLEDEAD with the system's text for the error;
// a call with a fallback may let the session go on to its reply. After each close
// no process started by this one may be left, nor one handle more than
// before. One line per session, "problem ..." for each that went wrong, and
// "calls N" at the end; exits 1 when there was a problem.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <string>

#include "platform/mathlink_api.h"
#include "qelmlink_testing.h"

namespace {

// Not one the transport reads as the peer's end or the launch as a missing program.
constexpr DWORD kPlatformError = ERROR_TOO_MANY_OPEN_FILES;

std::string system_text(DWORD code) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  std::string msg = n ? std::string(text, n) : "error " + std::to_string(code);
  while (!msg.empty() && strchr("\r\n .", msg.back())) msg.pop_back();
  return msg;
}

int children() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int n = 0;
  for (BOOL more = Process32First(snap, &entry); more; more = Process32Next(snap, &entry))
    if (entry.th32ParentProcessID == GetCurrentProcessId()) n++;
  CloseHandle(snap);
  return n;
}

// Counted by trying each handle value, since not every system keeps
// GetProcessHandleCount (wine's is always 0); each try costs a trip to the
// system, so the table is taken to end after 1024 unused values.
DWORD handles() {
  DWORD n = 0, flags = 0;
  for (uintptr_t v = 4, end = 4096; v < end; v += 4) {
    if (!GetHandleInformation(reinterpret_cast<HANDLE>(v), &flags)) continue;
    n++;
    end = v + 4096;
  }
  return n;
}

struct Outcome {
  std::string reached;  // the last step begun
  std::string problem;
  bool met = false;
  int children_open = -1;  // while the link was open
};

// A failed step: the link must be dead and say why.
std::string dead(MLINK link, const char *step) {
  static const std::string expected = system_text(kPlatformError);
  std::string why = MLErrorMessage(link);
  if (MLError(link) != MLEDEAD)
    return std::string(step) + " failed with error " + std::to_string(MLError(link)) + ": " + why;
  if (why.find(expected) == std::string::npos && why.find("memory") == std::string::npos)
    return std::string(step) + " failed without saying why: " + why;
  return "";
}

// Activate, the text and its reply; the problem, or empty.
std::string talk(MLINK link, const std::string &text, const std::string &expected, Outcome *o) {
  o->reached = "activate";
  if (!MLActivate(link)) return dead(link, "the activation");
  o->reached = "put";
  if (!MLPutFunction(link, "EnterTextPacket", 1) || !MLPutString(link, text.c_str()) || !MLEndPacket(link))
    return dead(link, "a put");
  o->reached = "read";
  for (int packet = 0; packet != RETURNTEXTPKT;)
    if ((packet = MLNextPacket(link)) == ILLEGALPKT) return dead(link, "a read");
  const char *s = nullptr;
  if (!MLGetString(link, &s)) return dead(link, "a string's read");
  std::string reply = s;
  MLReleaseString(link, s);
  o->reached = "reply";
  return reply == expected ? "" : "the reply was " + reply.substr(0, 40);
}

Outcome session(MLENV env, char *command_line, const std::string &text, const std::string &expected, long n) {
  Outcome o;
  char a0[] = "faults", a1[] = "-linkname", a3[] = "-linkmode", a4[] = "Launch";
  char *args[] = {a0, a1, command_line, a3, a4, nullptr};
  DWORD before = handles();
  qelmlink_fail_platform_call(n, int(kPlatformError));
  int err = -1;
  MLINK link = MLOpenArgcArgv(env, 5, args, &err);
  o.reached = "open";
  if (!link) {
    if (err != MLELAUNCH) o.problem = "the open failed with " + std::to_string(err);
  } else {
    o.children_open = children();
    o.problem = talk(link, text, expected, &o);
    if (qelmlink_outstanding_strings(link) != 0) o.problem = "strings left unreleased";
  }
  MLClose(link);
  o.met = qelmlink_platform_fault_met() != 0;
  if (o.problem.empty() && !o.met && o.reached != "reply") o.problem = "failed without the fault";
  if (o.problem.empty() && children() != 0) o.problem = "a process was left behind";
  DWORD after = handles();
  if (o.problem.empty() && after != before)
    o.problem = "handles: " + std::to_string(before) + " before, " + std::to_string(after) + " after";
  return o;
}

}  // namespace

int main(int argc, char **argv) {
  bool large = argc == 3 && strcmp(argv[2], "large") == 0;
  if (argc != 2 && !large) {
    fprintf(stderr, "usage: qelmlink_faults \"COMMAND LINE\" [large]\n");
    return 2;
  }
  const std::string text = large ? std::string(70000, 'x') : "2+2";
  const std::string expected = large ? text : "4";
  MLENV env = MLInitialize(nullptr);
  // Unfailed first, so that what the system sets up once is not counted as a leak.
  Outcome warm = session(env, argv[1], text, expected, -1);
  // Counts that see nothing would check nothing.
  printf("unfailed %s handles=%lu children=%d %s\n", warm.reached.c_str(), (unsigned long)handles(),
         warm.children_open, warm.problem.c_str());
  bool ok = warm.problem.empty() && warm.reached == "reply" && handles() > 0 && warm.children_open == 1;
  long n = 0;
  for (;; n++) {
    Outcome o = session(env, argv[1], text, expected, n);
    printf("call %ld met=%d %s\n", n, o.met ? 1 : 0, o.reached.c_str());
    if (!o.problem.empty()) {
      printf("problem call %ld: %s\n", n, o.problem.c_str());
      ok = false;
    }
    fflush(stdout);
    if (!o.met || n > 10000) break;
  }
  printf("calls %ld\n", n);
  MLDeinitialize(env);
  return ok ? 0 : 1;
}
