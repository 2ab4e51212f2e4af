// Opening a link and its handshake.
#include <string>

#include "link_state.h"
#include "open_args.h"
#include "stream.h"

namespace qlk {
namespace {

int open_error(OpenFailure f) {
  switch (f) {
    case OpenFailure::kNoProgram: return MLELAUNCHNAME;
    case OpenFailure::kNotExecutable: return MLENOTEXE;
    case OpenFailure::kLaunchFailed: return MLELAUNCH;
    case OpenFailure::kNoParent: return MLENOPARENT;
    case OpenFailure::kNone: break;
  }
  return MLEUNKNOWN;
}

// Ends the launched program now, for a link that can no longer be used.
void end_peer(LinkState &s) {
  s.transport->hang_up();
  s.transport->end_program(0);
}

}  // namespace
}  // namespace qlk

using qlk::LinkState;

extern "C" {

MLINK MLAPI MLOpenArgcArgv(MLENV env, int argc, char **argv, int *errp) {
  int ignored;
  int *err = errp ? errp : &ignored;
  *err = MLEOK;
  return qlk::shielded(static_cast<MLINK>(nullptr), [err] { *err = MLEMEM; }, [&]() -> MLINK {
    if (!qlk::environment_usable(env)) {
      *err = MLEINIT;
      return nullptr;
    }
    qlk::OpenRequest request;
    if ((*err = qlk::parse_open_args(argc, argv, &request)) != MLEOK) return nullptr;
    qlk::OpenFailure failure = qlk::OpenFailure::kNone;
    std::unique_ptr<qlk::Transport> t = request.mode == qlk::OpenMode::kLaunch
                                            ? qlk::launch(request.name, &failure)
                                            : qlk::open_parent_end(&failure);
    if (!t) {
      *err = qlk::open_error(failure);
      return nullptr;
    }
    return qlk::make_link(env, std::move(t));
  });
}

int MLAPI MLActivate(MLINK link) {
  return qlk::guarded(link, 0, [](LinkState &s) {
    // A link that died before the handshake (our greeting can fail at the open
    // when the program is already gone) takes the failed-handshake path, so
    // that the program is reaped.
    if (!s.greeted) {
      // Bounded, so that a launched program that is not a kernel cannot hang the host.
      int bound = qlk::handshake_ms();
      qlk::Pump p = qlk::pump(s, qlk::monotonic_ms() + bound, true);
      if (p == qlk::Pump::kTimeout)
        qlk::die(s, "the peer did not answer the handshake within " + std::to_string(bound) + " ms");
      if (p != qlk::Pump::kReady) {
        if (s.dead) qlk::end_peer(s);  // an abandoned wait leaves the peer be
        return 0;
      }
    }
    if (s.dead) return 0;
    if (s.transport->program_exited()) {
      qlk::die(s, "the launched program has exited");
      qlk::end_peer(s);
      return 0;
    }
    // A peer that has shut its end is gone, even with packets still unread.
    if (s.transport->peer_closed()) {
      qlk::die(s, "the peer closed the link");
      return 0;
    }
    return 1;
  });
}

int MLAPI MLConnect(MLINK link) { return MLActivate(link); }

}  // extern "C"
