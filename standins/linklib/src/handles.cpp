// Environments and link handles: how a call pins a link, how a link is closed
// (also while another thread is inside it), and the close of every link left
// open when the process ends.
#include <algorithm>
#include <new>

#include "link_state.h"
#include "stream.h"

namespace qlk {
namespace {

std::atomic<int> g_handshake_ms{kDefaultHandshakeMs};
std::atomic<int> g_grace_ms{kDefaultCloseGraceMs};

// Held for a few instructions at a time; a spin is enough, and needs no
// thread library on any platform.
class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct Registry {
  SpinLock m;
  std::vector<MLINK> shells;
};

std::atomic<Registry *> g_registry{nullptr};

Registry &registry() {
  static Registry *r = g_registry = new Registry;  // outlives every static destructor
  return *r;
}

struct Locked {
  Locked() { registry().m.lock(); }
  ~Locked() { registry().m.unlock(); }
};

// A fork's child holds copies of its parent's links: a word to their peer
// or a signal to their program would be the parent's session's end.
bool ours(const LinkState *s) { return s->owner == process_id(); }

void release_env(MLENV env) {
  if (!env) return;
  Locked lock;
  if (--env->links == 0 && env->released) delete env;
}

// The peer sees the end of its input; a launched program gets until deadline
// to leave, and is then ended with whatever it started.
void close_state(LinkState *s, long deadline_ms) {
  if (!ours(s)) {
    s->transport->forsake();
  } else {
    s->transport->hang_up();
    // A program told to end has had its chance; one that has not ended
    // (stopped, deaf to the link) would only waste the grace.
    s->transport->end_program(s->told_to_end ? monotonic_ms() : deadline_ms);
  }
  MLENV env = s->env;
  delete s;
  release_env(env);
}

// Runs once nobody is inside the link; whoever gets the state closes it.
void finish_close(MLINK link, long deadline_ms) {
  if (link->busy.load() != 0) return;
  if (LinkState *s = link->st.exchange(nullptr)) close_state(s, deadline_ms);
}

// What was put goes out before the peer sees the end; not while another call
// is inside the link, as the close is about to wake it. The caller holds a pin.
void flush_if_alone(MLINK link) {
  if (link->busy.load() != 1 || link->closing.load()) return;
  LinkState *s = link->st.load();
  if (s && ours(s)) shielded(0, [] {}, [s] { return flush(*s) ? 1 : 0; });
}

// Marks the link closing and wakes any call waiting in it. True for the
// caller that marked it, which may then use the state while it holds a pin.
bool begin_close(MLINK link) {
  if (link->closing.exchange(true)) return false;
  LinkState *s = link->st.load();
  if (s && ours(s)) s->transport->wake();
  return true;
}

// Closes what is still open when the library is unloaded or the process ends,
// so that no launched kernel outlives its host. All of them share one grace
// period; a link another thread is still inside is left to that thread.
struct Reaper {
  ~Reaper() {
    if (!g_registry.load()) return;  // no link was ever made
    std::vector<MLINK> shells;
    {
      Locked lock;
      shells = registry().shells;
    }
    long deadline = monotonic_ms() + g_grace_ms.load();
    std::vector<LinkState *> idle;
    std::vector<MLINK> in_use;
    for (MLINK l : shells) {
      l->busy.fetch_add(1);
      flush_if_alone(l);
      if (begin_close(l)) {
        if (l->busy.load() == 1) {
          if (LinkState *s = l->st.exchange(nullptr)) idle.push_back(s);
        } else {
          in_use.push_back(l);
        }
      }
      if (l->busy.fetch_sub(1) == 1) finish_close(l, deadline);
    }
    for (LinkState *s : idle)
      if (ours(s)) s->transport->hang_up();
    for (LinkState *s : idle) close_state(s, deadline);
    // The woken callers close their links as they leave; wait for that, but
    // not past the grace period.
    auto open = [&] { return std::any_of(in_use.begin(), in_use.end(), [](MLINK l) { return l->st.load() != nullptr; }); };
    while (open() && monotonic_ms() < deadline) sleep_ms(2);
  }
} reaper;

}  // namespace

Entry::Entry(MLINK link) : link_(link) {
  if (!link) return;
  link->busy.fetch_add(1);
  LinkState *s = link->st.load();
  if (s && !link->closing.load()) state_ = s;
}

Entry::~Entry() {
  if (link_ && link_->busy.fetch_sub(1) == 1 && link_->closing.load())
    finish_close(link_, monotonic_ms() + g_grace_ms.load());
}

MLINK make_link(MLENV env, std::unique_ptr<Transport> transport) {
  auto st = std::make_unique<LinkState>();
  auto link = std::make_unique<MLink>();
  st->env = env;
  st->shell = link.get();
  st->transport = std::move(transport);
  // The greeting goes out at once; a peer that is already gone shows up as a
  // dead link at activation.
  put_hello(st->wbuf);
  flush(*st);
  {
    Locked lock;
    registry().shells.push_back(link.get());
    ++env->links;
  }
  link->st.store(st.release());
  return link.release();
}

bool environment_usable(MLENV env) { return env && !env->released; }

int handshake_ms() { return g_handshake_ms.load(); }
int close_grace_ms() { return g_grace_ms.load(); }

void set_timeouts(int handshake, int close_grace) {
  g_handshake_ms = handshake < 0 ? kDefaultHandshakeMs : handshake;
  g_grace_ms = close_grace < 0 ? kDefaultCloseGraceMs : close_grace;
}

}  // namespace qlk

extern "C" {

MLENV MLAPI MLInitialize(char *) { return new (std::nothrow) ml_environment; }

void MLAPI MLDeinitialize(MLENV env) {
  if (!env) return;
  qlk::Locked lock;
  // Links opened in it keep it until they close.
  if (env->links == 0)
    delete env;
  else
    env->released = true;
}

// A close in a process that did not open the link drops it alone (see
// close_state); this says whether the link was such a one.
int qelmlink_drop_inherited(MLINK link) {
  if (!link) return 0;
  {
    qlk::Entry entry(link);
    qlk::LinkState *s = entry.state();
    if (!s || qlk::ours(s)) return 0;
  }
  MLClose(link);
  return 1;
}

void MLAPI MLClose(MLINK link) {
  if (!link) return;
  link->busy.fetch_add(1);
  qlk::flush_if_alone(link);
  qlk::begin_close(link);
  if (link->busy.fetch_sub(1) == 1) qlk::finish_close(link, qlk::monotonic_ms() + qlk::g_grace_ms.load());
}

}  // extern "C"
