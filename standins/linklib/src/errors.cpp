// Error codes and their texts.
#include <cstdio>

#include "link_state.h"

namespace qlk {
namespace {

// Each text is a literal, so MLErrorMessage can return the pointer without allocating or freeing
// anything.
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
    case MLEABORT: return "the wait was abandoned";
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

}  // namespace

// Once the link is dead its error is frozen, so later failures can't hide the earlier one; a cause
// recorded through here must come before dead is set. A null detail empties the old one, which
// would otherwise be shown with the new code.
void set_error(LinkState &s, int code, const char *detail) {
  if (s.dead) return;
  s.error = code;
  s.detail = detail ? detail : "";
}

}  // namespace qlk

using qlk::LinkState;

extern "C" {

int MLAPI MLError(MLINK link) {
  if (!link) return MLEBADPARAM;
  return qlk::guarded(link, MLECLOSED, [](LinkState &s) { return s.error; });
}

// Clearing lets the get calls work again, since can_get refuses while an error stands. A dead link
// keeps its error and returns 0.
int MLAPI MLClearError(MLINK link) {
  return qlk::guarded(link, 0, [](LinkState &s) {
    if (s.dead) return 0;
    s.error = MLEOK;
    s.detail.clear();
    return 1;
  });
}

const char *MLAPI MLErrorMessage(MLINK link) {
  if (!link) return "no link";
  // Composed in place: reporting an error must not fail for want of memory.
  return qlk::guarded(link, qlk::code_text(MLECLOSED), [](LinkState &s) -> const char * {
    const char *text = qlk::code_text(s.error);
    if (s.detail.empty()) return text;
    // The buffer belongs to the link, so the next message with a detail overwrites this text, and
    // one that is too long is cut to fit. MLEndPacket with no packet begun gives "unexpected call
    // of MLEndPacket: nothing was put".
    std::snprintf(s.message, sizeof s.message, "%s: %s", text, s.detail.c_str());
    return s.message;
  });
}

}  // extern "C"
