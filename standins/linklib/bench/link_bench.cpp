// The link against a bare socketpair exchange of the same bytes between the
// same two processes (this one and a test kernel in its bench behaviour).
// Prints each figure and its ratio to the bare baseline.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/mathlink_api.h"
#include "qelmlink_testing.h"

namespace {

// One link and one peer serve all the benchmarks in turn, so each must leave the stream at a
// packet boundary with no stray bytes for the next.
MLINK g_link = nullptr;
const std::string kShort = "Sin[x]^2+Cos[x]^2";
constexpr size_t kBig = size_t(64) << 20;
// Stays negative when the link throughput benchmark did not run, and main then leaves out the line
// about copies.
double g_copies = -1;

// Works on the link's descriptor directly, past its buffers. A socket may take or give fewer bytes
// than asked, hence the loop until all n are through.
void io_exact(bool write_side, void *p, size_t n) {
  char *c = static_cast<char *>(p);
  while (n > 0) {
    ssize_t r = write_side ? write(qelmlink_fd(g_link), c, n) : read(qelmlink_fd(g_link), c, n);
    if (r <= 0) {
      std::fprintf(stderr, "bench: the peer went away\n");
      std::exit(1);
    }
    c += r;
    n -= size_t(r);
  }
}

// Nothing is flushed here; the callers go straight to MLNextPacket, which has to send the buffered
// request before it waits.
void request(const char *head, const std::string &text) {
  MLPutFunction(g_link, head, 1);
  MLPutString(g_link, text.c_str());
  MLEndPacket(g_link);
}

std::string reply(int want) {
  if (MLNextPacket(g_link) != want) {
    std::fprintf(stderr, "bench: unexpected packet: %s\n", MLErrorMessage(g_link));
    std::exit(1);
  }
  const char *s = nullptr;
  if (!MLGetString(g_link, &s)) std::exit(1);
  // At most 16 bytes are kept, copied before the release because s is the library's memory.
  std::string out(s, std::min<size_t>(std::strlen(s), 16));
  MLReleaseString(g_link, s);
  return out;
}

// Asks the peer for `count` bare exchanges and waits for its go-ahead; the
// end mark of the acknowledgement is consumed so nothing stays buffered.
void start_bare(const char *mode, size_t bytes, size_t count) {
  request("EnterTextPacket", std::string(mode) + " " + std::to_string(bytes) + " " + std::to_string(count));
  reply(RETURNTEXTPKT);
  MLNewPacket(g_link);
}

// Bytes the link puts on the wire for one request packet with kShort.
size_t request_bytes() { return (1 + 8 + std::strlen("EvaluatePacket")) + (1 + 4 + kShort.size()) + 1; }

void BM_BareRoundTrip(benchmark::State &state) {
  // 23 bytes for the function with its 14-character head, 22 for the 17-character string and 1 for
  // the end make 46 bytes, sent and read back in each iteration.
  size_t n = request_bytes();
  std::vector<char> buf(n, 'r');
  // The peer is promised exactly as many exchanges as the loop below runs. With any other count
  // one side would still be in raw mode while the other speaks packets.
  start_bare("raw-echo", n, size_t(state.max_iterations));
  for (auto _ : state) {
    io_exact(true, buf.data(), n);
    io_exact(false, buf.data(), n);
  }
}

void round_trips(benchmark::State &state) {
  for (auto _ : state) {
    MLPutFunction(g_link, "EvaluatePacket", 1);
    MLPutString(g_link, kShort.c_str());
    MLEndPacket(g_link);
    if (MLNextPacket(g_link) != RETURNPKT) std::exit(1);
    const char *s = nullptr;
    if (!MLGetString(g_link, &s)) std::exit(1);
    // Marks the pointer as used, so the compiler cannot drop work whose result is otherwise
    // ignored.
    benchmark::DoNotOptimize(s);
    MLReleaseString(g_link, s);
  }
}

void BM_LinkRoundTrip(benchmark::State &state) { round_trips(state); }

// Never asks the link to give up, so the benchmark measures only what having a yield function
// costs.
int MLAPI never_stop(MLINK, MLYieldParameters) { return 0; }

// As a caller that watches for an interrupt does it: a yield function set.
void BM_LinkRoundTripYielding(benchmark::State &state) {
  MLYieldFunctionObject yf = MLCreateYieldFunction(nullptr, never_stop, nullptr);
  MLSetYieldFunction(g_link, yf);
  round_trips(state);
  // Detached before it is destroyed, because g_link lives on into the next rounds.
  MLSetYieldFunction(g_link, nullptr);
  MLDestroyYieldFunction(yf);
}

void BM_BareThroughput64MiB(benchmark::State &state) {
  std::vector<char> buf(kBig);
  start_bare("raw-send", kBig, size_t(state.max_iterations));
  for (auto _ : state) {
    char go = 'g';
    // The peer waits for this byte before each block. Without it, the peer could fill the socket
    // ahead of the clock and make the transfer look faster.
    io_exact(true, &go, 1);
    io_exact(false, buf.data(), kBig);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBig));
}

void BM_LinkThroughput64MiB(benchmark::State &state) {
  const std::string ask = "send " + std::to_string(kBig);
  unsigned long long copied = qelmlink_string_bytes_copied(g_link);
  for (auto _ : state) {
    request("EnterTextPacket", ask);
    if (MLNextPacket(g_link) != RETURNPKT) std::exit(1);
    const char *s = nullptr;
    if (!MLGetString(g_link, &s)) std::exit(1);
    benchmark::DoNotOptimize(s);
    MLReleaseString(g_link, s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBig));
  // Bytes copied since the start of this run, per byte received: ten strings copied once each give
  // 671088640 / 671088640 = 1. The library may call this function several times with different
  // iteration counts, and the last run's figure stays.
  g_copies = double(qelmlink_string_bytes_copied(g_link) - copied) / (double(state.iterations()) * double(kBig));
  state.counters["copies"] = g_copies;
}

constexpr int kRounds = 5;

// Bare and link measurements alternate, round after round, so that a change in
// the machine's load falls on both; the ratios are taken per round.
void register_rounds() {
  for (int r = 1; r <= kRounds; ++r) {
    std::string round = "/round:" + std::to_string(r);
    // The names must keep the form base + "/round:" + number, since figures() rebuilds them to
    // find the times.
    benchmark::RegisterBenchmark(("bare_round_trip" + round).c_str(), BM_BareRoundTrip)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("link_round_trip" + round).c_str(), BM_LinkRoundTrip)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("link_round_trip_yielding" + round).c_str(), BM_LinkRoundTripYielding)
        ->Unit(benchmark::kMicrosecond);
  }
  for (int r = 1; r <= kRounds; ++r) {
    std::string round = "/round:" + std::to_string(r);
    // Wall time decides the iteration count and the bytes per second here, because this process's
    // CPU time leaves out the wait for the peer.
    benchmark::RegisterBenchmark(("bare_64MiB" + round).c_str(), BM_BareThroughput64MiB)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("link_64MiB" + round).c_str(), BM_LinkThroughput64MiB)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

// Keeps each benchmark's real time per iteration, in seconds.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        seconds[r.run_name.function_name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    // The base class still prints the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // The middle of the kRounds = 5 values is index 2; for an even count this takes the upper of the
  // two middle ones.
  return v[v.size() / 2];
}

// Median over the rounds of the two times and of their per-round ratio.
struct Figures {
  double bare = 0, link = 0, ratio = 0;
  bool ok = false;
};

// A round counts only if both of its times were recorded, so a filter on the command line may
// leave none, and ok is then false. The ratio is not link / bare of the medians: bare times 10,
// 20, 10 and link times 15, 30, 20 give ratios 1.5, 1.5, 2 with median 1.5, while the medians 20
// and 10 would give 2.
Figures figures(Recorder &rec, const std::string &bare, const std::string &link) {
  std::vector<double> b, l, q;
  for (int r = 1; r <= kRounds; ++r) {
    std::string round = "/round:" + std::to_string(r);
    auto bi = rec.seconds.find(bare + round), li = rec.seconds.find(link + round);
    if (bi == rec.seconds.end() || li == rec.seconds.end() || bi->second <= 0) continue;
    b.push_back(bi->second);
    l.push_back(li->second);
    q.push_back(li->second / bi->second);
  }
  Figures f;
  f.ok = !q.empty();
  f.bare = median(b);
  f.link = median(l);
  f.ratio = median(q);
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  MLENV env = MLInitialize(nullptr);
  // The quotes keep a kernel path with spaces together as one program name; bench is its argument.
  std::string name = std::string("\"") + QELMLINK_TESTKERNEL + "\" bench";
  const char *vec[] = {"bench", "-linkname", name.c_str(), "-linkmode", "Launch"};
  int err = 0;
  g_link = MLOpenArgcArgv(env, 5, const_cast<char **>(vec), &err);
  if (!g_link || !MLActivate(g_link)) {
    std::fprintf(stderr, "bench: cannot launch the test kernel (%d)\n", err);
    return 1;
  }
  register_rounds();
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  MLClose(g_link);
  MLDeinitialize(env);

  std::printf("\nmedians over %d alternating rounds:\n", kRounds);
  Figures rt = figures(rec, "bare_round_trip", "link_round_trip");
  if (rt.ok)
    std::printf("one-packet round trip: bare %.2f us, link %.2f us, ratio %.2f (target <= 1.5)\n", rt.bare * 1e6,
                rt.link * 1e6, rt.ratio);
  Figures ry = figures(rec, "bare_round_trip", "link_round_trip_yielding");
  // The same yielding times are set against the plain link as well, which separates the yield
  // function's cost from the link's own.
  Figures yl = figures(rec, "link_round_trip", "link_round_trip_yielding");
  if (ry.ok && yl.ok)
    std::printf("with a yield function set: link %.2f us, ratio %.2f to bare, %.2f to the link without one\n",
                ry.link * 1e6, ry.ratio, yl.ratio);
  Figures tp = figures(rec, "bare_64MiB", "link_64MiB");
  if (tp.ok) {
    // The times are in seconds, so 64 MiB in 0.032 s prints as 2000 MiB/s. The recorded ratio
    // compares times and is inverted for throughput: 1.25 times as long is 0.80 of the speed.
    double mib = double(kBig) / (1 << 20);
    std::printf("64 MiB string: bare %.0f MiB/s, link %.0f MiB/s, throughput ratio %.2f (target >= 0.5)\n",
                mib / tp.bare, mib / tp.link, 1 / tp.ratio);
  }
  if (g_copies >= 0) std::printf("copies made reading a string: %.4f (target <= 1)\n", g_copies);
  return 0;
}
