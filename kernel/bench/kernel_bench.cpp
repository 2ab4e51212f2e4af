// Prints the time from launch to the answer of 2+2 through the module, the
// time python3 takes to import sympy on the same machine, their ratio, and
// the round trip of a trivial command on an open link.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "doubles/fake_host.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double import_sympy_ms() {
  const char *argv[] = {"python3", "-c", "import sympy", nullptr};
  Clock::time_point t0 = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "python3", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  double ms = ms_since(t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

std::string call(const char *text) {
  HostCallResult r = FakeHost::call(1, {FakeHost::char_row(text)});
  return r.output_text();
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  const char *path = getenv("PATH");
  setenv("PATH", (std::string(QELM_STAGE_BIN) + ":" + (path ? path : "")).c_str(), 1);

  std::vector<double> launch, baseline, trip;
  for (int i = 0; i < runs; ++i) {
    double b = import_sympy_ms();
    if (b < 0) {
      fprintf(stderr, "python3 -c 'import sympy' failed\n");
      return 1;
    }
    baseline.push_back(b);

    FakeHost::reset();
    Clock::time_point t0 = Clock::now();
    std::string answer = call("2+2");
    launch.push_back(ms_since(t0));
    if (getenv("QELM_BENCH_VERBOSE")) fprintf(stderr, "run %d: %.1f ms\n", i, launch.back());
    if (answer != "4") {
      fprintf(stderr, "2+2 answered \"%s\"\n", answer.c_str());
      return 1;
    }
    for (int k = 0; k < 50; ++k) {
      Clock::time_point t1 = Clock::now();
      if (call("1") != "1") {
        fprintf(stderr, "1 did not answer 1\n");
        return 1;
      }
      trip.push_back(ms_since(t1));
    }
    // "close" ends this kernel and resets the module, so that the next
    // run launches a fresh one
    call("close");
    FakeHost::unload();
    FakeHost::reset();
  }
  double l = median(launch), b = median(baseline);
  printf("launch to the answer of 2+2 through the module: %8.1f ms (median of %d)\n", l, runs);
  printf("python3 -c 'import sympy':                      %8.1f ms (median of %d)\n", b, runs);
  printf("ratio (target at most 1.5):                     %8.2f\n", l / b);
  printf("round trip of 1 on an open link:                %8.3f ms (median of %zu)\n", median(trip),
         trip.size());
  return 0;
}
