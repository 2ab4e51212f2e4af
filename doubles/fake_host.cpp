#include "doubles/fake_host.h"

#include "doubles/faults.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

enum class Scope { Test, Call };

// One host array; cls says which of the data members below hold its content. The implicit copy
// constructor copies the child pointers as they are, so a real copy has to go through deep_copy,
// or two parents would delete the same children.
struct mxArray_tag {
  HostClass cls = HostClass::Double;
  std::vector<size_t> dims;
  std::string chars;                  // Char: column-major bytes
  std::vector<double> nums;           // Double
  std::vector<mxArray *> elements;    // Cell: owned deep copies (null = empty)
  std::vector<std::string> fields;    // Struct: field names
  std::vector<mxArray *> field_values;  // Struct: owned, fields x elements
};

namespace {

// Thrown by mexErrMsgTxt in Unwind mode; caught only at the call boundary.
// Deliberately not a std::exception, so module code can't swallow it by type.
struct MexUnwind {};
// Thrown where the host answers a request to quit: the host's exit passes
// the call's frames as its error does.
struct HostQuit {};

struct BlockInfo {
  size_t size;
  Scope scope;
};

struct State {
  std::map<const mxArray *, Scope> arrays;
  std::map<void *, BlockInfo> blocks;
  std::map<void *, std::string> gone_blocks;  // why a pointer is no longer valid
  std::vector<HostLogEntry> log;
  // Is 0 or 1, since run_in_call refuses to nest; it decides the scope of new allocations and
  // whether an error may unwind.
  int call_depth = 0;

  void (*exit_fn)(void) = nullptr;
  int atexit_answer = 0;
  int atexit_calls = 0;

  HostErrorMode error_mode = HostErrorMode::Unwind;
  HostTruncation truncation = HostTruncation::WriteTruncated;
  int malloc_fill = 0xCD;

  // A countdown of 0 is disarmed. With 3, two calls pass, the third brings it to 0 and fails, and
  // later calls pass again; the all_fail flags are independent and stay until switched off.
  int malloc_countdown = 0;
  bool malloc_all_fail = false;
  int get_string_countdown = 0;
  bool get_string_all_fail = false;
  int create_string_countdown = 0;
  bool create_string_all_fail = false;

  int malloc_calls = 0;
  size_t last_malloc_size = 0;
  int free_calls = 0;
  int get_string_calls = 0;
  size_t last_get_string_size = 0;
  int create_string_calls = 0;
  int duplicate_calls = 0;

  int interrupts = 0;
  int interrupt_clears = 0;
  long clock_ms = 1000;

  std::vector<HostSignal> signals;  // caught, not yet answered
  int signals_answered = 0;
  bool quit = false;
  long process_id = 4100;
};

State &st() {
  static State s;
  return s;
}

// Stands in prhs[0] when nrhs is 0: any use of it is a fault.
mxArray_tag g_no_argument;

// Ownership follows the moment of creation, not the creator: an array that a test builds inside a
// run_in_call body belongs to that call.
Scope current_scope() { return st().call_depth > 0 ? Scope::Call : Scope::Test; }

void destroy(mxArray *a) {
  if (a == nullptr) return;
  for (mxArray *e : a->elements) destroy(e);
  for (mxArray *e : a->field_values) destroy(e);
  delete a;
}

// The copy starts with the source's child pointers, and each is then replaced in place by its own
// recursive copy; null slots stay null. The result is not registered as live until the caller does
// so.
mxArray *deep_copy(const mxArray *a) {
  if (a == nullptr) return nullptr;
  mxArray *c = new mxArray_tag(*a);
  for (mxArray *&e : c->elements) e = deep_copy(e);
  for (mxArray *&e : c->field_values) e = deep_copy(e);
  return c;
}

// Registers a finished top-level array as live under the current scope. An array that skips this
// step fails check_array and is not freed by reclaim.
mxArray *adopt(mxArray *a) {
  st().arrays[a] = current_scope();
  return a;
}

// No dimensions means no elements, although the empty product would be 1; {2, 3} gives 6 and {2,
// 0} gives 0.
size_t element_count(const std::vector<size_t> &dims) {
  size_t n = 1;
  for (size_t d : dims) n *= d;
  return dims.empty() ? 0 : n;
}

// Checks a pointer the module hands to an array call.
bool check_array(const mxArray *a, const char *fn) {
  // Tested before the lookup because the placeholder is never registered; otherwise it would be
  // reported as a reclaimed array.
  if (a == &g_no_argument) {
    ADD_FAILURE() << fn << " was given prhs[0] of a call with no input";
    return false;
  }
  if (a == nullptr) {
    ADD_FAILURE() << fn << " was given a null array";
    return false;
  }
  if (st().arrays.find(a) == st().arrays.end()) {
    ADD_FAILURE() << fn << " was given an array that is not live (never made, or already reclaimed)";
    return false;
  }
  return true;
}

// Frees every block and array of one scope. Blocks leave a note in gone_blocks, so that a late
// mxFree can say why the pointer is stale. The iterator must be taken from erase, as the erased
// one is no longer valid.
void reclaim(Scope scope) {
  State &s = st();
  for (auto it = s.blocks.begin(); it != s.blocks.end();) {
    if (it->second.scope == scope) {
      std::free(it->first);
      s.gone_blocks[it->first] = "reclaimed by the host at the end of a call";
      it = s.blocks.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = s.arrays.begin(); it != s.arrays.end();) {
    if (it->second == scope) {
      destroy(const_cast<mxArray *>(it->first));
      it = s.arrays.erase(it);
    } else {
      ++it;
    }
  }
}

void record(HostChannel channel, std::string text, std::string identifier = std::string()) {
  st().log.push_back(HostLogEntry{channel, std::move(text), std::move(identifier)});
}

std::string vformat(const char *fmt, va_list ap) {
  va_list ap2;
  va_copy(ap2, ap);
  // The first pass only measures and uses up ap, which is why ap2 was copied beforehand for the
  // second. For a three-character result n is 3, the string grows to 4 to take the terminating
  // NUL, and is then cut back to 3. A formatting error (negative n) gives an empty string.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[0], out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

// As MATLAB wants it: component:mnemonic, each a letter then letters,
// digits or underscores.
bool is_identifier(const char *id) {
  // More than two parts are accepted too. "abc" ends with parts at 1 and is refused, "a:b" reaches
  // 2 and passes, and "a:" fails because the NUL after the colon is not a letter. The casts matter
  // because isalpha and isalnum are undefined for negative char values.
  int parts = 0;
  const char *p = id;
  for (;;) {
    if (!std::isalpha(static_cast<unsigned char>(*p))) return false;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') p++;
    parts++;
    if (*p == '\0') return parts >= 2;
    if (*p++ != ':') return false;
  }
}

// Logs first, so the error is still in the call's log after the throw. Outside a call, or in
// Return mode, it comes back to the caller, because only run_in_call catches MexUnwind.
void raise_error(std::string text, std::string identifier) {
  record(HostChannel::Error, std::move(text), std::move(identifier));
  if (st().error_mode == HostErrorMode::Unwind && st().call_depth > 0) throw MexUnwind{};
}

}  // namespace

// ---- module-facing host calls ------------------------------------------

extern "C" {

int QELM_HOSTAPI mexPrintf(const char *fmt, ...) {
  if (fmt == nullptr) {
    ADD_FAILURE() << "mexPrintf with a null format";
    return 0;
  }
  va_list ap;
  va_start(ap, fmt);
  std::string out = vformat(fmt, ap);
  va_end(ap);
  // Taken before the text is moved into the log, after which out no longer has a dependable size.
  int n = static_cast<int>(out.size());
  record(HostChannel::Print, std::move(out));
  return n;
}

void QELM_HOSTAPI mexErrMsgTxt(const char *text) {
  if (text == nullptr) {
    ADD_FAILURE() << "mexErrMsgTxt with a null text";
    text = "";
  }
  raise_error(text, std::string());
}

void QELM_HOSTAPI mexErrMsgIdAndTxt(const char *identifier, const char *fmt, ...) {
  if (identifier == nullptr || !is_identifier(identifier)) {
    ADD_FAILURE() << "mexErrMsgIdAndTxt with the identifier " << (identifier ? identifier : "(null)");
    identifier = "";
  }
  if (fmt == nullptr) {
    ADD_FAILURE() << "mexErrMsgIdAndTxt with a null format";
    fmt = "";
  }
  va_list ap;
  va_start(ap, fmt);
  std::string text = vformat(fmt, ap);
  // Has to come before raise_error, which may throw and skip anything after it.
  va_end(ap);
  raise_error(std::move(text), identifier);
}

int QELM_HOSTAPI mexAtExit(void (*exit_fcn)(void)) {
  State &s = st();
  s.atexit_calls++;
  // Only an answer of 0 stores the callback, replacing any earlier one; a refused registration
  // leaves the previous callback in place.
  int answer = Faults::hit("mexAtExit") ? 1 : s.atexit_answer;
  if (answer == 0) s.exit_fn = exit_fcn;
  return answer;
}

mxArray *QELM_HOSTAPI mxDuplicateArray(const mxArray *array) {
  st().duplicate_calls++;
  if (!check_array(array, "mxDuplicateArray")) return nullptr;
  if (Faults::hit("mxDuplicateArray")) return nullptr;
  return adopt(deep_copy(array));
}

bool QELM_HOSTAPI mxIsChar(const mxArray *array) {
  if (!check_array(array, "mxIsChar")) return false;
  return array->cls == HostClass::Char;
}

size_t QELM_HOSTAPI mxGetM(const mxArray *array) {
  if (!check_array(array, "mxGetM")) return 0;
  return array->dims.empty() ? 0 : array->dims[0];
}

size_t QELM_HOSTAPI mxGetN(const mxArray *array) {
  if (!check_array(array, "mxGetN")) return 0;
  // Dimensions beyond the second are folded into the column count, as MATLAB does: {2, 3, 4} gives
  // 12. A single dimension counts as one column.
  if (array->dims.size() < 2) return array->dims.empty() ? 0 : 1;
  size_t n = 1;
  for (size_t i = 1; i < array->dims.size(); i++) n *= array->dims[i];
  return n;
}

// Returns 0 only when the whole text and its NUL fit, and 1 otherwise. The call and the requested
// size are counted before any check, so refused calls show up in the counters as well.
int QELM_HOSTAPI mxGetString_730(const mxArray *array, char *buf, size_t buflen) {
  State &s = st();
  s.get_string_calls++;
  s.last_get_string_size = buflen;
  if (!check_array(array, "mxGetString_730")) return 1;
  if (buf == nullptr) {
    ADD_FAILURE() << "mxGetString_730 with a null buffer";
    return 1;
  }
  bool fail = s.get_string_all_fail;
  if (s.get_string_countdown > 0 && --s.get_string_countdown == 0) fail = true;
  if (Faults::hit("mxGetString_730")) fail = true;
  if (fail) return 1;
  if (array->cls != HostClass::Char) return 1;
  // Must precede the truncation branch, where buflen - 1 would wrap round to a huge size.
  if (buflen == 0) return 1;
  const std::string &c = array->chars;
  // Three characters need a buffer of 4. With 3, WriteTruncated leaves two characters and a NUL,
  // WriteNothing leaves the buffer untouched, and both return 1.
  if (c.size() + 1 <= buflen) {
    std::memcpy(buf, c.data(), c.size());
    buf[c.size()] = '\0';
    return 0;
  }
  if (s.truncation == HostTruncation::WriteTruncated) {
    std::memcpy(buf, c.data(), buflen - 1);
    buf[buflen - 1] = '\0';
  }
  return 1;
}

void *QELM_HOSTAPI mxMalloc(size_t n) {
  State &s = st();
  s.malloc_calls++;
  s.last_malloc_size = n;
  bool fail = s.malloc_all_fail;
  if (s.malloc_countdown > 0 && --s.malloc_countdown == 0) fail = true;
  if (Faults::hit("mxMalloc")) fail = true;
  if (fail) return nullptr;
  // A request for 0 bytes still gets one real byte, so it yields a distinct pointer that can be
  // freed, and null means failure alone.
  void *p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) return nullptr;
  std::memset(p, s.malloc_fill, n == 0 ? 1 : n);
  s.blocks[p] = BlockInfo{n, current_scope()};
  // The allocator may hand out an address that was freed earlier; dropping the old note keeps an
  // address from being both held and gone.
  s.gone_blocks.erase(p);
  return p;
}

void QELM_HOSTAPI mxFree(void *ptr) {
  State &s = st();
  s.free_calls++;
  // A null pointer is counted in free_calls but otherwise ignored.
  if (ptr == nullptr) return;
  auto it = s.blocks.find(ptr);
  // An unknown pointer is reported and not passed to std::free, so a double free fails the test
  // instead of corrupting the heap.
  if (it == s.blocks.end()) {
    auto gone = s.gone_blocks.find(ptr);
    if (gone != s.gone_blocks.end())
      ADD_FAILURE() << "mxFree of a block already " << gone->second;
    else
      ADD_FAILURE() << "mxFree of a pointer mxMalloc never gave out";
    return;
  }
  std::free(ptr);
  s.blocks.erase(it);
  s.gone_blocks[ptr] = "freed";
}

mxArray *QELM_HOSTAPI mxCreateString(const char *text) {
  State &s = st();
  s.create_string_calls++;
  if (text == nullptr) {
    ADD_FAILURE() << "mxCreateString with a null text";
    return nullptr;
  }
  bool fail = s.create_string_all_fail;
  if (s.create_string_countdown > 0 && --s.create_string_countdown == 0) fail = true;
  if (Faults::hit("mxCreateString")) fail = true;
  if (fail) return nullptr;
  // The text converts to std::string up to its first NUL, and char_row registers the array under
  // the current scope.
  return FakeHost::char_row(text);
}

int QELM_host_interrupt_pending(void) { return st().interrupts; }

void QELM_host_interrupt_clear(void) {
  st().interrupts = 0;
  st().interrupt_clears++;
}

long QELM_host_clock_ms(void) { return st().clock_ms; }

// The interrupt is answered separately: it stays in interrupts.
int QELM_host_signal_pending(void) { return st().signals.empty() ? 0 : 1; }

void QELM_host_answer_signals(void) {
  State &s = st();
  bool quit = false;
  for (HostSignal sig : s.signals) quit = quit || sig == HostSignal::Quit;
  s.signals_answered += static_cast<int>(s.signals.size());
  s.signals.clear();
  if (!quit) return;
  s.quit = true;
  if (s.call_depth > 0) throw HostQuit{};
}

long QELM_host_process_id(void) { return st().process_id; }

}  // extern "C"

// ---- test-facing side --------------------------------------------------

std::string HostCallResult::output_text(size_t i) const {
  const mxArray *a = output(i);
  return a == nullptr ? std::string() : FakeHost::bytes_of(a);
}

std::string HostCallResult::printed() const {
  std::string out;
  for (const HostLogEntry &e : log)
    if (e.channel == HostChannel::Print) out += e.text;
  return out;
}

std::vector<std::string> HostCallResult::prints() const {
  std::vector<std::string> out;
  for (const HostLogEntry &e : log)
    if (e.channel == HostChannel::Print) out.push_back(e.text);
  return out;
}

std::vector<std::string> HostCallResult::errors() const {
  std::vector<std::string> out;
  for (const HostLogEntry &e : log)
    if (e.channel == HostChannel::Error) out.push_back(e.text);
  return out;
}

std::vector<std::string> HostCallResult::identifiers() const {
  std::vector<std::string> out;
  for (const HostLogEntry &e : log)
    if (e.channel == HostChannel::Error) out.push_back(e.identifier);
  return out;
}

// Both scopes are reclaimed before the state is replaced, because the maps hold raw pointers and
// overwriting them would free nothing. Array pointers kept by a test, call outputs included, are
// dead afterwards.
void FakeHost::reset() {
  State &s = st();
  if (s.call_depth != 0) ADD_FAILURE() << "FakeHost::reset() inside a call";
  s.call_depth = 0;
  reclaim(Scope::Call);
  reclaim(Scope::Test);
  s = State();
}

HostCallResult FakeHost::run_in_call(const std::function<void()> &body) {
  State &s = st();
  HostCallResult r;
  if (s.call_depth != 0) {
    ADD_FAILURE() << "a host call started inside another host call";
    return r;
  }
  size_t first = s.log.size();
  s.call_depth = 1;
  try {
    body();
  } catch (const MexUnwind &) {
    r.unwound = true;
  } catch (const HostQuit &) {
    r.unwound = true;
    r.quit = true;
  } catch (...) {
    s.call_depth = 0;
    reclaim(Scope::Call);
    ADD_FAILURE() << "an exception other than the host's own unwind left the call";
    r.log.assign(s.log.begin() + static_cast<long>(first), s.log.end());
    return r;
  }
  s.call_depth = 0;
  r.log.assign(s.log.begin() + static_cast<long>(first), s.log.end());
  return r;
}

HostCallResult FakeHost::call_entry(HostEntry entry, int nlhs, const std::vector<const mxArray *> &args) {
  State &s = st();
  // At least one output slot exists even for nlhs 0, since a MEX function may set plhs[0] then as
  // well.
  size_t slots = nlhs > 1 ? static_cast<size_t>(nlhs) : 1;
  // Exact-size arrays, so a sanitizer sees any slot past the end.
  std::unique_ptr<mxArray *[]> plhs(new mxArray *[slots]);
  for (size_t i = 0; i < slots; i++) plhs[i] = nullptr;
  size_t nargs = args.empty() ? 1 : args.size();
  std::unique_ptr<const mxArray *[]> prhs(new const mxArray *[nargs]);
  // The entry still receives nrhs as 0; the placeholder merely turns a read of prhs[0] into a
  // reported failure.
  if (args.empty()) prhs[0] = &g_no_argument;
  for (size_t i = 0; i < args.size(); i++) prhs[i] = args[i];

  HostCallResult r = run_in_call([&] { entry(nlhs, plhs.get(), static_cast<int>(args.size()), prhs.get()); });
  if (!r.unwound) {
    for (size_t i = 0; i < slots; i++) {
      mxArray *out = nullptr;
      if (plhs[i] != nullptr) {
        if (s.arrays.find(plhs[i]) == s.arrays.end())
          ADD_FAILURE() << "plhs[" << i << "] holds an array that is not live";
        else
          out = deep_copy(plhs[i]);
      }
      if (out != nullptr) s.arrays[out] = Scope::Test;
      r.outputs.push_back(out);
    }
  }
  reclaim(Scope::Call);
  return r;
}

bool FakeHost::in_call() { return st().call_depth > 0; }

HostCallResult FakeHost::unload() {
  State &s = st();
  void (*fn)(void) = s.exit_fn;
  // Forgotten before it runs, so a callback that registers again during its own run is kept for
  // the next unload.
  s.exit_fn = nullptr;
  HostCallResult r;
  if (fn == nullptr) return r;
  r = run_in_call([fn] { fn(); });
  reclaim(Scope::Call);
  return r;
}

bool FakeHost::has_exit_callback() { return st().exit_fn != nullptr; }
void (*FakeHost::exit_callback())(void) { return st().exit_fn; }
int FakeHost::atexit_calls() { return st().atexit_calls; }
void FakeHost::set_atexit_answer(int answer) { st().atexit_answer = answer; }

mxArray *FakeHost::char_array(const std::vector<size_t> &dims, const std::string &column_major) {
  // A size mismatch fails the test, but the array is still built with the bytes as given.
  if (element_count(dims) != column_major.size())
    ADD_FAILURE() << "char_array: " << column_major.size() << " bytes for " << element_count(dims) << " elements";
  mxArray *a = new mxArray_tag;
  a->cls = HostClass::Char;
  a->dims = dims;
  a->chars = column_major;
  return adopt(a);
}

mxArray *FakeHost::char_row(const std::string &bytes) { return char_array({1, bytes.size()}, bytes); }

mxArray *FakeHost::char_rows(const std::vector<std::string> &rows) {
  size_t m = rows.size();
  size_t n = m == 0 ? 0 : rows[0].size();
  std::string cm(m * n, '\0');
  for (size_t i = 0; i < m; i++) {
    if (rows[i].size() != n) ADD_FAILURE() << "char_rows: rows of unequal length";
    // Column-major: character j of row i goes to j * m + i. Rows "ab" and "cd" have m = 2, so 'b'
    // lands at index 2 and the bytes read "acbd". The first row sets the width; shorter rows leave
    // NULs and longer ones are cut.
    for (size_t j = 0; j < n && j < rows[i].size(); j++) cm[j * m + i] = rows[i][j];
  }
  return char_array({m, n}, cm);
}

mxArray *FakeHost::numeric(const std::vector<size_t> &dims, const std::vector<double> &values) {
  mxArray *a = new mxArray_tag;
  a->cls = HostClass::Double;
  a->dims = dims;
  a->nums = values;
  // Fits the values to the dimensions: {2, 2} with the single value 5 holds 5, 0, 0, 0, and
  // surplus values are dropped.
  a->nums.resize(element_count(dims), 0.0);
  return adopt(a);
}

mxArray *FakeHost::cell(const std::vector<size_t> &dims, const std::vector<const mxArray *> &elements) {
  mxArray *a = new mxArray_tag;
  a->cls = HostClass::Cell;
  a->dims = dims;
  a->elements.assign(element_count(dims), nullptr);
  // Elements are copied, so the caller's arrays keep their own lifetime. Missing elements stay
  // null and surplus ones are ignored.
  for (size_t i = 0; i < elements.size() && i < a->elements.size(); i++) a->elements[i] = deep_copy(elements[i]);
  return adopt(a);
}

mxArray *FakeHost::structure(const std::vector<size_t> &dims, const std::vector<std::string> &fields) {
  mxArray *a = new mxArray_tag;
  a->cls = HostClass::Struct;
  a->dims = dims;
  a->fields = fields;
  // One null slot for each field of each element; 2 elements with 3 fields make 6.
  a->field_values.assign(element_count(dims) * fields.size(), nullptr);
  return adopt(a);
}

HostClass FakeHost::class_of(const mxArray *a) {
  // The Double returned here is only a filler, as check_array has already failed the test.
  if (!check_array(a, "FakeHost::class_of")) return HostClass::Double;
  return a->cls;
}

std::vector<size_t> FakeHost::dims_of(const mxArray *a) {
  if (!check_array(a, "FakeHost::dims_of")) return {};
  return a->dims;
}

std::string FakeHost::bytes_of(const mxArray *a) {
  if (!check_array(a, "FakeHost::bytes_of")) return {};
  return a->chars;
}

bool FakeHost::is_live(const mxArray *a) { return st().arrays.count(a) != 0; }

const std::vector<HostLogEntry> &FakeHost::log() { return st().log; }
void FakeHost::clear_log() { st().log.clear(); }
// Covers everything logged since the last reset or clear_log, whereas HostCallResult::printed()
// covers a single call.
std::string FakeHost::printed() {
  std::string out;
  for (const HostLogEntry &e : st().log)
    if (e.channel == HostChannel::Print) out += e.text;
  return out;
}

void FakeHost::set_error_mode(HostErrorMode mode) { st().error_mode = mode; }
void FakeHost::set_truncation(HostTruncation mode) { st().truncation = mode; }
// Masked to one byte, so the stored value is what memset writes.
void FakeHost::set_malloc_fill(int byte) { st().malloc_fill = byte & 0xFF; }

// Setting a countdown replaces the one still running, and 0 disarms it.
void FakeHost::fail_malloc_at(int n) { st().malloc_countdown = n; }
void FakeHost::fail_all_mallocs(bool on) { st().malloc_all_fail = on; }
void FakeHost::fail_get_string_at(int n) { st().get_string_countdown = n; }
void FakeHost::fail_all_get_strings(bool on) { st().get_string_all_fail = on; }
void FakeHost::fail_create_string_at(int n) { st().create_string_countdown = n; }
void FakeHost::fail_all_create_strings(bool on) { st().create_string_all_fail = on; }

int FakeHost::malloc_calls() { return st().malloc_calls; }
size_t FakeHost::last_malloc_size() { return st().last_malloc_size; }
int FakeHost::free_calls() { return st().free_calls; }
int FakeHost::get_string_calls() { return st().get_string_calls; }
size_t FakeHost::last_get_string_size() { return st().last_get_string_size; }
int FakeHost::create_string_calls() { return st().create_string_calls; }
int FakeHost::duplicate_calls() { return st().duplicate_calls; }
size_t FakeHost::live_blocks() { return st().blocks.size(); }

void FakeHost::press_interrupt() {
  st().interrupts++;
  st().signals.push_back(HostSignal::Interrupt);
}
int FakeHost::interrupts() { return st().interrupts; }
int FakeHost::interrupt_clears() { return st().interrupt_clears; }
void FakeHost::advance_clock(long ms) { st().clock_ms += ms; }
long FakeHost::clock_ms() { return st().clock_ms; }
void FakeHost::raise_signal(HostSignal sig) {
  if (sig == HostSignal::Interrupt) {
    press_interrupt();
    return;
  }
  st().signals.push_back(sig);
}
int FakeHost::signals_pending() { return static_cast<int>(st().signals.size()); }
int FakeHost::signals_answered() { return st().signals_answered; }
bool FakeHost::has_quit() { return st().quit; }
void FakeHost::set_process_id(long pid) { st().process_id = pid; }
long FakeHost::process_id() { return st().process_id; }
