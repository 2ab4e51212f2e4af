// Reading MLOpenArgcArgv's option/value pairs. Pure: it only looks at them.
#ifndef QELMLINK_OPEN_ARGS_H
#define QELMLINK_OPEN_ARGS_H

namespace qlk {

enum class OpenMode { kLaunch, kParentConnect };

struct OpenRequest {
  OpenMode mode = OpenMode::kLaunch;
  const char *name = nullptr;  // the command line, for kLaunch
};

// MLEOK with *request filled, or the error code these arguments give.
int parse_open_args(int argc, char **argv, OpenRequest *request);

}  // namespace qlk

#endif
