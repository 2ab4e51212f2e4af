// One count of the fallible calls that both doubles serve (host and
// MathLink), so that a test can fail the n-th call a command makes, whichever
// double serves it, and learn which call that was.
#ifndef QELM_DOUBLES_FAULTS_H
#define QELM_DOUBLES_FAULTS_H

#include <string>

class Faults {
 public:
  // The n-th fallible call from now fails (1 = the next); 0 fails none.
  static void arm(int n);
  static void disarm() { arm(0); }
  // Asked by each fallible call of a double: true when this one is to fail.
  static bool hit(const char *call);
  // The call that failed since arm(), "" when none did, and how many calls of
  // that name had been made since arm() (1 = the first).
  static const std::string &failed_call();
  static int failed_occurrence();
};

#endif
