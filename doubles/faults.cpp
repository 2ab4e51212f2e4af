/*
 * Counts armed calls down and records the one that reaches zero, in one process-wide state.
 */
#include "doubles/faults.h"

#include <map>

namespace {

struct State {
  int countdown = 0;
  std::string failed;
  int occurrence = 0;
  std::map<std::string, int> seen;
};

State &st() {
  static State s;
  return s;
}

}  // namespace

void Faults::arm(int n) { st() = State{n > 0 ? n : 0, "", 0, {}}; }

bool Faults::hit(const char *call) {
  State &s = st();
  if (s.countdown <= 0) return false;
  int nth = ++s.seen[call];
  // After arm(2), two calls of one name give false, then true with occurrence 2; the countdown
  // then stays at zero.
  if (--s.countdown > 0) return false;
  s.failed = call;
  s.occurrence = nth;
  return true;
}

const std::string &Faults::failed_call() { return st().failed; }
int Faults::failed_occurrence() { return st().occurrence; }
