// The calls that read and write packets and their tokens.
#include <cstring>

#include "link_state.h"
#include "stream.h"

namespace qlk {
namespace {

// A released string buffer this large is kept for the next large string, which
// then lands in memory that is already mapped.
constexpr size_t kSpareMinBytes = 1 << 20;
constexpr size_t kSpareMaxBytes = 128 << 20;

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

// The wire's token kinds as the interface numbers them. The end of a packet
// reads as MLTKERROR with no error set.
int token_type(Kind k) {
  switch (k) {
    case Kind::kFunction: return MLTKFUNC;
    case Kind::kString: return MLTKSTR;
    case Kind::kSymbol: return MLTKSYM;
    case Kind::kInteger: return MLTKINT;
    case Kind::kReal: return MLTKREAL;
    case Kind::kEndPacket:
    case Kind::kGreeting:
    case Kind::kMessage: break;
  }
  return MLTKERROR;
}

// Readers refuse to go on past an error until it is cleared.
bool can_get(const LinkState &s) { return !s.dead && s.error == MLEOK; }

// The next token if it is of kind k; otherwise MLEGSEQ and the token stays.
Token *want(LinkState &s, Kind k) {
  if (!can_get(s) || pump(s, -1, false) != Pump::kReady) return nullptr;
  if (s.ahead.kind != k) {
    set_error(s, MLEGSEQ);
    return nullptr;
  }
  return &s.ahead;
}

// Takes the next token of kind k and hands out its text. The string's entry
// is made before the token is taken, so that a failed allocation loses nothing.
int get_text(LinkState &s, Kind k, const char **text, int *argc = nullptr) {
  if (!text) {
    set_error(s, MLEBADPARAM);
    return 0;
  }
  if (!want(s, k)) return 0;
  const char *p = s.ahead.text.get();
  auto entry = s.strings.emplace(p, LinkState::Held{nullptr, 0}).first;
  Token t = take(s);
  if (argc) *argc = int(t.argc);
  entry->second = LinkState::Held{std::move(t.text), t.capacity};
  *text = p;
  return 1;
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

// A symbol or head: 1 to kMaxSymbolBytes bytes.
bool checked_name(LinkState &s, const char *p, uint32_t *len) {
  if (!checked_length(s, p, kMaxSymbolBytes, len)) return false;
  if (*len == 0) {
    set_error(s, MLEBADPARAM);
    return false;
  }
  return true;
}

}  // namespace
}  // namespace qlk

using qlk::LinkState;
using qlk::guarded;

extern "C" {

int MLAPI MLNewPacket(MLINK link) {
  return guarded(link, 0, [](LinkState &s) { return qlk::can_get(s) && qlk::skip_packet(s) ? 1 : 0; });
}

int MLAPI MLNextPacket(MLINK link) {
  return guarded(link, ILLEGALPKT, [](LinkState &s) {
    if (!qlk::can_get(s) || !qlk::skip_packet(s)) return ILLEGALPKT;
    for (;;) {
      if (qlk::pump(s, -1, false) != qlk::Pump::kReady) return ILLEGALPKT;
      qlk::Token t = qlk::take(s);
      if (t.kind == qlk::Kind::kEndPacket) continue;  // an empty packet carries nothing
      if (t.kind != qlk::Kind::kFunction) {
        qlk::set_error(s, MLEUNKNOWNPACKET, "the packet is not headed by a function");
        return ILLEGALPKT;
      }
      int number = qlk::packet_number(t.text.get());
      if (number == ILLEGALPKT)
        qlk::set_error(s, MLEUNKNOWNPACKET, ("unknown packet head " + std::string(t.text.get())).c_str());
      return number;
    }
  });
}

// The packet stays in the send buffer until a read has to go to the peer, or
// MLFlush, MLPutMessage or MLClose.
int MLAPI MLEndPacket(MLINK link) {
  return guarded(link, 0, [](LinkState &s) {
    if (s.dead) return 0;
    if (!s.put_open || s.need != 0) {
      qlk::set_error(s, MLEPUTENDPACKET, s.put_open ? "the packet is incomplete" : "nothing was put");
      return 0;
    }
    qlk::make_room(s, 1);
    qlk::put_end(s.wbuf);
    s.put_open = false;
    return 1;
  });
}

int MLAPI MLFlush(MLINK link) {
  return guarded(link, 0, [](LinkState &s) { return qlk::flush(s) ? 1 : 0; });
}

int MLAPI MLReady(MLINK link) {
  return guarded(link, 0, [](LinkState &s) {
    qlk::read_available(s);
    return !s.dead && (s.have_ahead || s.at_end) ? 1 : 0;
  });
}

int MLAPI MLGetType(MLINK link) {
  return guarded(link, MLTKERROR, [](LinkState &s) {
    if (!qlk::can_get(s) || qlk::pump(s, -1, false) != qlk::Pump::kReady) return MLTKERROR;
    return qlk::token_type(s.ahead.kind);
  });
}

int MLAPI MLGetNext(MLINK link) { return MLGetType(link); }

int MLAPI MLPutFunction(MLINK link, const char *head, int argc) {
  return guarded(link, 0, [&](LinkState &s) {
    uint32_t len;
    if (s.dead || !qlk::checked_name(s, head, &len)) return 0;
    if (argc < 0 || uint32_t(argc) > qlk::kMaxArgCount) {
      qlk::set_error(s, MLEBADPARAM);
      return 0;
    }
    qlk::make_room(s, 9 + len);
    if (!qlk::begin_put(s)) return 0;
    s.need += argc;
    qlk::put_function(s.wbuf, head, len, uint32_t(argc));
    return 1;
  });
}

int MLAPI MLPutString(MLINK link, const char *text) {
  return guarded(link, 0, [&](LinkState &s) {
    uint32_t len;
    if (s.dead || !qlk::checked_length(s, text, qlk::kMaxStringBytes, &len)) return 0;
    qlk::make_room(s, 5 + (len < qlk::kDirectBytes ? len : 0));
    if (!qlk::begin_put(s)) return 0;
    qlk::put_string_header(s.wbuf, len);
    if (len < qlk::kDirectBytes) {
      s.wbuf.insert(s.wbuf.end(), text, text + len);
      return 1;
    }
    return qlk::flush(s) && qlk::send_bytes(s, text, len) ? 1 : 0;
  });
}

int MLAPI MLPutSymbol(MLINK link, const char *name) {
  return guarded(link, 0, [&](LinkState &s) {
    uint32_t len;
    if (s.dead || !qlk::checked_name(s, name, &len)) return 0;
    qlk::make_room(s, 5 + len);
    if (!qlk::begin_put(s)) return 0;
    qlk::put_symbol(s.wbuf, name, len);
    return 1;
  });
}

int MLAPI MLPutInteger(MLINK link, int value) {
  return guarded(link, 0, [&](LinkState &s) {
    qlk::make_room(s, 5);
    if (!qlk::begin_put(s)) return 0;
    qlk::put_integer(s.wbuf, value);
    return 1;
  });
}

int MLAPI MLPutReal(MLINK link, double value) {
  return guarded(link, 0, [&](LinkState &s) {
    qlk::make_room(s, 9);
    if (!qlk::begin_put(s)) return 0;
    qlk::put_real(s.wbuf, value);
    return 1;
  });
}

int MLAPI MLGetString(MLINK link, const char **text) {
  return guarded(link, 0, [&](LinkState &s) { return qlk::get_text(s, qlk::Kind::kString, text); });
}

int MLAPI MLGetSymbol(MLINK link, const char **name) {
  return guarded(link, 0, [&](LinkState &s) { return qlk::get_text(s, qlk::Kind::kSymbol, name); });
}

int MLAPI MLGetFunction(MLINK link, const char **head, int *argc) {
  return guarded(link, 0, [&](LinkState &s) {
    if (!argc) {
      qlk::set_error(s, MLEBADPARAM);
      return 0;
    }
    return qlk::get_text(s, qlk::Kind::kFunction, head, argc);
  });
}

int MLAPI MLGetInteger(MLINK link, int *value) {
  return guarded(link, 0, [&](LinkState &s) {
    if (!value) {
      qlk::set_error(s, MLEBADPARAM);
      return 0;
    }
    if (!qlk::want(s, qlk::Kind::kInteger)) return 0;
    *value = qlk::take(s).integer;
    return 1;
  });
}

int MLAPI MLGetReal(MLINK link, double *value) {
  return guarded(link, 0, [&](LinkState &s) {
    if (!value) {
      qlk::set_error(s, MLEBADPARAM);
      return 0;
    }
    if (!qlk::can_get(s) || qlk::pump(s, -1, false) != qlk::Pump::kReady) return 0;
    if (s.ahead.kind == qlk::Kind::kInteger) {
      *value = qlk::take(s).integer;
      return 1;
    }
    if (!qlk::want(s, qlk::Kind::kReal)) return 0;
    *value = qlk::take(s).real;
    return 1;
  });
}

void MLAPI MLReleaseString(MLINK link, const char *text) {
  guarded(link, 0, [&](LinkState &s) {
    // A string that is not outstanding (released twice, or never ours) is left alone.
    auto it = text ? s.strings.find(text) : s.strings.end();
    if (it == s.strings.end()) return 0;
    LinkState::Held held = std::move(it->second);
    s.strings.erase(it);
    if (!s.dead && held.capacity >= qlk::kSpareMinBytes && held.capacity <= qlk::kSpareMaxBytes)
      s.dec.give_spare(std::move(held.text), held.capacity);
    return 0;
  });
}

}  // extern "C"
