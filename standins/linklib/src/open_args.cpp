/*
 * Reads the option/value pairs in two steps: the loop only collects a name, a mode and the
 * -mathlink flag, and the switch after it judges them. Options may therefore come in any order,
 * and a later name or mode replaces an earlier one. Only an unsupported protocol ends the loop
 * early.
 */
#include "open_args.h"

#include "platform/mathlink_api.h"

namespace qlk {
namespace {

enum class Mode { kNone, kLaunch, kParentConnect, kUnsupported };

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// b is lower case.
bool same(const char *a, const char *b) {
  if (!a) return false;
  while (*a && lower(*a) == *b) ++a, ++b;
  // Both must have ended, so a mere prefix such as "launc" does not match "launch".
  return *a == '\0' && *b == '\0';
}

Mode mode_named(const char *v) {
  if (same(v, "launch")) return Mode::kLaunch;
  if (same(v, "parentconnect")) return Mode::kParentConnect;
  return Mode::kUnsupported;
}

}  // namespace

int parse_open_args(int argc, char **argv, OpenRequest *request) {
  if (argc < 1 || !argv) return MLEARGV;
  const char *name = nullptr;
  Mode mode = Mode::kNone;
  bool parent_flag = false;
  // argv[0] is the caller's name, as in a program's own arguments.
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (!a) continue;
    if (same(a, "-mathlink")) {
      parent_flag = true;
    } else if (same(a, "-linklaunch")) {
      mode = Mode::kLaunch;
    } else if (same(a, "-linkconnect") || same(a, "-linkcreate")) {
      mode = Mode::kUnsupported;
    } else if (same(a, "-linkname") || same(a, "-linkmode") || same(a, "-linkprotocol")) {
      // An option in the last counted place has no value and is passed over.
      if (i + 1 >= argc || !argv[i + 1]) continue;
      // Steps past the value, so in "-linkname -mathlink" the second word is the name and sets no
      // flag.
      const char *v = argv[++i];
      if (same(a, "-linkname"))
        name = v;
      else if (same(a, "-linkmode"))
        mode = mode_named(v);
      else if (!same(v, "pipe"))
        return MLEPROTOCOL;
    }
  }
  // An explicit mode wins over -mathlink, whichever comes first.
  if (mode == Mode::kNone && parent_flag) mode = Mode::kParentConnect;
  switch (mode) {
    case Mode::kLaunch:
      if (!name) return MLEARGV;
      request->mode = OpenMode::kLaunch;
      // Borrowed from argv, not copied, so it lasts only as long as the caller's string.
      request->name = name;
      return MLEOK;
    case Mode::kParentConnect:
      request->mode = OpenMode::kParentConnect;
      request->name = nullptr;
      return MLEOK;
    case Mode::kUnsupported:
      return MLEMODE;
    case Mode::kNone:
      break;
  }
  return MLEARGV;
}

}  // namespace qlk
