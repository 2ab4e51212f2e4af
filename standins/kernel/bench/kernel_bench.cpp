// Prints the time from launch to the answer of 2+2 through the module, the
// time the kernel's interpreter takes to import sympy on the same machine,
// their ratio, the round trip of a trivial command on an open link, and the
// time of big commands (a sum of 5e6 terms, a list of 2.5e6 elements)
// against a command of the same size that the kernel only has to read (one
// string literal), arithmetic on lists of 10^6 numbers against making the
// list, a series and an integral, machine-number work beside Octave's own
// time on the same data (each ratio printed), and the time from an abort
// message to the kernel's $Aborted during long evaluations, on a link of the
// bench's own.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "doubles/fake_host.h"
#include "platform/mathlink_api.h"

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
  const char *argv[] = {QELM_KERNEL_PYTHON, "-c", "import sympy", nullptr};
  Clock::time_point t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, QELM_KERNEL_PYTHON, nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
    return -1;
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

// A command of `bytes` bytes: "1+1+...+1", "{1,1,...,1}", or
// StringLength["11...1"], whose string the kernel reads and scans but need
// not parse term by term.
std::string big_command(char kind, size_t bytes) {
  std::string s;
  s.reserve(bytes + 2);
  if (kind == '+') {
    s = "1";
    while (s.size() + 2 <= bytes) s += "+1";
  } else if (kind == '{') {
    s = "{1";
    while (s.size() + 3 <= bytes) s += ",1";
    s += "}";
  } else {
    s = "StringLength[\"";
    s.append(bytes - s.size() - 2, '1');
    s += "\"]";
  }
  return s;
}

// Median time of the command on the open link; the answer's length is
// checked against `answer_bytes` (0: the answer must equal `answer`).
double big_call_ms(const std::string &command, const std::string &answer, size_t answer_bytes, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point t0 = Clock::now();
    std::string got = call(command.c_str());
    t.push_back(ms_since(t0));
    if (answer_bytes ? got.size() != answer_bytes : got != answer) {
      fprintf(stderr, "a command of %zu bytes answered \"%.40s\"...\n", command.size(), got.c_str());
      return -1;
    }
  }
  return median(t);
}

int big_commands(int runs) {
  FakeHost::reset();
  if (call("2+2") != "4") return 1;
  const size_t sum_bytes = 2 * 5000000 - 1, list_bytes = 5000001;
  std::string sum = big_command('+', sum_bytes), list = big_command('{', list_bytes);
  std::string read_sum = big_command('s', sum_bytes), read_list = big_command('s', list_bytes);
  double s = big_call_ms(sum, "5000000", 0, runs);
  double rs = big_call_ms(read_sum, std::to_string(sum_bytes - 16), 0, runs);
  // the list comes back whole, with ", " between its elements
  double l = big_call_ms(list, "", 3 * 2500000, runs);
  double rl = big_call_ms(read_list, std::to_string(list_bytes - 16), 0, runs);
  call("close");
  FakeHost::unload();
  FakeHost::reset();
  if (s < 0 || rs < 0 || l < 0 || rl < 0) return 1;
  printf("1+1+...+1, 5e6 terms (%zu bytes):           %8.1f ms (median of %d; target under 5000)\n", sum.size(), s, runs);
  printf("reading a string of the same size:              %8.1f ms\n", rs);
  printf("ratio:                                          %8.2f\n", s / rs);
  printf("{1,1,...,1}, 2.5e6 elements (%zu bytes):    %8.1f ms (median of %d), answered whole\n", list.size(), l, runs);
  printf("reading a string of the same size:              %8.1f ms\n", rl);
  printf("ratio:                                          %8.2f\n", l / rl);
  return 0;
}

// Median time of each command on an open link, the first answer checked
// (against `answer`, or, when that is null, only that there is one); -1
// when it answered otherwise.
double timed_ms(const char *command, const char *answer, int runs) {
  std::string first = call(command);
  if (answer ? first != answer : first.empty() || first == "$Failed") {
    fprintf(stderr, "%s answered \"%.60s\"\n", command, first.c_str());
    return -1;
  }
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point t0 = Clock::now();
    call(command);
    t.push_back(ms_since(t0));
  }
  return median(t);
}

// Arithmetic on long lists against making the list, and two everyday
// commands of the algebra library, warm.
int list_and_algebra_commands(int runs) {
  FakeHost::reset();
  if (call("2+2") != "4") return 1;
  double base = timed_ms("Range[10^6];", "", runs);
  if (base < 0) return 1;
  printf("Range[10^6];                                    %8.1f ms (median of %d)\n", base, runs);
  const char *lists[][2] = {{"r = Range[10^6]/7; Length[r]", "1000000"},
                            {"Length[1. Range[10^6]]", "1000000"},
                            {"N[Range[10^6]/7];", ""}};
  for (auto &c : lists) {
    double t = timed_ms(c[0], c[1], runs);
    if (t < 0) return 1;
    printf("%-30s %8.1f ms, ratio to Range[10^6]; %5.2f (target at most 2)\n", c[0], t, t / base);
  }
  // their answers are the algebra's business, not the bench's
  const char *algebra[][2] = {{"Normal[Series[Exp[x], {x, 0, 8}]]", "10"},
                              {"Integrate[x^2 Sin[x], x]", "20"}};
  for (auto &c : algebra) {
    double t = timed_ms(c[0], nullptr, runs);
    if (t < 0) return 1;
    printf("%-34s %8.1f ms (median of %d; target under %s)\n", c[0], t, runs, c[1]);
  }
  call("close");
  FakeHost::unload();
  FakeHost::reset();
  return 0;
}

// The digits of a big power against computing the power alone.
int digit_count(int runs) {
  FakeHost::reset();
  if (call("2+2") != "4") return 1;
  double p = big_call_ms("3^(10^6);", "", 0, runs);
  double d = big_call_ms("IntegerLength[3^(10^6)]", "477122", 0, runs);
  call("close");
  FakeHost::unload();
  FakeHost::reset();
  if (p < 0 || d < 0) return 1;
  printf("IntegerLength[3^(10^6)]:                        %8.1f ms (median of %d; target well under 1000)\n", d, runs);
  printf("3^(10^6); alone:                                %8.1f ms\n", p);
  printf("ratio:                                          %8.2f\n", d / p);
  return 0;
}

// ------------------------------------------------------------ machine numbers beside Octave
// The same data, made by Octave from a seed and handed to the kernel as the
// toolbox writes matrices; each side times its own work (tic/toc in Octave,
// AbsoluteTiming in the kernel, so the link's transfer is not counted).

struct MachineRow {
  const char *name;     // what is printed
  const char *kernel;   // the kernel's command, timed
  const char *check;    // the kernel's value to compare, or null
  const char *octave;   // Octave's expression, timed; its value compared
  const char *value;    // Octave's value to compare, or null
  double goal_ms = 0;   // a goal in time instead of the ratio (an exact sum), or 0
};

const MachineRow kMachineRows[] = {
    {"Det[RandomReal[1, {300, 300}]]", "Det[a300]", "Det[a300]", "det(A300)", "det(A300)"},
    {"Eigenvalues, 100x100 random", "Eigenvalues[e100]", "Max[Abs[Eigenvalues[e100]]]", "eig(E100)",
     "max(abs(eig(E100)))"},
    {"Eigenvalues, 100x100 symmetric", "Eigenvalues[s100]", "Min[Eigenvalues[s100]]", "eig(S100)",
     "min(eig(S100))"},
    {"Inverse, 200x200", "Inverse[i200]", "Total[Flatten[Inverse[i200]]]", "inv(I200)",
     "sum(inv(I200)(:))"},
    {"LinearSolve, 200x200", "LinearSolve[i200, b200]", "Total[LinearSolve[i200, b200]]",
     "I200 \\ b200", "sum(I200 \\ b200)"},
    {"Dot of two 100x100", "d1 . d2", "Total[Flatten[d1 . d2]]", "D1 * D2", "sum((D1 * D2)(:))"},
    {"Table[i + j, {i, 1000}, {j, 1000}]", "Table[i + j, {i, 1000}, {j, 1000}]", nullptr,
     "(1:1000)' + (1:1000)", nullptr},
    {"Total[Range[10^7]]", "Total[Range[10^7]]", "Total[Range[10^7]]", "sum(1:1e7)", "sum(1:1e7)"},
    {"Total[N[Range[10^7]]]", "Total[N[Range[10^7]]]", "Total[N[Range[10^7]]]", "sum(1:1e7)",
     "sum(1:1e7)"},
    {"Mean[N[Range[10^6]]]", "Mean[N[Range[10^6]]]", "Mean[N[Range[10^6]]]", "mean(1:1e6)",
     "mean(1:1e6)"},
    {"Table[Sin[k], {k, 1, 10^5}] // N", "Table[Sin[k], {k, 1, 10^5}] // N",
     "Total[Table[Sin[k], {k, 1, 10^5}] // N]", "sin(1:1e5)", "sum(sin(1:1e5))"},
    {"Sum[1/k^2, {k, 1, 10^5}] // N", "Sum[1/k^2, {k, 1, 10^5}] // N", "Sum[1/k^2, {k, 1, 10^5}] // N",
     "sum(1 ./ (1:1e5).^2)", "sum(1 ./ (1:1e5).^2)", 200},
    // element-wise functions of 10^6 reals, the list made on both sides
    {"Sqrt[N[Range[10^6]]]", "Sqrt[N[Range[10^6]]]", "Total[Sqrt[N[Range[10^6]]]]", "sqrt(1:1e6)",
     "sum(sqrt(1:1e6))"},
    {"N[Range[10^6]]^(1/3)", "N[Range[10^6]]^(1/3)", "Total[N[Range[10^6]]^(1/3)]", "(1:1e6).^(1/3)",
     "sum((1:1e6).^(1/3))"},
    {"N[Range[10^6]]^-2", "N[Range[10^6]]^-2", "Total[N[Range[10^6]]^-2]", "(1:1e6).^-2",
     "sum((1:1e6).^-2)"},
    {"Exp[-N[Range[10^6]]/10^5]", "Exp[-N[Range[10^6]]/10^5]", "Total[Exp[-N[Range[10^6]]/10^5]]",
     "exp(-(1:1e6)/1e5)", "sum(exp(-(1:1e6)/1e5))"},
    {"Log[N[Range[10^6]]]", "Log[N[Range[10^6]]]", "Total[Log[N[Range[10^6]]]]", "log(1:1e6)",
     "sum(log(1:1e6))"},
    {"Log[10, N[Range[10^6]]]", "Log[10, N[Range[10^6]]]", "Total[Log[10, N[Range[10^6]]]]",
     "log10(1:1e6)", "sum(log10(1:1e6))"},
    {"Floor[N[Range[10^6]]/7]", "Floor[N[Range[10^6]]/7]", "Total[Floor[N[Range[10^6]]/7]]",
     "floor((1:1e6)/7)", "sum(floor((1:1e6)/7))"},
    {"Abs[N[Range[-5 10^5, 5 10^5]]]", "Abs[N[Range[-5 10^5, 5 10^5]]]",
     "Total[Abs[N[Range[-5 10^5, 5 10^5]]]]", "abs(-5e5:5e5)", "sum(abs(-5e5:5e5))"},
    // half the roots complex: a list of mixed numbers on the kernel's side
    {"Sqrt[N[Range[-5 10^5, 5 10^5]]]", "Sqrt[N[Range[-5 10^5, 5 10^5]]]",
     "Total[Im[Sqrt[N[Range[-5 10^5, 5 10^5]]]]]", "sqrt(-5e5:5e5)", "sum(imag(sqrt(-5e5:5e5)))"},
};

// The rows before this one work on Octave's matrices.
const size_t kFromData = 6;

// The Octave script: the data from a seed, written for the kernel with the
// toolbox's own writer, then each row's median time (ms) and value.
std::string octave_script(const std::string &dir, int runs) {
  std::string s = "1;\n"
                  "function r = ms(f, runs)\n"
                  "  t = zeros(1, runs);\n"
                  "  for k = 1:runs, tic; x = f(); t(k) = toc; end\n"
                  "  r = 1000 * median(t);\n"
                  "end\n"
                  "addpath('" QELM_SOURCE_DIR "/toolbox');\n"
                  "rand('seed', 24);\n"
                  "A300 = rand(300); E100 = rand(100); S100 = E100 + E100'; I200 = rand(200);\n"
                  "b200 = rand(200, 1); D1 = rand(100); D2 = rand(100);\n"
                  "f = fopen('" + dir + "/data.m', 'w');\n"
                  "names = {'a300', 'e100', 's100', 'i200', 'b200', 'd1', 'd2'};\n"
                  "values = {A300, E100, S100, I200, b200', D1, D2};\n"
                  "for k = 1:numel(names)\n"
                  "  fprintf(f, '%s = %s;\\n', names{k}, QELM_matlabcall_to_command(values{k}));\n"
                  "end\n"
                  "fclose(f);\n"
                  "out = fopen('" + dir + "/octave.txt', 'w');\n";
  for (const MachineRow &r : kMachineRows) {
    s += "fprintf(out, '%.6f %.17g\\n', ms(@() " + std::string(r.octave) + ", " + std::to_string(runs) +
         "), " + (r.value ? r.value : "0") + ");\n";
  }
  s += "fclose(out);\n";
  return s;
}

// Runs octave-cli on the script; false when it is not there or fails.
bool run_octave(const std::string &script_path) {
  const char *argv[] = {"octave-cli", "-q", "--norc", script_path.c_str(), nullptr};
  pid_t pid;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid, "octave-cli", &fa, nullptr, const_cast<char **>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double number_of(const std::string &text) {
  // the kernel's reals: 1.5*^-7
  std::string t = text;
  size_t e = t.find("*^");
  if (e != std::string::npos) t.replace(e, 2, "e");
  char *end = nullptr;
  double v = strtod(t.c_str(), &end);
  return end && *end == '\0' && !t.empty() ? v : NAN;
}

// The kernel's median time of a command, from its own AbsoluteTiming.
double kernel_ms(const char *command, int runs) {
  std::string timed = std::string("First[AbsoluteTiming[") + command + ";]]";
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    double s = number_of(call(timed.c_str()));
    if (std::isnan(s)) return -1;
    t.push_back(1000 * s);
  }
  return median(t);
}

int machine_numbers(int runs) {
  char dir_template[] = "/tmp/qelm_kernel_bench_XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  std::string dir = dir_template;
  std::string script = dir + "/bench.m";
  FILE *f = fopen(script.c_str(), "w");
  if (!f) return 1;
  fputs(octave_script(dir, runs).c_str(), f);
  fclose(f);
  // one BLAS, one thread count, for both (the kernel's default)
  setenv("OPENBLAS_NUM_THREADS", getenv("OPENBLAS_NUM_THREADS") ? getenv("OPENBLAS_NUM_THREADS") : "4", 1);
  printf("machine numbers beside Octave (same data, seed 24; OPENBLAS_NUM_THREADS=%s; medians of %d):\n",
         getenv("OPENBLAS_NUM_THREADS"), runs);
  std::vector<std::pair<double, double>> octave;
  if (run_octave(script)) {
    FILE *o = fopen((dir + "/octave.txt").c_str(), "r");
    double t, v;
    while (o && fscanf(o, "%lf %lf", &t, &v) == 2) octave.emplace_back(t, v);
    if (o) fclose(o);
  }
  if (octave.size() != sizeof kMachineRows / sizeof kMachineRows[0]) {
    fprintf(stderr, "octave-cli gave no timings; the kernel's times only\n");
    octave.clear();
  }
  FakeHost::reset();
  std::string get = "Get[\"" + dir + "/data.m\"]; Dimensions[a300]";
  if (call("2+2") != "4" || (!octave.empty() && call(get.c_str()) != "{300, 300}")) {
    fprintf(stderr, "the kernel did not read Octave's data\n");
    return 1;
  }
  printf("  %-36s %10s %10s %8s %10s\n", "", "kernel ms", "Octave ms", "ratio", "rel. diff");
  int failures = 0;
  for (size_t i = 0; i < sizeof kMachineRows / sizeof kMachineRows[0]; ++i) {
    const MachineRow &r = kMachineRows[i];
    // the matrices come from Octave
    if (octave.empty() && i < kFromData) continue;
    double k = kernel_ms(r.kernel, runs);
    if (k < 0) {
      fprintf(stderr, "%s gave no time\n", r.kernel);
      ++failures;
      continue;
    }
    if (octave.empty()) {
      printf("  %-36s %10.3f\n", r.name, k);
      continue;
    }
    double o = octave[i].first;
    printf("  %-36s %10.3f %10.3f %8.2f", r.name, k, o, k / o);
    if (r.check) {
      double kv = number_of(call((std::string("InputForm[") + r.check + "]").c_str()));
      double ov = octave[i].second;
      printf(" %10.1e", std::fabs(kv - ov) / std::max(std::fabs(ov), 1e-300));
    }
    if (r.goal_ms > 0 && k > r.goal_ms)
      printf("  (goal: under %g ms)", r.goal_ms);
    else if (r.goal_ms <= 0 && k / o > 3)
      printf("  (goal: within 3x)");
    printf("\n");
  }
  double integral = timed_ms("Integrate[x^12 Sin[x], x]", nullptr, runs);
  printf("  %-36s %10.3f (through the module; goal under 20)\n", "Integrate[x^12 Sin[x], x]", integral);
  call("close");
  FakeHost::unload();
  FakeHost::reset();
  return failures;
}

// The packets up to the next input prompt; the text of the last
// RETURNTEXTPKT among them, or "" when there is none (or the link failed).
std::string reply_text(MLINK link, Clock::time_point *when) {
  std::string text;
  for (;;) {
    int pkt = MLNextPacket(link);
    if (pkt == ILLEGALPKT) return "";
    if (pkt == RETURNTEXTPKT) {
      const char *s = nullptr;
      if (!MLGetString(link, &s)) return "";
      if (when) *when = Clock::now();
      text = s;
      MLReleaseString(link, s);
    }
    MLNewPacket(link);
    if (pkt == INPUTNAMEPKT) return text;
  }
}

bool enter(MLINK link, const char *text) {
  return MLPutFunction(link, "EnterTextPacket", 1) && MLPutString(link, text) && MLEndPacket(link) &&
         MLFlush(link);
}

// Median and worst time from the abort message to $Aborted, each command
// aborted after it has run for 300 ms.
int aborts(int runs) {
  const char *commands[] = {"While[True]", "k = 0; Do[k++, {10^9}]", "For[i = 0, True, i++]",
                            "Factor[x^300 - y^300]", "Pause[60]"};
  MLENV env = MLInitialize(nullptr);
  char *argv[] = {const_cast<char *>("bench"), const_cast<char *>("-linkname"),
                  const_cast<char *>("MathKernel -mathlink"), const_cast<char *>("-linkmode"),
                  const_cast<char *>("Launch"), nullptr};
  int err = 0;
  MLINK link = env ? MLOpenArgcArgv(env, 5, argv, &err) : nullptr;
  if (!link || !MLActivate(link) || MLNextPacket(link) != INPUTNAMEPKT) {
    fprintf(stderr, "the kernel could not be launched on a link of our own\n");
    return 1;
  }
  MLNewPacket(link);
  for (const char *command : commands) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
      if (!enter(link, command)) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Clock::time_point t0 = Clock::now(), t1;
      if (!MLPutMessage(link, MLAbortMessage)) return 1;
      std::string text = reply_text(link, &t1);
      if (text != "$Aborted") {
        fprintf(stderr, "%s answered \"%s\" to the abort\n", command, text.c_str());
        return 1;
      }
      t.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    printf("abort of %-24s %8.1f ms (median of %d), worst %.1f ms (target under 500)\n", command,
           median(t), runs, *std::max_element(t.begin(), t.end()));
  }
  MLClose(link);
  MLDeinitialize(env);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
  const char *path = getenv("PATH");
  setenv("PATH", (std::string(QELM_STAGE_BIN) + ":" + (path ? path : "")).c_str(), 1);
  // "machine" as the second argument: only the rows beside Octave
  if (argc > 2 && strcmp(argv[2], "machine") == 0) return machine_numbers(std::min(runs, 5)) != 0;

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
  fflush(stdout);
  if (big_commands(std::min(runs, 3)) != 0) return 1;
  if (digit_count(std::min(runs, 3)) != 0) return 1;
  fflush(stdout);
  if (list_and_algebra_commands(runs) != 0) return 1;
  fflush(stdout);
  if (machine_numbers(std::min(runs, 5)) != 0) return 1;
  fflush(stdout);
  return aborts(runs);
}
