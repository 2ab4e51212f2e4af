// An in-process MEX host for tests: arrays, printing, errors, the exit
// callback and host memory, with the per-call reclaim a real host does.
//
// Lifetimes: arrays and blocks made outside a call belong to the test and
// live until reset(); those made inside a call are reclaimed when the call
// ends, and the call's outputs come back as copies that belong to the test.
#ifndef QELM_DOUBLES_FAKE_HOST_H
#define QELM_DOUBLES_FAKE_HOST_H

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_api.h"

enum class HostChannel { Print, Error };

struct HostLogEntry {
  HostChannel channel;
  std::string text;
  // The error's identifier (mexErrMsgIdAndTxt), empty otherwise. Compared on
  // its own (identifiers()), so that a log written as channel and text holds.
  std::string identifier;
  HostLogEntry(HostChannel c, std::string t, std::string id = std::string())
      : channel(c), text(std::move(t)), identifier(std::move(id)) {}
  bool operator==(const HostLogEntry &o) const { return channel == o.channel && text == o.text; }
};

// How mexErrMsgTxt behaves: end the MEX call by unwinding to the call
// harness, as every real host does (the default), or come back to the caller.
enum class HostErrorMode { Return, Unwind };

// What mxGetString_730 leaves in a buffer that is too small (it returns 1
// either way): the truncated, NUL-terminated text, or nothing at all.
enum class HostTruncation { WriteTruncated, WriteNothing };

enum class HostClass { Char, Double, Cell, Struct };

// Signals the host catches while a call runs: the user's interrupt (Ctrl-C),
// a request to quit (SIGTERM, SIGHUP), and any other it answers and goes on
// (a child's end).
enum class HostSignal { Interrupt, Quit, Other };

typedef void (*HostEntry)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

struct HostCallResult {
  // Copies of plhs[0..max(nlhs,1)-1] as they stood on return; empty slots are
  // null. Empty when the call unwound.
  std::vector<mxArray *> outputs;
  std::vector<HostLogEntry> log;
  bool unwound = false;
  // The host answered a request to quit inside the call: it unwound, as the
  // host's exit does.
  bool quit = false;

  const mxArray *output(size_t i = 0) const { return i < outputs.size() ? outputs[i] : nullptr; }
  std::string output_text(size_t i = 0) const;
  // All print-channel text of the call, concatenated.
  std::string printed() const;
  std::vector<std::string> prints() const;
  std::vector<std::string> errors() const;
  // The identifier of each error, in order ("" for one raised without).
  std::vector<std::string> identifiers() const;
};

class FakeHost {
 public:
  // Back to a fresh host: frees every array and block, clears the log, the
  // exit callback and all settings.
  static void reset();

  // Runs the module's mexFunction as one host call.
  static HostCallResult call(int nlhs, std::initializer_list<const mxArray *> args) {
    return call_entry(&mexFunction, nlhs, std::vector<const mxArray *>(args));
  }
  static HostCallResult call(int nlhs, const std::vector<const mxArray *> &args) {
    return call_entry(&mexFunction, nlhs, args);
  }
  static HostCallResult call_entry(HostEntry entry, int nlhs, const std::vector<const mxArray *> &args);
  // Runs any code as the body of one host call (reclaim and unwind included).
  static HostCallResult run_in_call(const std::function<void()> &body);
  static bool in_call();

  // The host unloads the module: runs the registered exit callback (if any)
  // as the host would, and forgets it.
  static HostCallResult unload();
  static bool has_exit_callback();
  static void (*exit_callback())(void);
  static int atexit_calls();
  static void set_atexit_answer(int answer);

  // Arrays owned by the test (or by the current call, when made inside one).
  static mxArray *char_row(const std::string &bytes);
  // Rows of equal length; stored column-major as the host does.
  static mxArray *char_rows(const std::vector<std::string> &rows);
  // Raw column-major bytes with explicit dimensions.
  static mxArray *char_array(const std::vector<size_t> &dims, const std::string &column_major);
  static mxArray *numeric(const std::vector<size_t> &dims, const std::vector<double> &values = {});
  static mxArray *scalar(double value) { return numeric({1, 1}, {value}); }
  static mxArray *cell(const std::vector<size_t> &dims, const std::vector<const mxArray *> &elements = {});
  static mxArray *structure(const std::vector<size_t> &dims, const std::vector<std::string> &fields = {});

  // Inspection of any live array.
  static HostClass class_of(const mxArray *a);
  static std::vector<size_t> dims_of(const mxArray *a);
  static std::string bytes_of(const mxArray *a);  // char data, column-major
  static bool is_live(const mxArray *a);

  // The whole log since reset() (calls and anything outside them).
  static const std::vector<HostLogEntry> &log();
  static void clear_log();
  static std::string printed();

  static void set_error_mode(HostErrorMode mode);
  static void set_truncation(HostTruncation mode);
  // The byte every fresh mxMalloc block is filled with (default 0xCD), so a
  // test can see what the module does to bytes the host copy left alone.
  static void set_malloc_fill(int byte);

  // Allocator faults: the n-th mxMalloc from now fails (1 = the next one);
  // or every one fails while set.
  static void fail_malloc_at(int n);
  static void fail_all_mallocs(bool on);
  // String copy faults: the n-th mxGetString_730 from now returns 1 without
  // writing; or every one while set.
  static void fail_get_string_at(int n);
  static void fail_all_get_strings(bool on);
  // Array faults: the n-th mxCreateString from now gives no array; or every
  // one while set.
  static void fail_create_string_at(int n);
  static void fail_all_create_strings(bool on);

  // Counters since reset().
  static int malloc_calls();
  static size_t last_malloc_size();
  static int free_calls();
  static int get_string_calls();
  static size_t last_get_string_size();
  static int create_string_calls();
  static int duplicate_calls();
  // Blocks currently held (test-owned and call-owned).
  static size_t live_blocks();

  // The user's interrupt requests, counted as a host that counts them
  // does, until the module clears them; and a clock that moves only when
  // the test moves it.
  static void press_interrupt();
  static int interrupts();
  static int interrupt_clears();
  static void advance_clock(long ms);
  static long clock_ms();

  // Signals as the host catches them. An interrupt also counts as a press;
  // QELM_host_answer_signals answers the others, a request to quit by ending
  // the call (the test then unloads the module as the host's exit would).
  static void raise_signal(HostSignal sig);
  static int signals_pending();
  static int signals_answered();
  static bool has_quit();

  // The process the module runs in: a test plays a fork's child by changing it.
  static void set_process_id(long pid);
  static long process_id();
};

#endif
