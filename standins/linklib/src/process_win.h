// Finding, starting and ending the launched program on Windows.
#ifndef QELMLINK_PROCESS_WIN_H
#define QELMLINK_PROCESS_WIN_H

#include <windows.h>

#include <string>

#include "transport.h"

namespace qlk {

// A handle closed with its owner.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  ~Handle() {
    if (h) CloseHandle(h);
  }
  HANDLE release() {
    HANDLE v = h;
    h = nullptr;
    return v;
  }
};

// A started program: its process, the job that holds it and whatever it
// starts (null when the host's own job forbids one), its id.
struct Program {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  DWORD pid = 0;
};

// The program file CreateProcess is to run, so that it never guesses at an
// unquoted path with blanks: as given, with .exe when it has no extension;
// a bare name is searched where Windows searches for programs. Empty when
// there is none.
std::string resolve_program(const std::string &given);

// Starts program with command_line, std_in and std_out as its standard
// input and output (and no other handle inherited, no standard error, no
// window), in a job that ends it when the job's last handle closes.
// kNone, or why it could not be started.
OpenFailure start_program(const std::string &program, const std::string &command_line, HANDLE std_in,
                          HANDLE std_out, Program *started);

// True once the program has exited.
bool program_exited(const Program &program);

// Gives the program until deadline_ms (on monotonic_ms) to exit, then ends
// its job (or it alone); returns once it has exited, with *program emptied.
// Idempotent.
void end_program(Program *program, long deadline_ms);

}  // namespace qlk

#endif
