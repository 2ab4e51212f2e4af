// The MathLink calls, over the byte stream of wire.h. One link is used by one
// thread at a time; the registry of handles is shared and locked.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // POLLRDHUP
#endif
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "launch.h"
#include "platform/mathlink_api.h"
#include "qelmlink_testing.h"
#include "wire.h"

namespace {

constexpr int kHandshakeMs = 10000;
constexpr int kCloseGraceMs = 2000;
// Below this a string is copied into the send buffer; above it it is sent
// from the caller's memory, and read straight into the string on the way in.
constexpr size_t kDirectBytes = 64 << 10;
constexpr size_t kReadBuffer = 64 << 10;
// A released string buffer this large is kept for the next large string, which
// then lands in memory that is already mapped.
constexpr size_t kSpareMinBytes = 1 << 20;
constexpr size_t kSpareMaxBytes = 128 << 20;

std::atomic<int> g_handshake_ms{kHandshakeMs};
std::atomic<int> g_grace_ms{kCloseGraceMs};

long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

const char *code_text(int code) {
  switch (code) {
    case MLEOK: return "everything ok";
    case MLEDEAD: return "link died";
    case MLEGBAD: return "inconsistent data was read";
    case MLEGSEQ: return "MLGet out of sequence";
    case MLEPBTK: return "MLPutNext was passed a bad token";
    case MLEPSEQ: return "MLPut out of sequence";
    case MLEPBIG: return "MLPutData given too much data";
    case MLEOVFL: return "machine number overflow";
    case MLEMEM: return "out of memory";
    case MLECLOSED: return "the link is closed";
    case MLEGETENDPACKET: return "unexpected end of packet";
    case MLEPUTENDPACKET: return "unexpected call of MLEndPacket";
    case MLEUNKNOWNPACKET: return "MLNextPacket read in an unknown packet head";
    case MLEBADPARAM: return "a bad parameter was passed";
    case MLEINIT: return "the environment was not initialized";
    case MLEARGV: return "insufficient arguments to open the link";
    case MLEPROTOCOL: return "protocol unavailable";
    case MLEMODE: return "mode unavailable";
    case MLELAUNCH: return "launch unsupported or failed";
    case MLELAUNCHNAME: return "the link name is missing or malformed";
    case MLENOPARENT: return "no parent available for connection";
    case MLENOTEXE: return "the specified file is not an executable program";
    default: return "unknown error";
  }
}

struct Packet {
  const char *head;
  int number;
};

constexpr Packet kPackets[] = {
    {"InputPacket", INPUTPKT},
    {"TextPacket", TEXTPKT},
    {"ReturnPacket", RETURNPKT},
    {"ReturnTextPacket", RETURNTEXTPKT},
    {"MessagePacket", MESSAGEPKT},
    {"MenuPacket", MENUPKT},
    {"CallPacket", CALLPKT},
    {"InputNamePacket", INPUTNAMEPKT},
    {"OutputNamePacket", OUTPUTNAMEPKT},
    {"SyntaxPacket", SYNTAXPKT},
    {"DisplayPacket", DISPLAYPKT},
    {"DisplayEndPacket", DISPLAYENDPKT},
    {"EvaluatePacket", EVALUATEPKT},
    {"EnterTextPacket", ENTERTEXTPKT},
    {"EnterExpressionPacket", ENTEREXPRPKT},
    {"ReturnExpressionPacket", RETURNEXPRPKT},
    {"SuspendPacket", SUSPENDPKT},
    {"ResumePacket", RESUMEPKT},
    {"BeginDialogPacket", BEGINDLGPKT},
    {"EndDialogPacket", ENDDLGPKT},
    {"InputStringPacket", INPUTSTRPKT},
};

int packet_number(const char *head) {
  for (const Packet &p : kPackets)
    if (std::strcmp(p.head, head) == 0) return p.number;
  return ILLEGALPKT;
}

}  // namespace

struct ml_environment {
  int links = 0;
  bool released = false;
};

struct LinkState {
  MLENV env = nullptr;
  int rfd = -1;
  int wfd = -1;
  pid_t pid = -1;  // launched child not yet reaped
  bool greeted = false;  // the peer's greeting has arrived
  bool dead = false;
  int error = MLEOK;
  std::string detail;
  std::string message;

  qlk::Decoder dec;
  uint64_t copied_before = 0;  // by decoders that were dropped
  std::vector<uint8_t> rbuf = std::vector<uint8_t>(kReadBuffer);
  size_t rpos = 0;
  size_t rend = 0;
  bool have_ahead = false;
  qlk::Token ahead;
  bool in_packet = false;  // tokens of a started packet remain before its end mark

  std::vector<uint8_t> wbuf;
  bool put_open = false;  // a packet is being written
  long need = 0;          // expressions it still owes

  struct Held {
    qlk::Text text;
    size_t capacity;
  };
  std::unordered_map<const char *, Held> strings;
};

struct MLink {
  std::unique_ptr<LinkState> st;
};

namespace {

// Handles are never freed, so a call on a closed link finds an empty shell
// instead of freed memory; each costs a few bytes for the life of the process.
struct Registry {
  std::mutex m;
  std::vector<MLink *> shells;
};

Registry &registry() {
  static Registry *r = new Registry;
  return *r;
}

void set_error(LinkState &s, int code, const char *detail = nullptr) {
  if (s.dead) return;
  s.error = code;
  s.detail = detail ? detail : "";
}

void close_fds(LinkState &s) {
  if (s.rfd >= 0) close(s.rfd);
  if (s.wfd >= 0 && s.wfd != s.rfd) close(s.wfd);
  s.rfd = s.wfd = -1;
}

// A dead link keeps its descriptors until MLClose, so that a launched kernel
// that is still running sees the end of its input only then.
void die(LinkState &s, const std::string &detail) {
  if (s.dead) return;
  s.dead = true;
  s.error = MLEDEAD;
  s.detail = detail;
  s.have_ahead = false;
  s.ahead = qlk::Token();
  s.copied_before += s.dec.bytes_copied();
  s.dec = qlk::Decoder(false);
  s.rpos = s.rend = 0;
  s.wbuf.clear();
  s.wbuf.shrink_to_fit();
}

// Ends the launched program now, for a link that can no longer be used.
void end_peer(LinkState &s) {
  close_fds(s);
  if (s.pid > 0) qlk::end_child(s.pid, 0);
  s.pid = -1;
}

bool send_all(LinkState &s, const void *data, size_t n) {
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    ssize_t w = send(s.wfd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == ENOTSOCK) w = write(s.wfd, p, n);
    if (w > 0) {
      p += w;
      n -= size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd pf = {s.wfd, POLLOUT, 0};
      poll(&pf, 1, -1);
      continue;
    }
    die(s, w < 0 ? std::string("writing to the peer failed: ") + std::strerror(errno) : "writing to the peer failed");
    return false;
  }
  return true;
}

bool flush(LinkState &s) {
  if (s.dead) return false;
  if (s.wbuf.empty()) return true;
  bool ok = send_all(s, s.wbuf.data(), s.wbuf.size());
  s.wbuf.clear();
  return ok;
}

enum class Pump { kReady, kTimeout, kFailed };

// Reads until a token is waiting in s.ahead (or, with until_greeting, until the
// peer's greeting has been seen). deadline < 0 waits without bound.
Pump pump(LinkState &s, long deadline, bool until_greeting) {
  for (;;) {
    if (s.dead) return Pump::kFailed;
    if (until_greeting ? s.greeted : s.have_ahead) return Pump::kReady;

    qlk::Decoder::Result r = qlk::Decoder::Result::kNeedMore;
    if (s.rpos < s.rend) {
      size_t used = 0;
      r = s.dec.feed(s.rbuf.data() + s.rpos, s.rend - s.rpos, &used, &s.ahead);
      s.rpos += used;
    } else {
      s.rpos = s.rend = 0;
      if (deadline >= 0) {
        for (;;) {
          long left = deadline - now_ms();
          if (left <= 0) return Pump::kTimeout;
          struct pollfd pf = {s.rfd, POLLIN, 0};
          int pr = poll(&pf, 1, int(std::min<long>(left, 1 << 30)));
          if (pr > 0) break;
          if (pr < 0 && errno != EINTR) {
            die(s, std::string("waiting for the peer failed: ") + std::strerror(errno));
            return Pump::kFailed;
          }
        }
      }
      size_t body = s.dec.body_remaining();
      bool direct = body >= kDirectBytes;
      ssize_t n = direct ? read(s.rfd, s.dec.body_cursor(), body) : read(s.rfd, s.rbuf.data(), s.rbuf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A descriptor inherited in non-blocking mode: wait for it instead of spinning.
        if (deadline < 0) {
          struct pollfd pf = {s.rfd, POLLIN, 0};
          poll(&pf, 1, -1);
        }
        continue;
      }
      if (n <= 0) {
        die(s, n == 0 ? "the peer closed the link" : std::string("reading from the peer failed: ") + std::strerror(errno));
        return Pump::kFailed;
      }
      if (!direct) {
        s.rend = size_t(n);
        continue;
      }
      r = s.dec.body_written(size_t(n), &s.ahead);
    }

    switch (r) {
      case qlk::Decoder::Result::kToken:
        if (s.ahead.kind == qlk::Kind::kHello)
          s.greeted = true;
        else
          s.have_ahead = true;
        break;
      case qlk::Decoder::Result::kNeedMore:
        break;
      case qlk::Decoder::Result::kMalformed:
        die(s, std::string("malformed data from the peer: ") + s.dec.why());
        return Pump::kFailed;
      case qlk::Decoder::Result::kNoMemory:
        die(s, "out of memory for data from the peer");
        return Pump::kFailed;
    }
  }
}

qlk::Token take(LinkState &s) {
  s.have_ahead = false;
  qlk::Token t = std::move(s.ahead);
  s.ahead = qlk::Token();
  s.in_packet = t.kind != qlk::Kind::kEndPacket;
  return t;
}

// Readers refuse to go on past an error until it is cleared.
bool can_get(LinkState &s) { return !s.dead && s.error == MLEOK; }

bool skip_packet(LinkState &s) {
  while (s.in_packet) {
    if (pump(s, -1, false) != Pump::kReady) return false;
    take(s);
  }
  return true;
}

// The next token if it is of kind k; otherwise MLEGSEQ and the token stays.
qlk::Token *want(LinkState &s, qlk::Kind k) {
  if (!can_get(s) || pump(s, -1, false) != Pump::kReady) return nullptr;
  if (s.ahead.kind != k) {
    set_error(s, MLEGSEQ);
    return nullptr;
  }
  return &s.ahead;
}

const char *hand_out(LinkState &s, qlk::Token &t) {
  const char *p = t.text.get();
  s.strings.emplace(p, LinkState::Held{std::move(t.text), t.capacity});
  return p;
}

// Puts: one expression more for the packet being written.
bool begin_put(LinkState &s) {
  if (s.dead) return false;
  if (s.put_open && s.need == 0) {
    set_error(s, MLEPSEQ, "the packet is complete; end it first");
    return false;
  }
  if (!s.put_open) {
    s.put_open = true;
    s.need = 1;
  }
  --s.need;
  return true;
}

bool checked_length(LinkState &s, const char *p, uint32_t limit, uint32_t *len) {
  if (!p) {
    set_error(s, MLEBADPARAM);
    return false;
  }
  size_t n = std::strlen(p);
  if (n > limit) {
    set_error(s, MLEPBIG);
    return false;
  }
  *len = uint32_t(n);
  return true;
}

void close_state(std::unique_ptr<LinkState> st) {
  if (!st) return;
  LinkState &s = *st;
  // The kernel sees the end of its input and gets the grace period to leave.
  close_fds(s);
  if (s.pid > 0) qlk::end_child(s.pid, g_grace_ms.load());
  s.pid = -1;
  MLENV env = s.env;
  st.reset();
  if (env) {
    std::lock_guard<std::mutex> lock(registry().m);
    if (--env->links == 0 && env->released) delete env;
  }
}

MLINK make_link(MLENV env, int rfd, int wfd, pid_t pid) {
  auto st = std::make_unique<LinkState>();
  st->env = env;
  st->rfd = rfd;
  st->wfd = wfd;
  st->pid = pid;
  auto *link = new MLink;
  {
    std::lock_guard<std::mutex> lock(registry().m);
    registry().shells.push_back(link);
    ++env->links;
  }
  link->st = std::move(st);
  // The greeting goes out at once; a peer that is already gone shows up as a
  // dead link at activation.
  qlk::put_hello(link->st->wbuf);
  flush(*link->st);
  return link;
}

// Closes what is still open when the library is unloaded or the process ends,
// so that no launched kernel outlives its host.
struct Reaper {
  ~Reaper() {
    std::vector<std::unique_ptr<LinkState>> open;
    {
      std::lock_guard<std::mutex> lock(registry().m);
      for (MLink *l : registry().shells)
        if (l->st) open.push_back(std::move(l->st));
    }
    for (auto &st : open) close_state(std::move(st));
  }
} reaper;

bool same(const char *a, const char *b) { return a && strcasecmp(a, b) == 0; }

enum class Mode { kNone, kLaunch, kParentConnect, kUnsupported };

MLINK open_launch(MLENV env, const char *name, int *err) {
  std::vector<std::string> args = qlk::split_command_line(name ? name : "");
  if (args.empty() || args[0].empty()) {
    *err = MLELAUNCHNAME;
    return nullptr;
  }
  std::string program = qlk::resolve_program(args[0], getenv("PATH"));
  if (program.empty()) {
    *err = MLENOTEXE;
    return nullptr;
  }
  args[0] = program;
  qlk::Child child;
  int rc = qlk::spawn_child(program, args, &child);
  if (rc != 0) {
    *err = (rc == ENOENT || rc == ENOEXEC || rc == EACCES || rc == ENOTDIR) ? MLENOTEXE : MLELAUNCH;
    return nullptr;
  }
  return make_link(env, child.fd, child.fd, child.pid);
}

MLINK open_parent(MLENV env, int *err) {
  // The link takes over descriptors 0 and 1; stray writes to standard output
  // then land on standard error instead of corrupting the stream.
  int rfd = fcntl(0, F_DUPFD_CLOEXEC, 3);
  int wfd = rfd >= 0 ? fcntl(1, F_DUPFD_CLOEXEC, 3) : -1;
  if (rfd < 0 || wfd < 0) {
    if (rfd >= 0) close(rfd);
    *err = MLENOPARENT;
    return nullptr;
  }
  dup2(2, 1);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    close(null_fd);
  }
  return make_link(env, rfd, wfd, -1);
}

LinkState *state(MLINK link) { return link ? link->st.get() : nullptr; }

}  // namespace

#define GUARD_BEGIN try {
#define GUARD_END(s, fallback)                   \
  }                                              \
  catch (...) {                                  \
    if (s) set_error(*(s), MLEMEM);              \
    return fallback;                             \
  }

extern "C" {

MLENV MLAPI MLInitialize(char *) { return new (std::nothrow) ml_environment; }

void MLAPI MLDeinitialize(MLENV env) {
  if (!env) return;
  std::lock_guard<std::mutex> lock(registry().m);
  // Links opened in it keep it until they close.
  if (env->links == 0)
    delete env;
  else
    env->released = true;
}

MLINK MLAPI MLOpenArgcArgv(MLENV env, int argc, char **argv, int *errp) {
  int dummy;
  int *err = errp ? errp : &dummy;
  *err = MLEOK;
  try {
    if (!env || env->released) {
      *err = MLEINIT;
      return nullptr;
    }
    if (argc < 1 || !argv) {
      *err = MLEARGV;
      return nullptr;
    }
    const char *name = nullptr;
    Mode mode = Mode::kNone;
    bool parent_flag = false;
    for (int i = 1; i < argc; ++i) {
      const char *a = argv[i];
      if (!a) continue;
      bool has_value = i + 1 < argc && argv[i + 1];
      if (same(a, "-mathlink")) {
        parent_flag = true;
      } else if (same(a, "-linklaunch")) {
        mode = Mode::kLaunch;
      } else if (same(a, "-linkconnect") || same(a, "-linkcreate")) {
        mode = Mode::kUnsupported;
      } else if (same(a, "-linkname") || same(a, "-linkmode") || same(a, "-linkprotocol")) {
        // An option in the last counted place has no value and is passed over.
        if (!has_value) continue;
        const char *v = argv[++i];
        if (same(a, "-linkname")) {
          name = v;
        } else if (same(a, "-linkmode")) {
          mode = same(v, "launch") ? Mode::kLaunch : same(v, "parentconnect") ? Mode::kParentConnect : Mode::kUnsupported;
        } else if (!same(v, "pipe")) {
          *err = MLEPROTOCOL;
          return nullptr;
        }
      }
    }
    if (mode == Mode::kNone && parent_flag) mode = Mode::kParentConnect;
    switch (mode) {
      case Mode::kLaunch:
        if (!name) {
          *err = MLEARGV;
          return nullptr;
        }
        return open_launch(env, name, err);
      case Mode::kParentConnect:
        return open_parent(env, err);
      case Mode::kUnsupported:
        *err = MLEMODE;
        return nullptr;
      case Mode::kNone:
        break;
    }
    *err = MLEARGV;
    return nullptr;
  } catch (...) {
    *err = MLEMEM;
    return nullptr;
  }
}

void MLAPI MLClose(MLINK link) {
  if (!link) return;
  try {
    std::unique_ptr<LinkState> st;
    {
      std::lock_guard<std::mutex> lock(registry().m);
      st = std::move(link->st);
    }
    close_state(std::move(st));
  } catch (...) {
  }
}

int MLAPI MLActivate(MLINK link) {
  LinkState *s = state(link);
  if (!s) return 0;
  GUARD_BEGIN
  // A link that died before the handshake (our greeting can fail at the open
  // when the program is already gone) takes the failed-handshake path, so that
  // the program is reaped.
  if (!s->greeted) {
    // Bounded, so that a launched program that is not a kernel cannot hang the host.
    int bound = g_handshake_ms.load();
    Pump p = pump(*s, now_ms() + bound, true);
    if (p == Pump::kTimeout) die(*s, "the peer did not answer the handshake within " + std::to_string(bound) + " ms");
    if (p != Pump::kReady) {
      end_peer(*s);
      return 0;
    }
  }
  if (s->dead) return 0;
  if (s->pid > 0 && qlk::child_exited(s->pid)) {
    s->pid = -1;
    die(*s, "the launched program has exited");
    return 0;
  }
  // A peer that has shut its end is gone, even with packets still unread.
  struct pollfd pf = {s->rfd, POLLIN | POLLRDHUP, 0};
  if (poll(&pf, 1, 0) > 0 && (pf.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
    die(*s, "the peer closed the link");
    return 0;
  }
  return 1;
  GUARD_END(s, 0)
}

int MLAPI MLConnect(MLINK link) { return MLActivate(link); }

int MLAPI MLError(MLINK link) {
  if (!link) return MLEBADPARAM;
  LinkState *s = state(link);
  return s ? s->error : MLECLOSED;
}

int MLAPI MLClearError(MLINK link) {
  LinkState *s = state(link);
  if (!s || s->dead) return 0;
  s->error = MLEOK;
  s->detail.clear();
  return 1;
}

const char *MLAPI MLErrorMessage(MLINK link) {
  if (!link) return "no link";
  LinkState *s = state(link);
  if (!s) return code_text(MLECLOSED);
  try {
    s->message = code_text(s->error);
    if (!s->detail.empty()) s->message += ": " + s->detail;
    return s->message.c_str();
  } catch (...) {
    return code_text(s->error);
  }
}

int MLAPI MLNewPacket(MLINK link) {
  LinkState *s = state(link);
  if (!s || !can_get(*s)) return 0;
  GUARD_BEGIN
  return skip_packet(*s) ? 1 : 0;
  GUARD_END(s, 0)
}

int MLAPI MLNextPacket(MLINK link) {
  LinkState *s = state(link);
  if (!s || !can_get(*s)) return ILLEGALPKT;
  GUARD_BEGIN
  if (!skip_packet(*s)) return ILLEGALPKT;
  for (;;) {
    if (pump(*s, -1, false) != Pump::kReady) return ILLEGALPKT;
    qlk::Token t = take(*s);
    if (t.kind == qlk::Kind::kEndPacket) continue;  // an empty packet carries nothing
    if (t.kind != qlk::Kind::kFunction) {
      set_error(*s, MLEUNKNOWNPACKET, "the packet is not headed by a function");
      return ILLEGALPKT;
    }
    int number = packet_number(t.text.get());
    if (number == ILLEGALPKT) set_error(*s, MLEUNKNOWNPACKET, ("unknown packet head " + std::string(t.text.get())).c_str());
    return number;
  }
  GUARD_END(s, ILLEGALPKT)
}

int MLAPI MLEndPacket(MLINK link) {
  LinkState *s = state(link);
  if (!s || s->dead) return 0;
  GUARD_BEGIN
  if (!s->put_open || s->need != 0) {
    set_error(*s, MLEPUTENDPACKET, s->put_open ? "the packet is incomplete" : "nothing was put");
    return 0;
  }
  qlk::put_end(s->wbuf);
  s->put_open = false;
  return flush(*s) ? 1 : 0;
  GUARD_END(s, 0)
}

int MLAPI MLFlush(MLINK link) {
  LinkState *s = state(link);
  if (!s) return 0;
  GUARD_BEGIN
  return flush(*s) ? 1 : 0;
  GUARD_END(s, 0)
}

int MLAPI MLReady(MLINK link) {
  LinkState *s = state(link);
  if (!s || s->dead) return 0;
  if (s->have_ahead || s->rpos < s->rend) return 1;
  struct pollfd pf = {s->rfd, POLLIN, 0};
  return poll(&pf, 1, 0) > 0 ? 1 : 0;
}

int MLAPI MLGetType(MLINK link) {
  LinkState *s = state(link);
  if (!s || !can_get(*s)) return MLTKERROR;
  GUARD_BEGIN
  if (pump(*s, -1, false) != Pump::kReady) return MLTKERROR;
  // The end of a packet reads as MLTKERROR with no error set.
  return s->ahead.kind == qlk::Kind::kEndPacket ? MLTKERROR : int(s->ahead.kind);
  GUARD_END(s, MLTKERROR)
}

int MLAPI MLGetNext(MLINK link) { return MLGetType(link); }

int MLAPI MLPutFunction(MLINK link, const char *head, int argc) {
  LinkState *s = state(link);
  if (!s || s->dead) return 0;
  GUARD_BEGIN
  uint32_t len;
  if (!checked_length(*s, head, qlk::kMaxSymbolBytes, &len)) return 0;
  if (len == 0 || argc < 0 || uint32_t(argc) > qlk::kMaxArgCount) {
    set_error(*s, MLEBADPARAM);
    return 0;
  }
  if (!begin_put(*s)) return 0;
  s->need += argc;
  qlk::put_function(s->wbuf, head, len, uint32_t(argc));
  return 1;
  GUARD_END(s, 0)
}

int MLAPI MLPutString(MLINK link, const char *text) {
  LinkState *s = state(link);
  if (!s || s->dead) return 0;
  GUARD_BEGIN
  uint32_t len;
  if (!checked_length(*s, text, qlk::kMaxStringBytes, &len) || !begin_put(*s)) return 0;
  qlk::put_string_header(s->wbuf, len);
  if (len < kDirectBytes) {
    s->wbuf.insert(s->wbuf.end(), text, text + len);
    return 1;
  }
  return flush(*s) && send_all(*s, text, len) ? 1 : 0;
  GUARD_END(s, 0)
}

int MLAPI MLPutSymbol(MLINK link, const char *name) {
  LinkState *s = state(link);
  if (!s || s->dead) return 0;
  GUARD_BEGIN
  uint32_t len;
  if (!checked_length(*s, name, qlk::kMaxSymbolBytes, &len)) return 0;
  if (len == 0) {
    set_error(*s, MLEBADPARAM);
    return 0;
  }
  if (!begin_put(*s)) return 0;
  qlk::put_symbol(s->wbuf, name, len);
  return 1;
  GUARD_END(s, 0)
}

int MLAPI MLPutInteger(MLINK link, int value) {
  LinkState *s = state(link);
  if (!s || !begin_put(*s)) return 0;
  GUARD_BEGIN
  qlk::put_integer(s->wbuf, value);
  return 1;
  GUARD_END(s, 0)
}

int MLAPI MLPutReal(MLINK link, double value) {
  LinkState *s = state(link);
  if (!s || !begin_put(*s)) return 0;
  GUARD_BEGIN
  qlk::put_real(s->wbuf, value);
  return 1;
  GUARD_END(s, 0)
}

int MLAPI MLGetString(MLINK link, const char **text) {
  LinkState *s = state(link);
  if (!s) return 0;
  GUARD_BEGIN
  if (!text) {
    set_error(*s, MLEBADPARAM);
    return 0;
  }
  qlk::Token *t = want(*s, qlk::Kind::kString);
  if (!t) return 0;
  qlk::Token tok = take(*s);
  *text = hand_out(*s, tok);
  return 1;
  GUARD_END(s, 0)
}

int MLAPI MLGetSymbol(MLINK link, const char **name) {
  LinkState *s = state(link);
  if (!s) return 0;
  GUARD_BEGIN
  if (!name) {
    set_error(*s, MLEBADPARAM);
    return 0;
  }
  if (!want(*s, qlk::Kind::kSymbol)) return 0;
  qlk::Token tok = take(*s);
  *name = hand_out(*s, tok);
  return 1;
  GUARD_END(s, 0)
}

int MLAPI MLGetFunction(MLINK link, const char **head, int *argc) {
  LinkState *s = state(link);
  if (!s) return 0;
  GUARD_BEGIN
  if (!head || !argc) {
    set_error(*s, MLEBADPARAM);
    return 0;
  }
  if (!want(*s, qlk::Kind::kFunction)) return 0;
  qlk::Token tok = take(*s);
  *argc = int(tok.argc);
  *head = hand_out(*s, tok);
  return 1;
  GUARD_END(s, 0)
}

int MLAPI MLGetInteger(MLINK link, int *value) {
  LinkState *s = state(link);
  if (!s) return 0;
  GUARD_BEGIN
  if (!value) {
    set_error(*s, MLEBADPARAM);
    return 0;
  }
  if (!want(*s, qlk::Kind::kInteger)) return 0;
  *value = take(*s).integer;
  return 1;
  GUARD_END(s, 0)
}

int MLAPI MLGetReal(MLINK link, double *value) {
  LinkState *s = state(link);
  if (!s) return 0;
  GUARD_BEGIN
  if (!value) {
    set_error(*s, MLEBADPARAM);
    return 0;
  }
  if (!can_get(*s) || pump(*s, -1, false) != Pump::kReady) return 0;
  if (s->ahead.kind == qlk::Kind::kInteger) {
    *value = take(*s).integer;
    return 1;
  }
  if (!want(*s, qlk::Kind::kReal)) return 0;
  *value = take(*s).real;
  return 1;
  GUARD_END(s, 0)
}

void MLAPI MLReleaseString(MLINK link, const char *text) {
  LinkState *s = state(link);
  if (!s || !text) return;
  // A string that is not outstanding (released twice, or never ours) is left alone.
  auto it = s->strings.find(text);
  if (it == s->strings.end()) return;
  LinkState::Held held = std::move(it->second);
  s->strings.erase(it);
  if (!s->dead && held.capacity >= kSpareMinBytes && held.capacity <= kSpareMaxBytes)
    s->dec.give_spare(std::move(held.text), held.capacity);
}

int qelmlink_outstanding_strings(MLINK link) {
  LinkState *s = state(link);
  return s ? int(s->strings.size()) : -1;
}

long qelmlink_child_pid(MLINK link) {
  LinkState *s = state(link);
  return s && s->pid > 0 ? long(s->pid) : 0;
}

int qelmlink_fd(MLINK link) {
  LinkState *s = state(link);
  return s ? s->rfd : -1;
}

unsigned long long qelmlink_string_bytes_copied(MLINK link) {
  LinkState *s = state(link);
  return s ? s->copied_before + s->dec.bytes_copied() : 0;
}

MLINK qelmlink_open_fd(MLENV env, int fd) {
  if (!env || env->released || fd < 0) return nullptr;
  try {
    return make_link(env, fd, fd, -1);
  } catch (...) {
    return nullptr;
  }
}

void qelmlink_set_timeouts(int handshake_ms, int close_grace_ms) {
  g_handshake_ms = handshake_ms < 0 ? kHandshakeMs : handshake_ms;
  g_grace_ms = close_grace_ms < 0 ? kCloseGraceMs : close_grace_ms;
}

int qelmlink_default_handshake_ms(void) { return kHandshakeMs; }
int qelmlink_default_close_grace_ms(void) { return kCloseGraceMs; }

}  // extern "C"
