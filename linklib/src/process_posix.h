// Finding, starting and ending the launched program on POSIX.
#ifndef QELMLINK_PROCESS_POSIX_H
#define QELMLINK_PROCESS_POSIX_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace qlk {

// The program as given when it is an executable file; otherwise its base name
// (after the last \ or /, without a trailing .exe) searched on path_list
// (colon separated; an empty entry is the current directory). Empty when none.
std::string resolve_program(const std::string &given, const char *path_list);

// Starts program with args (args[0] included), with stdio_fd as its standard
// input and output. Returns 0 or an errno value.
int start_program(const std::string &program, const std::vector<std::string> &args, int stdio_fd, pid_t *pid);

// True once pid has exited; it stays unreaped.
bool program_exited(pid_t pid);

// Gives pid until deadline_ms (on monotonic_ms) to exit, then kills it;
// returns once it is reaped (or has been reaped by someone else).
void end_program(pid_t pid, long deadline_ms);

}  // namespace qlk

#endif
