/*
 * Runs a table of argument vectors through qlk::parse_open_args and compares the returned error
 * code and, on success, the mode and name left in the request. No link is opened and no program is
 * launched. Each row gets its own vector and a new request, so the rows don't affect one another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "open_args.h"
#include "platform/mathlink_api.h"

namespace {

using qlk::OpenMode;

constexpr int kAll = -1;  // count every entry

// want_mode and want_name are compared only when want_error is MLEOK; in the failing rows they are
// mere fillers. A null want_name means that the request must carry no name.
struct Case {
  const char *what;
  std::vector<const char *> argv;
  int count;  // kAll, or fewer than argv holds
  int want_error;
  OpenMode want_mode;
  const char *want_name;
};

TEST(OpenArgs, OptionValuePairs) {
  // The inner quotes and the trailing -mathlink belong to this single entry, and the parser must
  // give the whole text back unchanged as the name.
  const char *module_name = "\"C:\\Program Files\\Wolfram Research\\Mathematica\\6.0\\MathKernel\" -mathlink";
  const Case cases[] = {
      {"no arguments at all", {}, kAll, MLEARGV, OpenMode::kLaunch, nullptr},
      {"only the caller's name", {"host"}, kAll, MLEARGV, OpenMode::kLaunch, nullptr},
      {"the module's vector, seven entries counted as six",
       {"QELMLINK_matlabcall", "-linkname", module_name, "-linkmode", "Launch", "-linkprotocol", "Pipe"},
       6, MLEOK, OpenMode::kLaunch, module_name},
      {"names and values in any case",
       {"host", "-LINKNAME", "k", "-LinkMode", "launch", "-linkprotocol", "PIPE"}, kAll, MLEOK, OpenMode::kLaunch, "k"},
      {"unknown arguments and null entries are passed over",
       {"host", "-unknown", nullptr, "-linkname", "k", "-linkmode", "Launch"}, kAll, MLEOK, OpenMode::kLaunch, "k"},
      {"the later of two names", {"host", "-linkname", "a", "-linkname", "b", "-linkmode", "Launch"}, kAll, MLEOK,
       OpenMode::kLaunch, "b"},
      {"-linklaunch is the launch mode", {"host", "-linklaunch", "-linkname", "k"}, kAll, MLEOK, OpenMode::kLaunch, "k"},
      {"launch without a name", {"host", "-linkmode", "Launch"}, kAll, MLEARGV, OpenMode::kLaunch, nullptr},
      {"a name without a mode", {"host", "-linkname", "k"}, kAll, MLEARGV, OpenMode::kLaunch, nullptr},
      {"a value beyond the count is not read", {"host", "-linkmode", "Launch", "-linkname", "k"}, 4, MLEARGV,
       OpenMode::kLaunch, nullptr},
      {"an option without its value is passed over", {"host", "-linkname", "k", "-linkmode"}, kAll, MLEARGV,
       OpenMode::kLaunch, nullptr},
      {"Connect", {"host", "-linkname", "k", "-linkmode", "Connect"}, kAll, MLEMODE, OpenMode::kLaunch, nullptr},
      {"Listen", {"host", "-linkname", "k", "-linkmode", "Listen"}, kAll, MLEMODE, OpenMode::kLaunch, nullptr},
      {"-linkconnect", {"host", "-linkconnect", "-linkname", "k"}, kAll, MLEMODE, OpenMode::kLaunch, nullptr},
      {"-linkcreate", {"host", "-linkcreate"}, kAll, MLEMODE, OpenMode::kLaunch, nullptr},
      {"another protocol", {"host", "-linkname", "k", "-linkmode", "Launch", "-linkprotocol", "TCPIP"}, kAll,
       MLEPROTOCOL, OpenMode::kLaunch, nullptr},
      {"a bare -mathlink is the launched program's end", {"kernel", "-mathlink"}, kAll, MLEOK,
       OpenMode::kParentConnect, nullptr},
      {"ParentConnect", {"kernel", "-linkmode", "ParentConnect"}, kAll, MLEOK, OpenMode::kParentConnect, nullptr},
      {"an explicit mode wins over -mathlink", {"host", "-mathlink", "-linkmode", "Launch", "-linkname", "k"}, kAll,
       MLEOK, OpenMode::kLaunch, "k"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char *> argv;
    for (const char *a : c.argv) argv.push_back(const_cast<char *>(a));
    // With a count of 6 for the module's seven entries, "-linkprotocol" at index 5 is the last one
    // seen and "Pipe" at index 6 lies outside, so that option has no value.
    int count = c.count == kAll ? int(argv.size()) : c.count;
    qlk::OpenRequest request;
    // A wrong code ends the whole test here, so the rows after it do not run.
    ASSERT_EQ(qlk::parse_open_args(count, argv.empty() ? nullptr : argv.data(), &request), c.want_error);
    if (c.want_error != MLEOK) continue;
    EXPECT_EQ(request.mode, c.want_mode);
    EXPECT_EQ(request.name ? std::string(request.name) : "<none>", c.want_name ? c.want_name : "<none>");
  }
}

}  // namespace
