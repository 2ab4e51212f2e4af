// qelm_mexhost.exe: a MEX host of our own for tests. It loads a .mexw32 with
// LoadLibrary and runs a script of MATLAB-like lines (script.h), one per
// line, from a file or from standard input. A clear unloads the module,
// running its exit hook; exit unloads it and ends.
//
// Each line is echoed after ">> ". What the module prints, each result and
// each error are shown as MATLAB 7 shows them. Ctrl-C, from the console or
// from the script's ctrlc, sets libut's pending interrupt while a call runs;
// one still pending when the call returns is reported and forgotten. At the
// end of the input the module is unloaded as at MATLAB's exit. The exit
// status is 0, or 3 when libmx saw the module misuse memory or arrays.
#include <fcntl.h>
#include <io.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostctl.h"
#include "script.h"

namespace {

using winhost::Arg;
using winhost::Call;
using winhost::Line;
using winhost::LineKind;

typedef void(__cdecl *MexFunction)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
typedef void (*ExitHook)(void);

struct Module {
  std::string path;
  std::string name;  // the file's base name: what a script calls
  HMODULE handle = nullptr;
  MexFunction entry = nullptr;
};

void out(const std::string &text) {
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

// The message on its own lines, with one line feed of its own at most.
void show_error(const std::string &function, const std::string &text) {
  std::string body = text;
  if (body.empty() || body.back() != '\n') body += '\n';
  out((function.empty() ? "??? " : "??? Error using ==> " + function + "\n") + body + "\n");
}

std::string base_name(const std::string &path) {
  size_t slash = path.find_last_of("\\/");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string system_message(DWORD code) {
  char *text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
  std::string msg = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ')) msg.pop_back();
  return msg;
}

bool load(Module &m) {
  if (m.handle) return true;
  m.handle = LoadLibraryA(m.path.c_str());
  if (!m.handle) {
    show_error("", "Invalid MEX-file '" + m.path + "': " + system_message(GetLastError()));
    return false;
  }
  m.entry = reinterpret_cast<MexFunction>(reinterpret_cast<void *>(GetProcAddress(m.handle, "mexFunction")));
  if (!m.entry) {
    show_error("", "Invalid MEX-file '" + m.path + "': it exports no mexFunction");
    FreeLibrary(m.handle);
    m.handle = nullptr;
    return false;
  }
  return true;
}

// Runs body(context) in the frame that mexErrMsgTxt jumps back to; false
// when it did. Nothing with a destructor may live in the frames it jumps over.
bool guarded(void (*body)(void *), void *context) {
  jmp_buf frame;
  qelm_mex_enter(&frame);
  if (setjmp(frame) != 0) {
    qelm_mex_leave();
    return false;
  }
  body(context);
  qelm_mex_leave();
  return true;
}

struct EntryCall {
  MexFunction entry;
  int nlhs;
  mxArray **plhs;
  int nrhs;
  const mxArray **prhs;
};

void run_entry(void *context) {
  EntryCall *c = static_cast<EntryCall *>(context);
  c->entry(c->nlhs, c->plhs, c->nrhs, c->prhs);
}

void run_hook(void *context) { (*static_cast<ExitHook *>(context))(); }

// A call into the module is running: only then does Ctrl-C reach it.
std::atomic<bool> g_in_call{false};

// As MATLAB's console does: Ctrl-C during a call sets the pending interrupt
// and leaves the call to notice it; at the prompt it does nothing.
BOOL WINAPI console_ctrl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_in_call.load()) utSetInterruptPending(true);
  return TRUE;
}

// The script's ctrlc: presses Ctrl-C delay_ms into the call, unless the call
// has ended by then.
class DelayedCtrlC {
 public:
  explicit DelayedCtrlC(long delay_ms)
      : thread_([this, delay_ms] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_cv_.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return ended_; }))
            utSetInterruptPending(true);
        }) {}
  ~DelayedCtrlC() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    ended_cv_.notify_all();
    thread_.join();
  }
  DelayedCtrlC(const DelayedCtrlC &) = delete;
  DelayedCtrlC &operator=(const DelayedCtrlC &) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// As MATLAB's clear: the exit hook runs, then the file is unloaded.
void unload(Module &m) {
  if (!m.handle) return;
  ExitHook hook = qelm_mex_take_exit_hook();
  if (hook) {
    qelm_mx_begin_call();
    bool ok = guarded(run_hook, &hook);
    qelm_mx_end_call(nullptr, 0);
    if (!ok) show_error(m.name, qelm_mex_error_text());
  }
  FreeLibrary(m.handle);
  m.handle = nullptr;
  m.entry = nullptr;
}

std::string display(const std::string &name, const mxArray *value) {
  std::string shown = name + " =\n\n";
  double number;
  if (mxIsChar(value)) {
    size_t m = mxGetM(value), n = mxGetN(value);
    if (m * n == 0) {
      shown += m == 0 && n == 0 ? "     ''\n" : "   Empty string: " + std::to_string(m) + "-by-" + std::to_string(n) + "\n";
    } else {
      std::vector<char> text(m * n + 1);
      mxGetString_730(value, text.data(), text.size());
      // Column-major: row r holds elements r, r + m, r + 2m, ...
      for (size_t r = 0; r < m; r++) {
        for (size_t c = 0; c < n; c++) shown += text[c * m + r];
        shown += "\n";
      }
    }
  } else if (qelm_mx_is_double(value, &number)) {
    char buf[64];
    if (number == static_cast<double>(static_cast<long long>(number)) && number < 1e9 && number > -1e9) {
      snprintf(buf, sizeof buf, "%6lld\n", static_cast<long long>(number));
    } else {
      snprintf(buf, sizeof buf, "%10.4f\n", number);
    }
    shown += buf;
  } else {
    shown += "     [" + std::to_string(mxGetM(value)) + "x" + std::to_string(mxGetN(value)) + " array]\n";
  }
  return shown + "\n";
}

void run_call(Module &m, const Call &call, long ctrlc_ms) {
  if (call.function != m.name) {
    show_error("", "Undefined function or variable '" + call.function + "'.");
    return;
  }
  if (!load(m)) return;
  int nlhs = int(call.outputs.size());
  std::vector<mxArray *> plhs(call.outputs.empty() ? 1 : call.outputs.size(), nullptr);
  std::vector<mxArray *> args;
  for (const Arg &a : call.args) {
    args.push_back(a.is_text ? qelm_mx_char_row(a.text.data(), a.text.size()) : qelm_mx_double(a.number));
  }
  std::vector<const mxArray *> prhs(args.begin(), args.end());
  prhs.push_back(nullptr);

  qelm_mx_begin_call();
  EntryCall entry = {m.entry, nlhs, plhs.data(), int(args.size()), prhs.data()};
  bool ok;
  {
    std::unique_ptr<DelayedCtrlC> ctrlc(ctrlc_ms >= 0 ? new DelayedCtrlC(ctrlc_ms) : nullptr);
    g_in_call.store(true);
    ok = guarded(run_entry, &entry);
    g_in_call.store(false);
  }
  if (!ok) {
    qelm_mx_end_call(nullptr, 0);
    show_error(m.name, qelm_mex_error_text());
  } else {
    std::vector<mxArray *> made;
    for (mxArray *a : plhs)
      if (a) made.push_back(a);
    qelm_mx_end_call(made.data(), int(made.size()));
    bool assigned = true;
    for (int i = 0; i < nlhs; i++) assigned = assigned && plhs[i] != nullptr;
    if (!assigned) {
      show_error("", "One or more output arguments not assigned during call to \"" + m.name + "\".");
    } else if (!call.quiet && plhs[0]) {
      std::string shown;
      for (size_t i = 0; i < plhs.size(); i++) shown += display(nlhs ? call.outputs[i] : "ans", plhs[i]);
      out(shown);
    }
    for (mxArray *a : made) qelm_mx_destroy(a);
  }
  for (mxArray *a : args) qelm_mx_destroy(a);
  if (utSetInterruptPending(false)) show_error("", "Operation terminated by user during ==> " + m.name);
}

// The ctrlc of the script, for the next call; -1 when none is armed.
long g_ctrlc_ms = -1;

// Answers false when the host is to end.
bool run_line(Module &m, const std::string &text) {
  Line line = winhost::parse_line(text);
  if (line.kind == LineKind::kNothing) return true;
  out(">> " + text + "\n");
  switch (line.kind) {
    case LineKind::kExit:
      return false;
    case LineKind::kClear:
      if (line.what.empty() || line.what == "all" || line.what == "mex" || line.what == "functions" ||
          line.what == m.name)
        unload(m);
      break;
    case LineKind::kDisp:
      out(line.what + "\n");
      break;
    case LineKind::kCtrlC:
      g_ctrlc_ms = line.delay_ms;
      break;
    case LineKind::kCall: {
      long ctrlc_ms = g_ctrlc_ms;
      g_ctrlc_ms = -1;
      run_call(m, line.call, ctrlc_ms);
      break;
    }
    default:
      show_error("", "Parse error: " + text);
      break;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: qelm_mexhost MODULE.mexw32 [SCRIPT]\n");
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  SetConsoleCtrlHandler(console_ctrl, TRUE);
  FILE *in = stdin;
  if (argc == 3) {
    in = fopen(argv[2], "rb");
    if (!in) {
      fprintf(stderr, "qelm_mexhost: cannot open %s\n", argv[2]);
      return 2;
    }
  }
  Module m;
  m.path = argv[1];
  m.name = base_name(m.path);
  std::string line;
  char buf[4096];
  bool go_on = true;
  while (go_on && fgets(buf, sizeof buf, in)) {
    line += buf;
    if (line.empty() || line.back() != '\n') {
      if (!feof(in)) continue;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    go_on = run_line(m, line);
    line.clear();
  }
  if (go_on && !line.empty()) run_line(m, line);
  unload(m);
  if (in != stdin) fclose(in);
  if (qelm_mx_faults()) {
    fprintf(stderr, "qelm_mexhost: %d fault(s) of the module; the last: %s\n", qelm_mx_faults(),
            qelm_mx_last_fault());
    return 3;
  }
  return 0;
}
