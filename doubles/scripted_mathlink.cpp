#include "doubles/scripted_mathlink.h"

#include "doubles/faults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

struct ml_environment {
  int id = 0;
  bool alive = true;
};

struct MLYieldFunction {
  MLYieldFunctionType fn = nullptr;
  bool destroyed = false;
};

struct MLink {
  int id = 0;
  MLENV env = nullptr;
  bool closed = false;
  MLLinkScript script;
  size_t next = 0;     // index of the next packet to read
  long current = -1;   // packet whose head was read last; -1 for none
  size_t token = 0;    // next token of the current packet
  int error = MLEOK;
  int sends = 0;       // packets the module has ended on this link
  MLYieldFunctionObject yield = nullptr;
  bool yield_set_at_close = false;
  std::vector<int> messages;  // sent by the module, in order

  struct Frame {
    std::string head;
    int remaining;
    std::vector<std::string> parts;
  };
  std::vector<Frame> frames;
  std::vector<std::string> loose;  // leaves written outside any head
};

namespace {

struct Handed {
  MLINK link;
  char *buffer;
  bool released;
  bool dropped;  // its link was closed first
};

struct State {
  std::vector<std::unique_ptr<MLink>> links;
  std::vector<std::unique_ptr<ml_environment>> envs;
  std::map<const char *, Handed> strings;
  MLLinkScript next_script;
  MLINK last = nullptr;
  std::vector<MLCall> calls;
  std::vector<std::string> sent;

  bool fail_initialize = false;
  bool fail_activate = false;
  bool fail_clear_error = false;
  bool fail_new_packet = false;
  bool fail_put_string = false;
  bool fail_end_packet = false;
  int read_countdown = 0;

  int handed_out = 0;
  int blocked = 0;

  std::vector<std::unique_ptr<MLYieldFunction>> yields;
  std::function<void(MLINK)> on_wait;
};

State &st() {
  static State s;
  return s;
}

MLink *find_link(MLINK link) {
  for (auto &l : st().links)
    if (l.get() == link) return l.get();
  return nullptr;
}

ml_environment *find_env(MLENV env) {
  for (auto &e : st().envs)
    if (e.get() == env) return e.get();
  return nullptr;
}

MLink *check_link(MLINK link, const char *fn) {
  if (link == nullptr) {
    ADD_FAILURE() << fn << " on a null link";
    return nullptr;
  }
  MLink *l = find_link(link);
  if (l == nullptr) {
    ADD_FAILURE() << fn << " on a handle no open ever gave out";
    return nullptr;
  }
  if (l->closed) {
    ADD_FAILURE() << fn << " on link " << l->id << " after it was closed";
    return nullptr;
  }
  return l;
}

void log_call(const char *fn, const void *handle, std::vector<std::string> args = {}, int count = 0) {
  st().calls.push_back(MLCall{fn, handle, std::move(args), count});
}

// A call that broke the link: as in a real library, the link is dead from
// here on and cannot be cleared.
int break_link(MLink *l) {
  l->error = MLEDEAD;
  return 0;
}

bool dead(const MLink *l) { return l->error == MLEDEAD; }

bool readable(const MLink *l) {
  if (l->next >= l->script.packets.size()) return false;
  const MLScriptPacket &p = l->script.packets[l->next];
  return p.gate <= l->sends && (!p.after_abort || !l->messages.empty());
}

// A wait for the kernel, as a real library waits: the link's yield function
// is asked each round, and the test's wait hook may let time pass or send
// more. Gives true when a packet can be read, false when the yield function
// ended the wait (the link then holds MLEABORT).
bool wait_for_packet(MLink *l) {
  State &s = st();
  for (int round = 0; round < 100000; round++) {
    if (readable(l)) return true;
    if (l->yield == nullptr) break;
    if (s.on_wait) s.on_wait(l);
    if (readable(l)) return true;
    if (l->yield->fn(l, nullptr) != 0) {
      l->error = MLEABORT;
      return false;
    }
  }
  return readable(l);
}

// Takes the next token of the current packet, if it is of the wanted kind.
const MLToken *take(MLink *l, MLToken::Kind kind) {
  State &s = st();
  bool fault = s.read_countdown > 0 && --s.read_countdown == 0;
  if (l->current < 0) return nullptr;
  const MLScriptPacket &p = l->script.packets[static_cast<size_t>(l->current)];
  if (l->token >= p.tokens.size()) return nullptr;
  const MLToken &t = p.tokens[l->token];
  if (fault || t.kind == MLToken::Bad || t.kind != kind) {
    // A failed get still moves past a token that could never be read.
    if (t.kind == MLToken::Bad || fault) l->token++;
    return nullptr;
  }
  l->token++;
  return &t;
}

const char *hand_out(MLink *l, const std::string &text) {
  State &s = st();
  char *buf = new char[text.size() + 1];
  std::memcpy(buf, text.c_str(), text.size() + 1);
  s.strings[buf] = Handed{l, buf, false, false};
  s.handed_out++;
  return buf;
}

void add_leaf(MLink *l, std::string leaf) {
  while (true) {
    if (l->frames.empty()) {
      l->loose.push_back(std::move(leaf));
      return;
    }
    MLink::Frame &f = l->frames.back();
    f.parts.push_back(std::move(leaf));
    if (--f.remaining > 0) return;
    std::string done = f.head + "[";
    for (size_t i = 0; i < f.parts.size(); i++) done += (i ? "," : "") + f.parts[i];
    done += "]";
    l->frames.pop_back();
    leaf = std::move(done);
  }
}

void open_head(MLink *l, const std::string &head, int count) {
  if (count <= 0) {
    add_leaf(l, head + "[]");
    return;
  }
  l->frames.push_back(MLink::Frame{head, count, {}});
}

}  // namespace

// ---- scripting ---------------------------------------------------------

MLLinkScript &MLLinkScript::packet(int number) {
  MLScriptPacket p;
  p.number = number;
  p.gate = gate;
  p.after_abort = after_abort_gate;
  if (number == ILLEGALPKT) p.error = MLEGSEQ;
  packets.push_back(p);
  return *this;
}

static MLScriptPacket &last_packet(MLLinkScript &s) {
  if (s.packets.empty()) {
    ADD_FAILURE() << "a token scripted before any packet";
    s.packet(ILLEGALPKT);
  }
  return s.packets.back();
}

MLLinkScript &MLLinkScript::str(const std::string &text) {
  last_packet(*this).tokens.push_back(MLToken{MLToken::String, text, 0});
  return *this;
}
MLLinkScript &MLLinkScript::sym(const std::string &text) {
  last_packet(*this).tokens.push_back(MLToken{MLToken::Symbol, text, 0});
  return *this;
}
MLLinkScript &MLLinkScript::integer(int value) {
  last_packet(*this).tokens.push_back(MLToken{MLToken::Integer, "", value});
  return *this;
}
MLLinkScript &MLLinkScript::bad() {
  last_packet(*this).tokens.push_back(MLToken{MLToken::Bad, "", 0});
  return *this;
}
MLLinkScript &MLLinkScript::with_error(int code) {
  last_packet(*this).error = code;
  return *this;
}
MLLinkScript &MLLinkScript::reply() {
  gate++;
  after_abort_gate = false;
  return *this;
}
MLLinkScript &MLLinkScript::after_abort() {
  after_abort_gate = true;
  return *this;
}
MLLinkScript &MLLinkScript::open_gives_null(int error_code) {
  open_null = true;
  open_error_code = error_code;
  return *this;
}
MLLinkScript &MLLinkScript::open_gives_error(int error_code) {
  open_error = true;
  open_error_code = error_code;
  return *this;
}

// ---- MathLink calls ----------------------------------------------------

extern "C" {

MLENV MLAPI MLInitialize(char *) {
  State &s = st();
  if (s.fail_initialize || Faults::hit("MLInitialize")) {
    log_call("MLInitialize", nullptr);
    return nullptr;
  }
  s.envs.push_back(std::make_unique<ml_environment>());
  s.envs.back()->id = static_cast<int>(s.envs.size());
  MLENV env = s.envs.back().get();
  log_call("MLInitialize", env);
  return env;
}

void MLAPI MLDeinitialize(MLENV env) {
  log_call("MLDeinitialize", env);
  if (env == nullptr) {
    ADD_FAILURE() << "MLDeinitialize of a null environment";
    return;
  }
  ml_environment *e = find_env(env);
  if (e == nullptr) {
    ADD_FAILURE() << "MLDeinitialize of an environment MLInitialize never gave out";
    return;
  }
  if (!e->alive) {
    ADD_FAILURE() << "environment " << e->id << " deinitialized twice";
    return;
  }
  for (auto &l : st().links)
    if (l->env == env && !l->closed) ADD_FAILURE() << "environment " << e->id << " deinitialized while link " << l->id << " is open in it";
  e->alive = false;
}

MLINK MLAPI MLOpenArgcArgv(MLENV env, int argc, char **argv, int *errp) {
  State &s = st();
  std::vector<std::string> args;
  // Seven entries whatever the count: the vector is expected to carry one
  // more than it counts.
  for (int i = 0; i < 7; i++) args.push_back(argv == nullptr ? "(no vector)" : argv[i] == nullptr ? "(null)" : argv[i]);
  log_call("MLOpenArgcArgv", env, args, argc);
  ml_environment *e = env == nullptr ? nullptr : find_env(env);
  if (e == nullptr || !e->alive) {
    ADD_FAILURE() << "MLOpenArgcArgv on " << (env == nullptr ? "a null" : e == nullptr ? "an unknown" : "a deinitialized")
                  << " environment";
    if (errp != nullptr) *errp = MLEINIT;
    return nullptr;
  }
  MLLinkScript &script = s.next_script;
  if (Faults::hit("MLOpenArgcArgv")) {
    if (errp != nullptr) *errp = MLECONNECT;
    return nullptr;
  }
  if (script.open_null) {
    // The script waits for the next open, which then succeeds.
    script.open_null = false;
    if (errp != nullptr) *errp = script.open_error_code;
    return nullptr;
  }
  s.links.push_back(std::make_unique<MLink>());
  MLink *l = s.links.back().get();
  l->id = static_cast<int>(s.links.size());
  l->env = env;
  l->script = script;
  s.next_script = MLLinkScript();
  if (errp != nullptr) *errp = l->script.open_error ? l->script.open_error_code : MLEOK;
  if (l->script.open_error) l->error = l->script.open_error_code;
  s.last = l;
  s.calls.back().handle = l;
  return l;
}

void MLAPI MLClose(MLINK link) {
  log_call("MLClose", link);
  MLink *l = check_link(link, "MLClose");
  if (l == nullptr) return;
  l->closed = true;
  l->yield_set_at_close = l->yield != nullptr;
  l->yield = nullptr;
  // Closing a link frees what it handed out and the module kept.
  for (auto &kv : st().strings) {
    Handed &h = kv.second;
    if (h.link == link && !h.released && !h.dropped) {
      delete[] h.buffer;
      h.dropped = true;
    }
  }
}

int MLAPI MLActivate(MLINK link) {
  log_call("MLActivate", link);
  MLink *l = check_link(link, "MLActivate");
  if (l == nullptr || dead(l)) return 0;
  return st().fail_activate || Faults::hit("MLActivate") ? 0 : 1;
}

int MLAPI MLConnect(MLINK link) {
  log_call("MLConnect", link);
  if (check_link(link, "MLConnect") == nullptr) return 0;
  return st().fail_activate ? 0 : 1;
}

int MLAPI MLError(MLINK link) {
  log_call("MLError", link);
  MLink *l = check_link(link, "MLError");
  return l == nullptr ? MLEDEAD : l->error;
}

int MLAPI MLClearError(MLINK link) {
  log_call("MLClearError", link);
  MLink *l = check_link(link, "MLClearError");
  if (l == nullptr || st().fail_clear_error || l->error == MLEDEAD) return 0;
  if (Faults::hit("MLClearError")) return 0;
  l->error = MLEOK;
  return 1;
}

const char *MLAPI MLErrorMessage(MLINK link) {
  log_call("MLErrorMessage", link);
  return "scripted link error";
}

int MLAPI MLNewPacket(MLINK link) {
  log_call("MLNewPacket", link);
  MLink *l = check_link(link, "MLNewPacket");
  if (l == nullptr || st().fail_new_packet || dead(l)) return 0;
  if (Faults::hit("MLNewPacket")) return break_link(l);
  l->current = -1;
  l->token = 0;
  return 1;
}

int MLAPI MLNextPacket(MLINK link) {
  log_call("MLNextPacket", link);
  MLink *l = check_link(link, "MLNextPacket");
  if (l == nullptr || dead(l)) return ILLEGALPKT;
  if (l->error == MLEABORT) return ILLEGALPKT;
  if (Faults::hit("MLNextPacket")) return break_link(l);
  if (!wait_for_packet(l) && l->error == MLEABORT) return ILLEGALPKT;
  if (!readable(l)) {
    ADD_FAILURE() << "MLNextPacket on link " << l->id
                  << " would block: the kernel has sent nothing more (a real link would wait for ever)";
    l->error = MLEDEAD;
    if (++st().blocked > 1000) {
      std::fprintf(stderr, "scripted MathLink: the module keeps reading a link that would block; giving up\n");
      std::abort();
    }
    return ILLEGALPKT;
  }
  l->current = static_cast<long>(l->next++);
  l->token = 0;
  const MLScriptPacket &p = l->script.packets[static_cast<size_t>(l->current)];
  if (p.error != MLEOK) l->error = p.error;
  st().calls.back().count = p.number;
  return p.number;
}

int MLAPI MLEndPacket(MLINK link) {
  log_call("MLEndPacket", link);
  MLink *l = check_link(link, "MLEndPacket");
  if (l == nullptr || dead(l)) return 0;
  // A packet that fails to go out never reaches the kernel.
  if (Faults::hit("MLEndPacket")) return break_link(l);
  std::string rendered;
  for (const std::string &leaf : l->loose) rendered += leaf;
  for (const MLink::Frame &f : l->frames) {
    rendered += f.head + "[";
    for (size_t i = 0; i < f.parts.size(); i++) rendered += (i ? "," : "") + f.parts[i];
  }
  if (!l->frames.empty()) rendered += "<incomplete>";
  st().sent.push_back(rendered);
  l->frames.clear();
  l->loose.clear();
  l->sends++;
  return st().fail_end_packet ? 0 : 1;
}

int MLAPI MLFlush(MLINK link) {
  log_call("MLFlush", link);
  return check_link(link, "MLFlush") == nullptr ? 0 : 1;
}

int MLAPI MLReady(MLINK link) {
  log_call("MLReady", link);
  MLink *l = check_link(link, "MLReady");
  return l != nullptr && readable(l) ? 1 : 0;
}

static int next_token_kind(MLink *l) {
  if (l->current < 0) return MLTKERROR;
  const MLScriptPacket &p = l->script.packets[static_cast<size_t>(l->current)];
  if (l->token >= p.tokens.size()) return MLTKERROR;
  switch (p.tokens[l->token].kind) {
    case MLToken::String: return MLTKSTR;
    case MLToken::Symbol: return MLTKSYM;
    case MLToken::Integer: return MLTKINT;
    default: return MLTKERROR;
  }
}

int MLAPI MLGetNext(MLINK link) {
  log_call("MLGetNext", link);
  MLink *l = check_link(link, "MLGetNext");
  return l == nullptr ? MLTKERROR : next_token_kind(l);
}

int MLAPI MLGetType(MLINK link) {
  log_call("MLGetType", link);
  MLink *l = check_link(link, "MLGetType");
  return l == nullptr ? MLTKERROR : next_token_kind(l);
}

int MLAPI MLPutFunction(MLINK link, const char *head, int argc) {
  log_call("MLPutFunction", link, {head == nullptr ? "(null)" : head}, argc);
  MLink *l = check_link(link, "MLPutFunction");
  if (l == nullptr || head == nullptr || dead(l)) return 0;
  if (Faults::hit("MLPutFunction")) return break_link(l);
  open_head(l, head, argc);
  return 1;
}

int MLAPI MLPutString(MLINK link, const char *text) {
  log_call("MLPutString", link, {text == nullptr ? "(null)" : text});
  MLink *l = check_link(link, "MLPutString");
  if (l == nullptr) return 0;
  if (text == nullptr) {
    ADD_FAILURE() << "MLPutString with a null text";
    return 0;
  }
  if (st().fail_put_string || dead(l)) return 0;
  if (Faults::hit("MLPutString")) return break_link(l);
  add_leaf(l, std::string("\"") + text + "\"");
  return 1;
}

int MLAPI MLPutSymbol(MLINK link, const char *name) {
  log_call("MLPutSymbol", link, {name == nullptr ? "(null)" : name});
  MLink *l = check_link(link, "MLPutSymbol");
  if (l == nullptr || name == nullptr) return 0;
  add_leaf(l, name);
  return 1;
}

int MLAPI MLPutInteger(MLINK link, int value) {
  log_call("MLPutInteger", link, {}, value);
  MLink *l = check_link(link, "MLPutInteger");
  if (l == nullptr) return 0;
  add_leaf(l, std::to_string(value));
  return 1;
}

int MLAPI MLPutReal(MLINK link, double value) {
  log_call("MLPutReal", link, {std::to_string(value)});
  MLink *l = check_link(link, "MLPutReal");
  if (l == nullptr) return 0;
  add_leaf(l, std::to_string(value));
  return 1;
}

static int get_text(MLINK link, const char **text, MLToken::Kind kind, const char *fn) {
  MLink *l = check_link(link, fn);
  if (l == nullptr) {
    log_call(fn, link);
    return 0;
  }
  if (text == nullptr) {
    ADD_FAILURE() << fn << " with no place for the text";
    log_call(fn, link);
    return 0;
  }
  if (dead(l) || Faults::hit(fn)) {
    log_call(fn, link, {}, 0);
    return break_link(l);
  }
  const MLToken *t = take(l, kind);
  if (t == nullptr) {
    log_call(fn, link, {}, 0);
    return 0;
  }
  *text = hand_out(l, t->text);
  log_call(fn, link, {t->text}, 1);
  return 1;
}

int MLAPI MLGetString(MLINK link, const char **text) { return get_text(link, text, MLToken::String, "MLGetString"); }

int MLAPI MLGetSymbol(MLINK link, const char **name) { return get_text(link, name, MLToken::Symbol, "MLGetSymbol"); }

int MLAPI MLGetInteger(MLINK link, int *value) {
  MLink *l = check_link(link, "MLGetInteger");
  if (l == nullptr || value == nullptr) {
    log_call("MLGetInteger", link);
    return 0;
  }
  if (dead(l) || Faults::hit("MLGetInteger")) {
    log_call("MLGetInteger", link, {}, 0);
    return break_link(l);
  }
  const MLToken *t = take(l, MLToken::Integer);
  if (t == nullptr) {
    log_call("MLGetInteger", link, {}, 0);
    return 0;
  }
  *value = t->value;
  log_call("MLGetInteger", link, {std::to_string(t->value)}, 1);
  return 1;
}

int MLAPI MLGetReal(MLINK link, double *) {
  log_call("MLGetReal", link);
  check_link(link, "MLGetReal");
  return 0;
}

int MLAPI MLGetFunction(MLINK link, const char **, int *) {
  log_call("MLGetFunction", link);
  check_link(link, "MLGetFunction");
  return 0;
}

void MLAPI MLReleaseString(MLINK link, const char *text) {
  State &s = st();
  auto it = s.strings.find(text);
  log_call("MLReleaseString", link, {it != s.strings.end() && !it->second.released && !it->second.dropped ? text : "(gone)"});
  if (text == nullptr) {
    ADD_FAILURE() << "MLReleaseString of a null text";
    return;
  }
  if (it == s.strings.end()) {
    ADD_FAILURE() << "MLReleaseString of a text the link never handed out";
    return;
  }
  Handed &h = it->second;
  if (h.released) {
    ADD_FAILURE() << "MLReleaseString of a text released twice";
    return;
  }
  if (h.dropped) {
    ADD_FAILURE() << "MLReleaseString of a text after its link was closed";
    return;
  }
  if (h.link != link) {
    ADD_FAILURE() << "MLReleaseString of a text through another link than the one that handed it out";
    // Given back all the same, so the fault is reported once.
  } else if (check_link(link, "MLReleaseString") == nullptr) {
    return;
  }
  delete[] h.buffer;
  h.released = true;
}

int MLAPI MLPutMessage(MLINK link, int msg) {
  log_call("MLPutMessage", link, {}, msg);
  MLink *l = check_link(link, "MLPutMessage");
  if (l == nullptr || dead(l)) return 0;
  if (Faults::hit("MLPutMessage")) return break_link(l);
  l->messages.push_back(msg);
  return 1;
}

// The scripted kernel sends no messages.
int MLAPI MLMessageReady(MLINK link) {
  log_call("MLMessageReady", link);
  (void)check_link(link, "MLMessageReady");
  return 0;
}

int MLAPI MLGetMessage(MLINK link, int *, int *) {
  log_call("MLGetMessage", link);
  (void)check_link(link, "MLGetMessage");
  return 0;
}

MLYieldFunctionObject MLAPI MLCreateYieldFunction(MLENV env, MLYieldFunctionType fn, void *) {
  State &s = st();
  log_call("MLCreateYieldFunction", env);
  ml_environment *e = find_env(env);
  if (e == nullptr || !e->alive) {
    ADD_FAILURE() << "MLCreateYieldFunction in " << (e == nullptr ? "an unknown" : "a deinitialized") << " environment";
    return nullptr;
  }
  if (fn == nullptr) {
    ADD_FAILURE() << "MLCreateYieldFunction without a function";
    return nullptr;
  }
  if (Faults::hit("MLCreateYieldFunction")) return nullptr;
  s.yields.push_back(std::make_unique<MLYieldFunction>());
  s.yields.back()->fn = fn;
  return s.yields.back().get();
}

int MLAPI MLSetYieldFunction(MLINK link, MLYieldFunctionObject yf) {
  log_call("MLSetYieldFunction", link, {yf == nullptr ? "(none)" : "(function)"});
  MLink *l = check_link(link, "MLSetYieldFunction");
  if (l == nullptr) return 0;
  if (yf != nullptr && yf->destroyed) {
    ADD_FAILURE() << "MLSetYieldFunction with a destroyed yield function";
    return 0;
  }
  if (yf != nullptr && Faults::hit("MLSetYieldFunction")) return 0;
  l->yield = yf;
  return 1;
}

void MLAPI MLDestroyYieldFunction(MLYieldFunctionObject yf) {
  log_call("MLDestroyYieldFunction", yf);
  if (yf == nullptr) {
    ADD_FAILURE() << "MLDestroyYieldFunction of nothing";
    return;
  }
  if (yf->destroyed) {
    ADD_FAILURE() << "a yield function destroyed twice";
    return;
  }
  for (auto &l : st().links)
    if (!l->closed && l->yield == yf) ADD_FAILURE() << "a yield function destroyed while link " << l->id << " uses it";
  yf->destroyed = true;
}

}  // extern "C"

// ---- test-facing side --------------------------------------------------

void ScriptedMathLink::reset() {
  State &s = st();
  for (auto &kv : s.strings)
    if (!kv.second.released && !kv.second.dropped) delete[] kv.second.buffer;
  s = State();
}

void ScriptedMathLink::verify_strings() {
  for (auto &kv : st().strings) {
    const Handed &h = kv.second;
    if (!h.released && !h.dropped) {
      MLink *l = find_link(h.link);
      ADD_FAILURE() << "a text handed out by link " << (l ? l->id : 0) << " (\"" << h.buffer
                    << "\") was never given back";
    }
  }
}

void ScriptedMathLink::verify_environments() {
  for (auto &e : st().envs) {
    if (!e->alive) continue;
    bool used = false;
    for (auto &l : st().links)
      if (l->env == e.get() && !l->closed) used = true;
    if (!used) ADD_FAILURE() << "environment " << e->id << " was never deinitialized and no open link needs it";
  }
}

void ScriptedMathLink::verify_yield_functions() {
  for (auto &y : st().yields)
    if (!y->destroyed) ADD_FAILURE() << "a yield function was never destroyed";
}

void ScriptedMathLink::verify() {
  verify_strings();
  verify_environments();
  verify_yield_functions();
}

void ScriptedMathLink::on_wait(std::function<void(MLINK)> hook) { st().on_wait = std::move(hook); }

std::vector<int> ScriptedMathLink::messages_sent(MLINK link) {
  MLink *l = find_link(link);
  return l == nullptr ? std::vector<int>{} : l->messages;
}

bool ScriptedMathLink::has_yield_function(MLINK link) {
  MLink *l = find_link(link);
  return l != nullptr && l->yield != nullptr;
}

bool ScriptedMathLink::yield_function_set_at_close(MLINK link) {
  MLink *l = find_link(link);
  return l != nullptr && l->yield_set_at_close;
}

int ScriptedMathLink::live_yield_functions() {
  int n = 0;
  for (auto &y : st().yields) n += y->destroyed ? 0 : 1;
  return n;
}

MLLinkScript &ScriptedMathLink::next_link() { return st().next_script; }
MLINK ScriptedMathLink::last_link() { return st().last; }

MLLinkScript *ScriptedMathLink::script_of(MLINK link) {
  MLink *l = find_link(link);
  return l == nullptr ? nullptr : &l->script;
}

size_t ScriptedMathLink::pending(MLINK link) {
  MLink *l = find_link(link);
  return l == nullptr ? 0 : l->script.packets.size() - l->next;
}

bool ScriptedMathLink::is_open(MLINK link) {
  MLink *l = find_link(link);
  return l != nullptr && !l->closed;
}

int ScriptedMathLink::current_packet(MLINK link) {
  MLink *l = find_link(link);
  if (l == nullptr || l->current < 0) return -1;
  return l->script.packets[static_cast<size_t>(l->current)].number;
}

int ScriptedMathLink::opened_links() { return static_cast<int>(st().links.size()); }

int ScriptedMathLink::open_links() {
  int n = 0;
  for (auto &l : st().links) n += l->closed ? 0 : 1;
  return n;
}

void ScriptedMathLink::fail_initialize(bool on) { st().fail_initialize = on; }
void ScriptedMathLink::fail_activate(bool on) { st().fail_activate = on; }
void ScriptedMathLink::fail_clear_error(bool on) { st().fail_clear_error = on; }
void ScriptedMathLink::fail_new_packet(bool on) { st().fail_new_packet = on; }
void ScriptedMathLink::fail_put_string(bool on) { st().fail_put_string = on; }
void ScriptedMathLink::fail_end_packet(bool on) { st().fail_end_packet = on; }
void ScriptedMathLink::fail_read_at(int n) { st().read_countdown = n; }

void ScriptedMathLink::set_error(MLINK link, int code) {
  MLink *l = find_link(link);
  if (l == nullptr) {
    ADD_FAILURE() << "set_error on an unknown link";
    return;
  }
  l->error = code;
}

int ScriptedMathLink::error_of(MLINK link) {
  MLink *l = find_link(link);
  return l == nullptr ? MLEDEAD : l->error;
}

const std::vector<MLCall> &ScriptedMathLink::calls() { return st().calls; }

std::vector<MLCall> ScriptedMathLink::calls_of(const std::string &fn) {
  std::vector<MLCall> out;
  for (const MLCall &c : st().calls)
    if (c.fn == fn) out.push_back(c);
  return out;
}

int ScriptedMathLink::count(const std::string &fn) {
  int n = 0;
  for (const MLCall &c : st().calls) n += c.fn == fn ? 1 : 0;
  return n;
}

void ScriptedMathLink::clear_calls() {
  st().calls.clear();
  st().sent.clear();
}

std::vector<std::string> ScriptedMathLink::sent_packets() { return st().sent; }

int ScriptedMathLink::strings_handed_out() { return st().handed_out; }

int ScriptedMathLink::strings_held() {
  int n = 0;
  for (auto &kv : st().strings) n += !kv.second.released && !kv.second.dropped ? 1 : 0;
  return n;
}

int ScriptedMathLink::live_environments() {
  int n = 0;
  for (auto &e : st().envs) n += e->alive ? 1 : 0;
  return n;
}

int ScriptedMathLink::initialized_environments() { return static_cast<int>(st().envs.size()); }
