// The user's interrupt while the module waits for the kernel's next packet:
// the kernel is asked to abort its evaluation and its answer is read to the
// end, so that the link stays in step; a kernel that does not answer within
// the bound, or a second interrupt, gives the abort up.
#include <stddef.h>

#include "link/link.h"
#include "platform/host_api.h"

#define QELM_ABORT_BOUND_MS 5000

static MLYieldFunctionObject QELM_yield_object = NULL;
// Set around the wait for a packet head: only that wait is interrupted, never
// a read in the middle of a packet or the link's handshake.
static int QELM_waiting_for_packet = 0;
// The yield function is what made the last wait fail.
static int QELM_yield_stopped = 0;

static int QELM_abort_state = QELM_ABORT_NONE;
static long QELM_abort_sent_at = 0;
static int QELM_interrupts_at_abort = 0;

// Whether a wait the yield function stopped is over, once the host has
// answered what else it caught: at the user's interrupt; once the abort is
// sent, at a second one or at the abort's bound.
static int QELM_wait_is_over(void) {
  int pending = QELM_host_interrupt_pending();
  if (QELM_abort_state == QELM_ABORT_NONE) return pending > 0;
  return pending > QELM_interrupts_at_abort || QELM_host_clock_ms() - QELM_abort_sent_at >= QELM_ABORT_BOUND_MS;
}

static int MLAPI QELM_matlabcall_yield(MLINK, MLYieldParameters) {
  int stop;
  if (!QELM_waiting_for_packet) return 0;
  // Any other signal stops the wait too, for the host to answer outside
  // the library's call.
  stop = QELM_wait_is_over() || QELM_host_signal_pending();
  if (stop) QELM_yield_stopped = 1;
  return stop;
}

// Without a yield function the link still works; only the interrupt is lost.
void QELM_matlabcall_watch_interrupts(MLINK link, MLENV env) {
  QELM_yield_object = MLCreateYieldFunction(env, QELM_matlabcall_yield, NULL);
  if (QELM_yield_object != NULL && !MLSetYieldFunction(link, QELM_yield_object)) {
    MLDestroyYieldFunction(QELM_yield_object);
    QELM_yield_object = NULL;
  }
}

void QELM_matlabcall_unwatch_interrupts(MLINK link) {
  if (QELM_yield_object == NULL) return;
  (void)MLSetYieldFunction(link, NULL);
  MLDestroyYieldFunction(QELM_yield_object);
  QELM_yield_object = NULL;
}

// The link went with a fork's parent: its yield function is no longer this
// process's to unset.
void QELM_matlabcall_forget_interrupt_watch(int destroy) {
  if (QELM_yield_object != NULL && destroy) MLDestroyYieldFunction(QELM_yield_object);
  QELM_yield_object = NULL;
}

void QELM_matlabcall_abort_reset(void) { QELM_abort_state = QELM_ABORT_NONE; }

int QELM_matlabcall_abort_state(void) { return QELM_abort_state; }

static int QELM_send_abort(MLINK link) {
  if (!MLClearError(link) || !MLPutMessage(link, MLAbortMessage)) return 0;
  QELM_abort_state = QELM_ABORT_SENT;
  QELM_abort_sent_at = QELM_host_clock_ms();
  QELM_interrupts_at_abort = QELM_host_interrupt_pending();
  return 1;
}

int QELM_matlabcall_next_packet(MLINK link) {
  for (;;) {
    int packet;
    QELM_yield_stopped = 0;
    QELM_waiting_for_packet = 1;
    packet = MLNextPacket(link);
    QELM_waiting_for_packet = 0;
    if (packet != ILLEGALPKT || !QELM_yield_stopped) return packet;
    // A request to quit ends the host here, as it would without the module;
    // the exit callback then closes the link.
    QELM_host_answer_signals();
    // A signal the host has answered (a child's end) leaves the wait as it was.
    if (!QELM_wait_is_over()) {
      if (MLClearError(link)) continue;
      return packet;
    }
    // The first interrupt asks for the abort, once; the abort's own reply
    // is what the loop reads on.
    if (QELM_abort_state == QELM_ABORT_NONE && QELM_send_abort(link)) continue;
    QELM_abort_state = QELM_ABORT_GIVEN_UP;
    return packet;
  }
}

int QELM_matlabcall_interrupt_answered(int status) {
  QELM_host_interrupt_clear();
  return status;
}
