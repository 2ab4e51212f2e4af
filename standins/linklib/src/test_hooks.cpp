// The queries and knobs of qelmlink_testing.h.
#include "link_state.h"
#include "platform_faults.h"
#include "qelmlink_testing.h"

using qlk::LinkState;

extern "C" {

int qelmlink_outstanding_strings(MLINK link) {
  return qlk::guarded(link, -1, [](LinkState &s) { return int(s.strings.size()); });
}

// Asks the transport each time, so the answer is 0 for a link that launched no program and again
// once the program is reaped.
long qelmlink_child_pid(MLINK link) {
  return qlk::guarded(link, 0L, [](LinkState &s) { return s.transport->program_id(); });
}

// The transport still owns this descriptor: poll it, but a read here would take bytes out of the
// stream.
int qelmlink_fd(MLINK link) {
  return qlk::guarded(link, -1, [](LinkState &s) { return s.transport->descriptor(); });
}

unsigned long long qelmlink_string_bytes_copied(MLINK link) {
  return qlk::guarded(link, 0ULL, [](LinkState &s) {
    // die() adds the decoder's count to copied_before before replacing it, so the sum survives the
    // link's death.
    return static_cast<unsigned long long>(s.copied_before + s.dec.bytes_copied());
  });
}

MLINK qelmlink_open_fd(MLENV env, int fd) {
  // A refusal here leaves fd open and still the caller's.
  if (!qlk::environment_usable(env) || fd < 0) return nullptr;
  return qlk::shielded(static_cast<MLINK>(nullptr), [] {}, [&] {
    // On POSIX fd is taken over even on failure: adopt_stream closes it when no wake-up descriptor
    // can be made.
    std::unique_ptr<qlk::Transport> t = qlk::adopt_stream(fd);
    return t ? qlk::make_link(env, std::move(t)) : nullptr;
  });
}

void qelmlink_set_timeouts(int handshake_ms, int close_grace_ms) { qlk::set_timeouts(handshake_ms, close_grace_ms); }
int qelmlink_default_handshake_ms(void) { return qlk::kDefaultHandshakeMs; }
int qelmlink_default_close_grace_ms(void) { return qlk::kDefaultCloseGraceMs; }

void qelmlink_fail_platform_call(long n, int error) { qlk::arm_platform_fault(n, error); }
// The answer comes from disarming, so ask after the calls under test.
int qelmlink_platform_fault_met(void) { return qlk::disarm_platform_fault() ? 1 : 0; }

}  // extern "C"
