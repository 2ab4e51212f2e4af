// Splitting a command line as a Windows program's startup code does, so that
// the module's launch command means the same program and arguments everywhere.
#ifndef QELMLINK_COMMAND_LINE_H
#define QELMLINK_COMMAND_LINE_H

#include <string>
#include <vector>

namespace qlk {

// The program name ends at the closing quote or the first blank, with no
// escapes; in the arguments, quotes group, "" inside quotes is one quote, and
// backslashes escape only a quote (2n backslashes + quote: n backslashes,
// quote groups; 2n+1: n backslashes and a literal quote).
std::vector<std::string> split_command_line(const std::string &line);

}  // namespace qlk

#endif
