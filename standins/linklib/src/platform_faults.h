// The one seam every platform call of the transport passes before it is
// made, so that a test can fail any one of them as the system would and see
// that the error is right and nothing is left behind. Each transport asks
// it through its own wrappers (posix_calls.h, win_calls.h), which set the
// platform's error value (errno, or the last-error value on Windows).
#ifndef QELMLINK_PLATFORM_FAULTS_H
#define QELMLINK_PLATFORM_FAULTS_H

namespace qlk {

// 0 for a call that is to be made; the error it is to fail with when it is
// the armed one. Cheap when nothing is armed.
int platform_fault();

// Calls counted from now: the one numbered n (0 the next) fails with error
// (non-zero); n < 0 disarms.
void arm_platform_fault(long n, int error);
// Disarms; true when the armed call was met since it was armed.
bool disarm_platform_fault();

}  // namespace qlk

#endif
