#include "stream.h"

#include <algorithm>
#include <cstring>
#include <new>

// What a yield function is handed; it carries nothing yet.
struct MLYieldParams {
  int reserved;
};

namespace qlk {
namespace {

// A peer that floods messages nobody takes keeps only the newest ones.
constexpr size_t kMaxWaitingMessages = 64;
// A look-ahead stops reading once this much of the peer's data is queued.
constexpr size_t kLookAheadBytes = 1 << 20;
constexpr size_t kTokenOverhead = sizeof(Token);

bool ask_yield(void *context) {
  LinkState &s = *static_cast<LinkState *>(context);
  if (!s.yield) return false;  // removed by the yield function itself
  MLYieldParams params = {0};
  return s.yield(s.shell, &params) != 0;
}

Wait wait_until(LinkState &s, long deadline_ms) { return Wait{deadline_ms, s.yield ? ask_yield : nullptr, &s}; }

// Files one decoded token where it belongs. False when the stream is broken.
bool route(LinkState &s, Decoder::Result r, Token &t) {
  switch (r) {
    case Decoder::Result::kNeedMore:
      return true;
    case Decoder::Result::kMalformed:
      die(s, std::string("malformed data from the peer: ") + s.dec.why());
      return false;
    case Decoder::Result::kNoMemory:
      die(s, "out of memory for data from the peer");
      return false;
    case Decoder::Result::kToken:
      break;
  }
  if (t.kind == Kind::kGreeting) {
    s.greeted = true;
    return true;
  }
  if (t.kind != Kind::kMessage && !s.have_ahead) {
    s.ahead = std::move(t);
    s.have_ahead = true;
    return true;
  }
  // The token's bytes are consumed: a queue that cannot take it leaves a
  // stream that cannot be trusted any more.
  try {
    if (t.kind == Kind::kMessage) {
      if (s.messages.size() == kMaxWaitingMessages) s.messages.pop_front();
      s.messages.push_back(Message{t.integer, t.param});
    } else {
      s.behind.push_back(std::move(t));
      s.behind_bytes += s.behind.back().size + kTokenOverhead;
    }
  } catch (const std::bad_alloc &) {
    die(s, std::string());
    return false;
  }
  return true;
}

bool decode_buffered(LinkState &s) {
  Token t;
  size_t used = 0;
  Decoder::Result r = s.dec.feed(s.rbuf.data() + s.rpos, s.rend - s.rpos, &used, &t);
  s.rpos += used;
  return route(s, r, t);
}

// Why the stream ended, for kEnd, kWoken or kFailed.
std::string why_ended(LinkState &s, Io io) {
  if (io == Io::kEnd) return "the peer closed the link";
  if (io == Io::kWoken) return "the link was closed";
  return s.transport->why();
}

// The reason a read could not go on, for a result other than kOk.
void read_failed(LinkState &s, Io io) {
  switch (io) {
    case Io::kYielded:
      set_error(s, MLEABORT, "the yield function asked to stop waiting");
      break;
    case Io::kEnd:
    case Io::kWoken:
    case Io::kFailed:
      die(s, why_ended(s, io));
      break;
    case Io::kOk:
    case Io::kTimeout:
      break;
  }
}

}  // namespace

// A dead link keeps its transport until MLClose, so that a launched kernel
// that is still running sees the end of its input only then.
void die(LinkState &s, const std::string &detail) {
  if (s.dead) return;
  s.dead = true;
  s.error = MLEDEAD;
  s.detail = detail;
  s.have_ahead = false;
  s.ahead = Token();
  s.behind.clear();
  s.behind_bytes = 0;
  s.messages.clear();
  s.copied_before += s.dec.bytes_copied();
  s.dec = Decoder(false);
  s.rpos = s.rend = 0;
  s.wbuf.clear();
  s.wbuf.shrink_to_fit();
}

void make_room(LinkState &s, size_t n) {
  std::vector<uint8_t> &b = s.wbuf;
  if (b.capacity() - b.size() < n) b.reserve(std::max(b.size() + n, 2 * b.capacity()));
}

bool send_bytes(LinkState &s, const void *data, size_t size) {
  Io io = s.transport->write(data, size);
  if (io == Io::kOk) return true;
  die(s, why_ended(s, io));
  return false;
}

bool flush(LinkState &s) {
  if (s.dead) return false;
  if (s.wbuf.empty()) return true;
  bool ok = send_bytes(s, s.wbuf.data(), s.wbuf.size());
  s.wbuf.clear();
  return ok;
}

Pump pump(LinkState &s, long deadline_ms, bool until_greeting) {
  for (;;) {
    if (s.dead) return Pump::kFailed;
    if (until_greeting ? s.greeted : s.have_ahead) return Pump::kReady;
    if (s.rpos < s.rend) {
      if (!decode_buffered(s)) return Pump::kFailed;
      continue;
    }
    if (s.at_end) {
      die(s, s.end_detail);
      return Pump::kFailed;
    }
    // Ended packets wait here for this moment, so that a reply of several
    // packets leaves in one write; the peer may be waiting for them.
    if (!flush(s)) return Pump::kFailed;
    s.rpos = s.rend = 0;
    size_t body = s.dec.body_remaining();
    bool direct = body >= kDirectBytes;
    size_t got = 0;
    Io io = direct ? s.transport->read(s.dec.body_cursor(), body, &got, wait_until(s, deadline_ms))
                   : s.transport->read(s.rbuf.data(), s.rbuf.size(), &got, wait_until(s, deadline_ms));
    if (io == Io::kTimeout) return Pump::kTimeout;
    if (io != Io::kOk) {
      read_failed(s, io);
      return Pump::kFailed;
    }
    if (!direct) {
      s.rend = got;
      continue;
    }
    Token t;
    if (!route(s, s.dec.body_written(got, &t), t)) return Pump::kFailed;
  }
}

void read_available(LinkState &s) {
  while (!s.dead) {
    while (s.rpos < s.rend)
      if (!decode_buffered(s)) return;
    if (s.at_end || s.behind_bytes >= kLookAheadBytes) return;
    s.rpos = s.rend = 0;
    size_t got = 0;
    Io io = s.transport->read(s.rbuf.data(), s.rbuf.size(), &got, kNoWait);
    if (io == Io::kOk) {
      s.rend = got;
    } else if (io == Io::kEnd || io == Io::kFailed) {
      // What came before the end is still to be read; the end counts once it is.
      s.at_end = true;
      s.end_detail = why_ended(s, io);
      return;
    } else {
      if (io == Io::kWoken) read_failed(s, io);
      return;
    }
  }
}

Token take(LinkState &s) {
  Token t = std::move(s.ahead);
  s.ahead = Token();
  if (s.behind.empty()) {
    s.have_ahead = false;
  } else {
    s.ahead = std::move(s.behind.front());
    s.behind.pop_front();
    s.behind_bytes -= s.ahead.size + kTokenOverhead;
  }
  s.in_packet = t.kind != Kind::kEndPacket;
  return t;
}

bool skip_packet(LinkState &s) {
  while (s.in_packet) {
    if (pump(s, -1, false) != Pump::kReady) return false;
    take(s);
  }
  return true;
}

}  // namespace qlk
