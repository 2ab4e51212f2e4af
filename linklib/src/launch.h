// Starting and ending the launched program: command-line splitting by the
// Windows rules, program lookup, spawning on a socketpair, reaping.
#ifndef QELMLINK_LAUNCH_H
#define QELMLINK_LAUNCH_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace qlk {

// Splits a command line as a Windows program's startup code does: the program
// name ends at the closing quote or the first blank, with no escapes; in the
// arguments, quotes group, "" inside quotes is one quote, and backslashes
// escape only a quote (2n backslashes + quote: n backslashes, quote groups;
// 2n+1: n backslashes and a literal quote).
std::vector<std::string> split_command_line(const std::string &line);

// The program as given when it is an executable file; otherwise its base name
// (after the last \ or /, without a trailing .exe) searched on path_list
// (colon separated; an empty entry is the current directory). Empty when none.
std::string resolve_program(const std::string &given, const char *path_list);

struct Child {
  pid_t pid = -1;
  int fd = -1;  // the parent's end of the socketpair
};

// Starts program with args (args[0] included) on a socketpair that becomes
// its standard input and output. Returns 0 or an errno value.
int spawn_child(const std::string &program, const std::vector<std::string> &args, Child *child);

// Gives pid up to grace_ms to exit, then kills it; returns once it is reaped
// (or has been reaped by someone else).
void end_child(pid_t pid, int grace_ms);
// Reaps pid if it has exited; true when it has.
bool child_exited(pid_t pid);

}  // namespace qlk

#endif
