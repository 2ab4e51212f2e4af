// Out-of-band messages, and the yield function asked while a call waits.
#include <new>

#include "link_state.h"
#include "stream.h"

struct MLYieldFunction {
  MLYieldFunctionType fn;
};

using qlk::LinkState;

extern "C" {

int MLAPI MLPutMessage(MLINK link, int msg) {
  return qlk::guarded(link, 0, [msg](LinkState &s) {
    if (s.dead) return 0;
    // Whole tokens already put go first; the frame never splits one.
    qlk::make_room(s, 9);
    qlk::put_message(s.wbuf, msg, 0);
    if (msg == MLTerminateMessage) s.told_to_end = true;
    return qlk::flush(s) ? 1 : 0;
  });
}

int MLAPI MLMessageReady(MLINK link) {
  return qlk::guarded(link, 0, [](LinkState &s) {
    qlk::read_available(s);
    return !s.dead && !s.messages.empty() ? 1 : 0;
  });
}

// Only what reads have set aside: a caller may want to know which messages
// came before the bytes it has read.
int MLAPI MLGetMessage(MLINK link, int *msg, int *param) {
  return qlk::guarded(link, 0, [&](LinkState &s) {
    if (s.dead || s.messages.empty()) return 0;
    qlk::Message m = s.messages.front();
    s.messages.pop_front();
    if (msg) *msg = m.number;
    if (param) *param = m.param;
    return 1;
  });
}

MLYieldFunctionObject MLAPI MLCreateYieldFunction(MLENV, MLYieldFunctionType fn, void *) {
  return fn ? new (std::nothrow) MLYieldFunction{fn} : nullptr;
}

// The link keeps the function itself, so destroying the object later leaves
// nothing dangling.
int MLAPI MLSetYieldFunction(MLINK link, MLYieldFunctionObject yf) {
  return qlk::guarded(link, 0, [yf](LinkState &s) {
    s.yield = yf ? yf->fn : nullptr;
    return 1;
  });
}

void MLAPI MLDestroyYieldFunction(MLYieldFunctionObject yf) { delete yf; }

}  // extern "C"
