// What a link holds, and the one way every call gets at it.
#ifndef QELMLINK_LINK_STATE_H
#define QELMLINK_LINK_STATE_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mathlink_api.h"
#include "transport.h"
#include "wire.h"

struct ml_environment {
  int links = 0;
  bool released = false;
};

namespace qlk {

constexpr size_t kReadBuffer = 64 << 10;

struct Message {
  int number;
  int param;
};

struct LinkState {
  MLINK shell = nullptr;
  MLENV env = nullptr;
  long owner = process_id();  // the process that opened it
  std::unique_ptr<Transport> transport;
  bool greeted = false;  // the peer's greeting has arrived
  bool dead = false;
  bool told_to_end = false;  // MLTerminateMessage went out: its close kills at once
  int error = MLEOK;
  std::string detail;
  char message[512] = {};  // what MLErrorMessage last gave

  // Reading: bytes in rbuf[rpos, rend) are not yet decoded; ahead is the next
  // token, behind the ones a look-ahead decoded after it.
  Decoder dec{true, alloc_text};
  uint64_t copied_before = 0;  // by decoders that were dropped
  std::vector<uint8_t> rbuf = std::vector<uint8_t>(kReadBuffer);
  size_t rpos = 0;
  size_t rend = 0;
  bool have_ahead = false;
  Token ahead;
  std::deque<Token> behind;
  size_t behind_bytes = 0;
  bool in_packet = false;  // tokens of a started packet remain before its end mark
  bool at_end = false;     // a look-ahead met the end of the stream
  std::string end_detail;

  // Writing: whole tokens not yet sent.
  std::vector<uint8_t> wbuf;
  bool put_open = false;  // a packet is being written
  long need = 0;          // expressions it still owes

  struct Held {
    Text text;
    size_t capacity;
  };
  std::unordered_map<const char *, Held> strings;

  std::deque<Message> messages;  // set aside for MLGetMessage, oldest first
  MLYieldFunctionType yield = nullptr;
};

}  // namespace qlk

// The handle a caller holds. It is never freed, so that a call on a closed
// link finds an empty shell instead of freed memory.
struct MLink {
  std::atomic<qlk::LinkState *> st{nullptr};
  std::atomic<int> busy{0};  // calls inside the link now
  std::atomic<bool> closing{false};
};

namespace qlk {

void set_error(LinkState &s, int code, const char *detail = nullptr);

// Pins the link for one call. A link being closed gives no state; the call
// that leaves last finishes a close that was asked for meanwhile.
class Entry {
 public:
  explicit Entry(MLINK link);
  ~Entry();
  Entry(const Entry &) = delete;
  Entry &operator=(const Entry &) = delete;
  LinkState *state() const { return state_; }

 private:
  MLINK link_;
  LinkState *state_ = nullptr;
};

// No exception of ours leaves the C interface: a failed allocation becomes
// the fallback, after on_failure has recorded it.
template <class R, class OnFailure, class Body>
R shielded(R fallback, OnFailure &&on_failure, Body &&body) {
  try {
    return body();
  } catch (const std::exception &) {
    on_failure();
    return fallback;
  }
}

// Every call on a link runs its body through here.
template <class R, class Body>
R guarded(MLINK link, R fallback, Body &&body) {
  Entry entry(link);
  LinkState *s = entry.state();
  if (!s) return fallback;
  return shielded(fallback, [s] { set_error(*s, MLEMEM); }, [&] { return body(*s); });
}

// A link over transport, greeting already sent. Out of memory it throws,
// and the transport, with any program on it, is ended.
MLINK make_link(MLENV env, std::unique_ptr<Transport> transport);
bool environment_usable(MLENV env);

int handshake_ms();
int close_grace_ms();
void set_timeouts(int handshake, int close_grace);
constexpr int kDefaultHandshakeMs = 10000;
constexpr int kDefaultCloseGraceMs = 2000;

}  // namespace qlk

#endif
