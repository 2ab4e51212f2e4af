// Finding, starting and ending the launched program on POSIX.
#ifndef QELMLINK_PROCESS_POSIX_H
#define QELMLINK_PROCESS_POSIX_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace qlk {

// The program a launch name means, as a loader would find it; empty when
// there is none. A name with a drive letter or a backslash (a Windows path)
// means its base name, without .exe, on path_list; a name with a slash is
// that file; a bare name is looked up on path_list. path_list is colon
// separated, an empty entry naming the current folder, which is otherwise
// never searched; null means the system's default list.
std::string resolve_program(const std::string &given, const char *path_list);

// fd itself when it is at least 3, else a close-on-exec copy from 3 up, fd
// being closed: the child's dup2 onto 0 and 1 can then neither land on it nor
// leave close-on-exec set on a descriptor duplicated onto itself. -1 when the
// copy fails.
int above_stdio(int fd);

// A started program and its watcher. The watcher is the host's child, the
// program the watcher's; the watcher holds the read end of the lifeline,
// whose only write end the host holds. Neither ends with a signal to the
// host (no SIGCHLD), so that a host's own handling of its children never
// meets them.
struct Program {
  pid_t pid = -1;
  pid_t watcher = -1;
  int lifeline = -1;
  int exit_fd = -1;  // readable once the program has exited, or -1
};

// Starts program with args (args[0] included) in a session of its own, with
// stdio_fd as its standard input and output, the host's standard error, no
// other descriptor, an empty signal mask and default signal dispositions.
// When the host process dies, however it dies, the program's whole process
// group is killed. Returns 0 or an errno value; on failure nothing is left.
int start_program(const std::string &program, const std::vector<std::string> &args, int stdio_fd, Program *out);

// True once the program has exited; it stays unreaped.
bool program_exited(const Program &p);

// Gives the program until deadline_ms (on monotonic_ms) to exit, then kills
// its whole process group; returns once it and its watcher are reaped.
void end_program(Program &p, long deadline_ms);

// In a fork's child: closes this process's copies of the lifeline and the
// exit descriptor, so that the watcher still sees the host's end, and
// forgets the program, which neither it nor its watcher is this process's
// to signal or reap.
void forsake_program(Program &p);

}  // namespace qlk

#endif
