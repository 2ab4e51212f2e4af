/*
 * Plays the kernel's side of MathLink from memory and reports a module's misuse as GoogleTest
 * failures. The calls work on one shared State, which keeps closed links, dead environments and
 * destroyed yield functions until reset(), so a stale handle is recognised instead of followed.
 * Calls on a link go through enter() or usable(), which log, check the handle and, for usable(),
 * inject failures. Reading moves from MLNextPacket, which picks a packet, to the gets, which take
 * its tokens; writing gathers an expression that MLEndPacket renders, and that also opens the
 * gates of scripted replies. A test scripts a link before the module opens it, and calls reset()
 * to start afresh.
 */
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

// Stays in State::yields after its destruction, so that a second destroy or a later
// MLSetYieldFunction can still read the flag.
struct MLYieldFunction {
  MLYieldFunctionType fn = nullptr;
  bool destroyed = false;
};

// One opened link: its own copy of the script, the read position in it, and the expression being
// written. Closing only sets a flag; the object lives until reset().
struct MLink {
  int id = 0;
  MLENV env = nullptr;
  bool closed = false;
  MLLinkScript script;
  size_t next = 0;     // index of the next packet to read
  // Differs from next: MLNextPacket sets it and moves next on, while MLNewPacket puts it back to
  // -1 and leaves next alone.
  long current = -1;   // packet whose head was read last; -1 for none
  size_t token = 0;    // next token of the current packet
  int error = MLEOK;
  bool out_of_step = false;  // a get found another kind than it reads
  bool told_to_end = false;  // the module sent MLTerminateMessage
  int sends = 0;       // packets the module has ended on this link
  MLYieldFunctionObject yield = nullptr;
  bool yield_set_at_close = false;
  bool dropped = false;  // given up by a process that inherited it
  std::vector<int> messages;  // sent by the module, in order

  // A function head whose arguments are still being written. remaining falls by one for each
  // finished argument, and the head is rendered when it reaches zero.
  struct Frame {
    std::string head;
    int remaining;
    std::vector<std::string> parts;
  };
  // The innermost open head is last; a new leaf goes to that one.
  std::vector<Frame> frames;
  std::vector<std::string> loose;  // leaves written outside any head
};

namespace {

// The record of one text given to the module. It outlives its buffer: once released or dropped is
// set the buffer is freed and must not be read.
struct Handed {
  MLINK link;
  char *buffer;
  bool released;
  bool dropped;  // its link was closed first
};

// Everything the double remembers between calls. The vectors hold pointers, so a handle given to
// the module stays valid while they grow.
struct State {
  std::vector<std::unique_ptr<MLink>> links;
  std::vector<std::unique_ptr<ml_environment>> envs;
  // Keyed by the buffer's address, not its text, so equal texts have separate records and a lookup
  // never reads the pointer it is given. If the allocator reuses a freed address, the new record
  // replaces the old one.
  std::map<const char *, Handed> strings;
  MLLinkScript next_script;
  MLINK last = nullptr;
  std::vector<MLCall> calls;
  std::vector<std::string> sent;

  std::map<std::string, MLFault> failing;  // calls failed on every call until told otherwise
  // Gets left until one fails, that one included; 0 means none is due.
  int read_countdown = 0;

  int handed_out = 0;
  // Reads that would have blocked, on all links together; MLNextPacket aborts the run when there
  // are too many.
  int blocked = 0;

  std::vector<std::unique_ptr<MLYieldFunction>> yields;
  std::function<void(MLINK)> on_wait;
  std::function<void(MLINK, bool)> on_close;
  bool offers_drop = true;
};

// Built at first use, so it is ready even for a call made while other static objects are being set
// up.
State &st() {
  static State s;
  return s;
}

// Compares addresses without following the handle, so an unknown pointer just gives null. Closed
// links are found too; callers that care test closed themselves.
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

// Fails the test and gives null for a null, unknown or closed handle. Callers then return their
// own failure value, so the test runs on and can report more.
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

// Adds the entry at the end of the log, where several calls later fill in their result through
// calls.back().
void log_call(const char *fn, const void *handle, std::vector<std::string> args = {}, int count = 0) {
  st().calls.push_back(MLCall{fn, handle, std::move(args), count});
}

// The kernel is gone: nothing on the link works any more, and the error
// cannot be cleared. A library reports one of two codes for it.
bool dead(const MLink *l) { return l->error == MLEDEAD || l->error == MLECLOSED; }

// What a call's failure does when a test does not say: the calls that move
// data break the link, as a real library's do when the kernel has gone.
MLFault natural_fault(const std::string &fn) {
  static const char *const breaking[] = {"MLNewPacket", "MLNextPacket", "MLEndPacket", "MLPutFunction", "MLPutString",
                                         "MLGetString", "MLGetSymbol", "MLGetInteger", "MLPutMessage"};
  for (const char *b : breaking)
    if (fn == b) return MLFault::Breaks;
  return MLFault::Refuses;
}

// The one way a call fails on demand: switched on for every call of its
// name, or the n-th fallible call of the session (Faults) or of the gets.
// A failure that breaks the link leaves it dead.
bool faulted(MLink *l, const std::string &fn) {
  State &s = st();
  MLFault how;
  auto it = s.failing.find(fn);
  bool is_get = fn == "MLGetString" || fn == "MLGetSymbol" || fn == "MLGetInteger";
  if (it != s.failing.end()) {
    how = it->second;
  } else if (Faults::hit(fn.c_str())) {
    how = natural_fault(fn);
  } else if (is_get && s.read_countdown > 0 && --s.read_countdown == 0) {
    how = MLFault::Refuses;
  } else {
    return false;
  }
  // Calls that have no link yet, such as MLInitialize, pass null: they fail but have nothing to
  // break.
  if (how == MLFault::Breaks && l != nullptr) l->error = MLEDEAD;
  return true;
}

// The start every call on a link shares: the log entry and the handle's
// check. Null when there is no usable handle.
MLink *enter(const char *fn, MLINK link, std::vector<std::string> args = {}, int count = 0) {
  log_call(fn, link, std::move(args), count);
  return check_link(link, fn);
}

// As enter(), for a call that does nothing on a dead link or when it is to
// fail: null then.
MLink *usable(const char *fn, MLINK link, std::vector<std::string> args = {}, int count = 0) {
  MLink *l = enter(fn, link, std::move(args), count);
  // A dead link is ruled out before faulted() is asked, so calls on it do not advance the count of
  // fallible calls.
  if (l == nullptr || dead(l) || faulted(l, fn)) return nullptr;
  return l;
}

// Tells whether the next packet's gates are open. A packet scripted after one reply() has gate 1:
// closed while sends is 0, open once MLEndPacket has succeeded once. One marked after_abort also
// needs some message from the module, whichever it is.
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
  // The bound keeps a yield function that never ends the wait from hanging the test.
  for (int round = 0; round < 100000; round++) {
    if (readable(l)) return true;
    // Without a yield function nothing could end the wait, so it stops at once, without calling
    // the hook, and the caller reports the blocked read.
    if (l->yield == nullptr) break;
    if (s.on_wait) s.on_wait(l);
    // Looked at again because the hook may just have scripted the missing packet; the yield
    // function is then not asked.
    if (readable(l)) return true;
    if (l->yield->fn(l, nullptr) != 0) {
      l->error = MLEABORT;
      return false;
    }
  }
  return readable(l);
}

// Takes the next token of the current packet, if it is of the wanted kind.
// As in the library, a get of another kind fails with MLEGSEQ and leaves the
// token; until the error is cleared every read fails.
const MLToken *take(MLink *l, MLToken::Kind kind) {
  if (l->out_of_step || l->current < 0) return nullptr;
  const MLScriptPacket &p = l->script.packets[static_cast<size_t>(l->current)];
  if (l->token >= p.tokens.size()) return nullptr;
  const MLToken &t = p.tokens[l->token];
  // The cut is not consumed. With the default MLEDEAD the link is dead from here on, and
  // MLClearError cannot revive it.
  if (t.kind == MLToken::Cut) {
    l->error = t.value;
    return nullptr;
  }
  if (t.kind == MLToken::Bad) {
    // A failed get still moves past a token that could never be read.
    l->token++;
    return nullptr;
  }
  if (t.kind != kind) {
    l->error = MLEGSEQ;
    l->out_of_step = true;
    return nullptr;
  }
  l->token++;
  return &t;
}

// Gives the module a heap copy of its own, freed by MLReleaseString, by the closing of the link or
// by reset(), whichever comes first.
const char *hand_out(MLink *l, const std::string &text) {
  State &s = st();
  char *buf = new char[text.size() + 1];
  std::memcpy(buf, text.c_str(), text.size() + 1);
  s.strings[buf] = Handed{l, buf, false, false};
  s.handed_out++;
  return buf;
}

// Adds a finished argument to the innermost head and closes each head this completes, working
// outwards. For f[g[1],2], the leaf 1 completes g, and g[1] goes round the loop as a leaf of f,
// which still wants one; the leaf 2 then completes f, and f[g[1],2] lands in loose.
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
    // f refers to the frame removed here, so the text has to be built from it before this line.
    l->frames.pop_back();
    leaf = std::move(done);
  }
}

void open_head(MLink *l, const std::string &head, int count) {
  // A head without arguments is complete at once; as a frame it would wait for a leaf that never
  // comes.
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

// Gives the packet that token calls add to. With none scripted it fails the test and adds an
// ILLEGALPKT, so that back() has something to refer to.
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
MLLinkScript &MLLinkScript::cut(int code) {
  last_packet(*this).tokens.push_back(MLToken{MLToken::Cut, "", code});
  return *this;
}
MLLinkScript &MLLinkScript::with_error(int code) {
  last_packet(*this).error = code;
  return *this;
}
// Gates add up: packets after the second reply() wait for two ended packets, counted from the
// opening of the link.
MLLinkScript &MLLinkScript::reply() {
  gate++;
  after_abort_gate = false;
  return *this;
}
// Leaves gate as it is, so such a packet needs both the ended packets and a message.
MLLinkScript &MLLinkScript::after_abort() {
  after_abort_gate = true;
  return *this;
}
// The open gives no link at all. With open_gives_error() the module does get a link, already in
// the error state, which it still has to close.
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

// Logs after the outcome is known, so that the entry can carry the new environment, or null for a
// failed call.
MLENV MLAPI MLInitialize(char *) {
  State &s = st();
  if (faulted(nullptr, "MLInitialize")) {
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
  // Links must be closed before their environment ends; each one still open in it is reported, and
  // the environment is ended all the same.
  for (auto &l : st().links)
    if (l->env == env && !l->closed) ADD_FAILURE() << "environment " << e->id << " deinitialized while link " << l->id << " is open in it";
  e->alive = false;
}

// Gives a link and its script to the module, or null with the reason in errp. The log entry first
// holds the environment, and the link takes its place when the open succeeds.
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
  // A failure on demand leaves the script untouched, so the next open that succeeds plays it.
  if (faulted(nullptr, "MLOpenArgcArgv")) {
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
  // The link has its copy by now. A reference a test kept from next_link() names this fresh script
  // from here on; script_of() reaches the one the link plays.
  s.next_script = MLLinkScript();
  if (errp != nullptr) *errp = l->script.open_error ? l->script.open_error_code : MLEOK;
  if (l->script.open_error) l->error = l->script.open_error_code;
  s.last = l;
  s.calls.back().handle = l;
  return l;
}

// The link is gone from this process: what it handed out and the module
// kept is freed with it.
static void shut(MLink *l) {
  MLINK link = l;
  l->closed = true;
  // Noted before the pointer is cleared, so a test can learn later whether the module had taken
  // its yield function off before closing.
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

// The hook runs before shut(), so it sees the link still open, with its yield function and its
// texts in place.
void MLAPI MLClose(MLINK link) {
  MLink *l = enter("MLClose", link);
  if (l == nullptr) return;
  if (st().on_close) st().on_close(l, l->told_to_end);
  shut(l);
}

// As the project's own library: the link is done with here, and nothing
// reaches the kernel. A test switches it off to play a library without it.
int QELM_mathlink_drop_inherited(MLINK link) {
  MLink *l = enter("QELM_mathlink_drop_inherited", link);
  if (l == nullptr || !st().offers_drop) return 0;
  l->dropped = true;
  shut(l);
  return 1;
}

int MLAPI MLActivate(MLINK link) { return usable("MLActivate", link) != nullptr ? 1 : 0; }

int MLAPI MLConnect(MLINK link) { return usable("MLConnect", link) != nullptr ? 1 : 0; }

// Uses enter(), not usable(), because a dead link must still be able to say why it is dead.
int MLAPI MLError(MLINK link) {
  MLink *l = enter("MLError", link);
  return l == nullptr ? MLEDEAD : l->error;
}

// After a get of the wrong kind the token is still in place, so once this call succeeds a get of
// the right kind reads it. On a dead link usable() gives null and the error stays.
int MLAPI MLClearError(MLINK link) {
  MLink *l = usable("MLClearError", link);
  if (l == nullptr) return 0;
  l->error = MLEOK;
  l->out_of_step = false;
  return 1;
}

// The text belongs to the link's script and is not entered in strings, so it must not go to
// MLReleaseString.
const char *MLAPI MLErrorMessage(MLINK link) {
  MLink *l = enter("MLErrorMessage", link);
  return l != nullptr && !l->script.error_message.empty() ? l->script.error_message.c_str() : "scripted link error";
}

// Skips what is left of the current packet. next already points past it, so only the place within
// the packet has to be forgotten.
int MLAPI MLNewPacket(MLINK link) {
  MLink *l = usable("MLNewPacket", link);
  if (l == nullptr) return 0;
  l->current = -1;
  l->token = 0;
  return 1;
}

int MLAPI MLNextPacket(MLINK link) {
  MLink *l = usable("MLNextPacket", link);
  // An ended wait or a get of the wrong kind stops all further packets until MLClearError is
  // called.
  if (l == nullptr || l->error == MLEABORT || l->out_of_step) return ILLEGALPKT;
  if (!wait_for_packet(l) && l->error == MLEABORT) return ILLEGALPKT;
  // Reached without a readable packet when the link has no yield function or the rounds ran out.
  // The link is then marked dead, so a module that checks its errors stops reading.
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
  // The packet's number is returned even so; the module learns of the error from MLError.
  if (p.error != MLEOK) l->error = p.error;
  // The log shows which packet was read; a failed read leaves the count at 0.
  st().calls.back().count = p.number;
  return p.number;
}

int MLAPI MLEndPacket(MLINK link) {
  // A packet that fails to go out never reaches the kernel.
  MLink *l = usable("MLEndPacket", link);
  if (l == nullptr) return 0;
  std::string rendered;
  for (const std::string &leaf : l->loose) rendered += leaf;
  for (const MLink::Frame &f : l->frames) {
    rendered += f.head + "[";
    for (size_t i = 0; i < f.parts.size(); i++) rendered += (i ? "," : "") + f.parts[i];
  }
  // Heads still open here got fewer arguments than they announced. A head f opened for two
  // arguments and given only 1 is rendered as f[1<incomplete>.
  if (!l->frames.empty()) rendered += "<incomplete>";
  st().sent.push_back(rendered);
  l->frames.clear();
  l->loose.clear();
  // Opens the gate of the packets scripted after the matching reply(). A failed call returns
  // before this, so the answer to a lost packet never becomes readable.
  l->sends++;
  return 1;
}

int MLAPI MLFlush(MLINK link) { return enter("MLFlush", link) == nullptr ? 0 : 1; }

// Only looks: unlike MLNextPacket it neither waits nor calls the hook or the yield function.
int MLAPI MLReady(MLINK link) {
  MLink *l = enter("MLReady", link);
  return l != nullptr && readable(l) ? 1 : 0;
}

// Looks at the next token without taking it. Bad and Cut tokens, and the end of the packet, show
// as MLTKERROR, and the link's own error is left alone.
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
  MLink *l = enter("MLGetNext", link);
  return l == nullptr ? MLTKERROR : next_token_kind(l);
}

int MLAPI MLGetType(MLINK link) {
  MLink *l = enter("MLGetType", link);
  return l == nullptr ? MLTKERROR : next_token_kind(l);
}

// The next argc values written become this head's arguments; a head among them counts as one value
// once it is complete.
int MLAPI MLPutFunction(MLINK link, const char *head, int argc) {
  MLink *l = usable("MLPutFunction", link, {head == nullptr ? "(null)" : head}, argc);
  if (l == nullptr || head == nullptr) return 0;
  open_head(l, head, argc);
  return 1;
}

int MLAPI MLPutString(MLINK link, const char *text) {
  // Tested before usable(), because the log entry builds a std::string from the text and that must
  // not be done with null.
  if (text == nullptr) {
    log_call("MLPutString", link, {"(null)"});
    ADD_FAILURE() << "MLPutString with a null text";
    return 0;
  }
  MLink *l = usable("MLPutString", link, {text});
  if (l == nullptr) return 0;
  add_leaf(l, std::string("\"") + text + "\"");
  return 1;
}

// This and the integer and real puts go through enter(), so they are not fallible calls: they
// ignore fail(), are not counted by Faults and work even on a dead link.
int MLAPI MLPutSymbol(MLINK link, const char *name) {
  MLink *l = enter("MLPutSymbol", link, {name == nullptr ? "(null)" : name});
  if (l == nullptr || name == nullptr) return 0;
  add_leaf(l, name);
  return 1;
}

int MLAPI MLPutInteger(MLINK link, int value) {
  MLink *l = enter("MLPutInteger", link, {}, value);
  if (l == nullptr) return 0;
  add_leaf(l, std::to_string(value));
  return 1;
}

int MLAPI MLPutReal(MLINK link, double value) {
  MLink *l = enter("MLPutReal", link, {std::to_string(value)});
  if (l == nullptr) return 0;
  // std::to_string writes six decimals, so 0.5 appears as 0.500000 in the rendered packet.
  add_leaf(l, std::to_string(value));
  return 1;
}

// The start of every get: null when it fails before reading. A get refused
// on demand still moves past the token it would have read.
static MLink *getting(MLINK link, const void *place, const char *fn) {
  MLink *l = enter(fn, link);
  if (l == nullptr) return nullptr;
  if (place == nullptr) {
    ADD_FAILURE() << fn << " with no place for the value";
    return nullptr;
  }
  if (dead(l)) return nullptr;
  if (faulted(l, fn)) {
    // Skips the token unless the failure broke the link. With tokens "a" and "b", a refused first
    // get makes the next one read "b". The index may run past the end; take() and
    // next_token_kind() check for that.
    if (!dead(l)) l->token++;
    return nullptr;
  }
  return l;
}

static int get_text(MLINK link, const char **text, MLToken::Kind kind, const char *fn) {
  MLink *l = getting(link, text, fn);
  const MLToken *t = l == nullptr ? nullptr : take(l, kind);
  if (t == nullptr) return 0;
  *text = hand_out(l, t->text);
  // Puts the text read into this call's log entry, with count 1 for success; a failed get keeps
  // empty args and count 0.
  st().calls.back().args = {t->text};
  st().calls.back().count = 1;
  return 1;
}

int MLAPI MLGetString(MLINK link, const char **text) { return get_text(link, text, MLToken::String, "MLGetString"); }

int MLAPI MLGetSymbol(MLINK link, const char **name) { return get_text(link, name, MLToken::Symbol, "MLGetSymbol"); }

int MLAPI MLGetInteger(MLINK link, int *value) {
  MLink *l = getting(link, value, "MLGetInteger");
  const MLToken *t = l == nullptr ? nullptr : take(l, MLToken::Integer);
  if (t == nullptr) return 0;
  *value = t->value;
  st().calls.back().args = {std::to_string(t->value)};
  st().calls.back().count = 1;
  return 1;
}

// A script has no token for reals, so this fails without writing a value or moving on;
// MLGetFunction does the same for heads.
int MLAPI MLGetReal(MLINK link, double *) {
  (void)enter("MLGetReal", link);
  return 0;
}

int MLAPI MLGetFunction(MLINK link, const char **, int *) {
  (void)enter("MLGetFunction", link);
  return 0;
}

void MLAPI MLReleaseString(MLINK link, const char *text) {
  State &s = st();
  auto it = s.strings.find(text);
  // The text is read for the log only while its buffer is alive; afterwards "(gone)" stands in for
  // it.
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
  // The record stays, so that a second release is recognised.
  h.released = true;
}

int MLAPI MLPutMessage(MLINK link, int msg) {
  MLink *l = usable("MLPutMessage", link, {}, msg);
  if (l == nullptr) return 0;
  // A message of any kind opens the packets scripted with after_abort().
  l->messages.push_back(msg);
  if (msg == MLTerminateMessage) l->told_to_end = true;
  return 1;
}

// The scripted kernel sends no messages.
int MLAPI MLMessageReady(MLINK link) {
  (void)enter("MLMessageReady", link);
  return 0;
}

int MLAPI MLGetMessage(MLINK link, int *, int *) {
  (void)enter("MLGetMessage", link);
  return 0;
}

// The object is not attached to a link until MLSetYieldFunction is called, and the module has to
// destroy it itself; closing a link does not.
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
  if (faulted(nullptr, "MLCreateYieldFunction")) return nullptr;
  s.yields.push_back(std::make_unique<MLYieldFunction>());
  s.yields.back()->fn = fn;
  return s.yields.back().get();
}

int MLAPI MLSetYieldFunction(MLINK link, MLYieldFunctionObject yf) {
  MLink *l = enter("MLSetYieldFunction", link, {yf == nullptr ? "(none)" : "(function)"});
  if (l == nullptr) return 0;
  if (yf != nullptr && yf->destroyed) {
    ADD_FAILURE() << "MLSetYieldFunction with a destroyed yield function";
    return 0;
  }
  // Taking a yield function off, with null, is not a fallible call: it is neither failed on demand
  // nor counted.
  if (yf != nullptr && faulted(l, "MLSetYieldFunction")) return 0;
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
  // A link must give up its yield function, or be closed, before that function is destroyed.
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

// An environment still alive is accepted while an open link was made in it; with its links closed,
// or none ever opened, it is reported.
void ScriptedMathLink::verify_environments() {
  for (auto &e : st().envs) {
    if (!e->alive) continue;
    bool used = false;
    for (auto &l : st().links)
      if (l->env == e.get() && !l->closed) used = true;
    if (!used) ADD_FAILURE() << "environment " << e->id << " was never deinitialized and no open link needs it";
  }
}

// Stricter than the check on environments: an open link that still uses the function does not
// excuse it.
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
void ScriptedMathLink::on_close(std::function<void(MLINK, bool)> hook) { st().on_close = std::move(hook); }

// Works for closed links as well, as they are kept until reset(); an unknown handle gives an empty
// list.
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

void ScriptedMathLink::offer_drop(bool on) { st().offers_drop = on; }

bool ScriptedMathLink::was_dropped(MLINK link) {
  MLink *l = find_link(link);
  return l != nullptr && l->dropped;
}

// Works quietly: no log entry, no on_close hook and no failure when the link is closed already.
// The yield function is marked first, because shut() clears the link's pointer to it.
void ScriptedMathLink::close_as_parent(MLINK link) {
  MLink *l = find_link(link);
  if (l == nullptr || l->closed) return;
  if (l->yield != nullptr) l->yield->destroyed = true;
  shut(l);
  if (ml_environment *e = find_env(l->env)) e->alive = false;
}

bool ScriptedMathLink::is_open(MLINK link) {
  MLink *l = find_link(link);
  return l != nullptr && !l->closed;
}

// Gives -1 again after MLNewPacket, until the next head is read.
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

void ScriptedMathLink::fail(const std::string &fn, bool on, MLFault how) {
  if (on)
    st().failing[fn] = how;
  else
    st().failing.erase(fn);
}
// Counts gets on all links together; 0 calls off a failure still due.
void ScriptedMathLink::fail_read_at(int n) { st().read_countdown = n; }

// MLEDEAD or MLECLOSED makes the link dead to the module. Setting MLEOK revives it, but does not
// undo the state a get of the wrong kind leaves; only MLClearError does that.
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

// Empties the logs only. The links keep their count of ended packets, so scripted replies open as
// before.
void ScriptedMathLink::clear_calls() {
  st().calls.clear();
  st().sent.clear();
}

std::vector<std::string> ScriptedMathLink::sent_packets() { return st().sent; }

// A running total that releases do not lower; strings_held() gives those not yet released or freed
// by a close.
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
