// qelm_mexhost.exe: a MEX host of our own for tests. It loads a .mexw32 with
// LoadLibrary and runs a script of MATLAB-like lines, one per line, from a
// file or from standard input:
//
//   r = NAME('2+2')          one output, one argument
//   [a, b] = NAME('x');      two outputs; a trailing ; shows no result
//   NAME(5)  NAME()  NAME('a', 'b')
//   disp('text')             prints text and a line feed
//   clear  clear NAME  clear all  clear mex  clear functions
//                            unloads the module, running its exit hook
//   exit  quit               unloads it and ends
//
// Each line is echoed after ">> ". What the module prints, each result and
// each error are shown as MATLAB 7 shows them. At the end of the input the
// module is unloaded as at MATLAB's exit. The exit status is 0, or 3 when
// libmx saw the module misuse memory or arrays.
#include <fcntl.h>
#include <io.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "hostctl.h"

namespace {

typedef void(__cdecl *MexFunction)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
typedef void (*ExitHook)(void);

struct Module {
  std::string path;
  std::string name;  // the file's base name: what a script calls
  HMODULE handle = nullptr;
  MexFunction entry = nullptr;
};

struct Arg {
  bool is_text = true;
  std::string text;
  double number = 0;
};

struct Call {
  std::vector<std::string> outputs;
  std::string function;
  std::vector<Arg> args;
  bool quiet = false;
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

// The frame that mexErrMsgTxt jumps back to. Nothing here has a destructor.
bool guarded_entry(MexFunction entry, int nlhs, mxArray **plhs, int nrhs, const mxArray **prhs) {
  jmp_buf frame;
  qelm_mex_enter(&frame);
  if (setjmp(frame) != 0) {
    qelm_mex_leave();
    return false;
  }
  entry(nlhs, plhs, nrhs, prhs);
  qelm_mex_leave();
  return true;
}

bool guarded_hook(ExitHook hook) {
  jmp_buf frame;
  qelm_mex_enter(&frame);
  if (setjmp(frame) != 0) {
    qelm_mex_leave();
    return false;
  }
  hook();
  qelm_mex_leave();
  return true;
}

// As MATLAB's clear: the exit hook runs, then the file is unloaded.
void unload(Module &m) {
  if (!m.handle) return;
  ExitHook hook = qelm_mex_take_exit_hook();
  if (hook) {
    qelm_mx_begin_call();
    bool ok = guarded_hook(hook);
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

void run_call(Module &m, const Call &call) {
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
  bool ok = guarded_entry(m.entry, nlhs, plhs.data(), int(args.size()), prhs.data());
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
}

// A tiny reader of the lines above. It answers false on anything else.
struct Reader {
  const std::string &s;
  size_t i = 0;

  void blanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  }
  bool eat(char c) {
    blanks();
    if (i < s.size() && s[i] == c) {
      i++;
      return true;
    }
    return false;
  }
  bool ident(std::string *name) {
    blanks();
    size_t start = i;
    while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) i++;
    *name = s.substr(start, i - start);
    return !name->empty() && !isdigit(static_cast<unsigned char>((*name)[0]));
  }
  // 'text' with '' for a quote, or a number.
  bool arg(Arg *a) {
    blanks();
    if (i < s.size() && s[i] == '\'') {
      a->is_text = true;
      a->text.clear();
      for (i++; i < s.size(); i++) {
        if (s[i] != '\'') {
          a->text += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '\'') {
          a->text += '\'';
          i++;
        } else {
          i++;
          return true;
        }
      }
      return false;
    }
    const char *start = s.c_str() + i;
    char *end = nullptr;
    a->is_text = false;
    a->number = strtod(start, &end);
    if (end == start) return false;
    i += size_t(end - start);
    return true;
  }
  bool done() {
    blanks();
    return i == s.size();
  }
};

bool parse_call(const std::string &line, Call *call) {
  Reader r{line};
  size_t save = 0;
  std::string name;
  if (r.eat('[')) {
    do {
      if (!r.ident(&name)) return false;
      call->outputs.push_back(name);
    } while (r.eat(','));
    if (!r.eat(']') || !r.eat('=')) return false;
  } else {
    save = r.i;
    if (r.ident(&name) && r.eat('=')) {
      call->outputs.push_back(name);
    } else {
      r.i = save;
    }
  }
  if (!r.ident(&call->function)) return false;
  if (r.eat('(') && !r.eat(')')) {
    do {
      Arg a;
      if (!r.arg(&a)) return false;
      call->args.push_back(a);
    } while (r.eat(','));
    if (!r.eat(')')) return false;
  }
  call->quiet = r.eat(';');
  return r.done();
}

// Answers false when the host is to end.
bool run_line(Module &m, const std::string &line) {
  std::vector<std::string> words;
  {
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ';')) i++;
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ';') i++;
      if (i > start) words.push_back(line.substr(start, i - start));
    }
  }
  if (words.empty() || words[0][0] == '%') return true;
  out(">> " + line + "\n");
  if (words[0] == "exit" || words[0] == "quit") return false;
  if (words[0] == "clear") {
    if (words.size() == 1 || words[1] == "all" || words[1] == "mex" || words[1] == "functions" ||
        words[1] == m.name) {
      unload(m);
    }
    return true;
  }
  if (line.compare(0, 5, "disp(") == 0) {
    Reader r{line};
    r.i = 5;
    Arg a;
    if (r.arg(&a) && a.is_text && r.eat(')')) {
      r.eat(';');
      if (r.done()) {
        out(a.text + "\n");
        return true;
      }
    }
  }
  Call call;
  if (!parse_call(line, &call)) {
    show_error("", "Parse error: " + line);
    return true;
  }
  run_call(m, call);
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
