/*
 * Counts calls down in shared atomics so that one armed call reports an error.
 */
#include "platform_faults.h"

#include <atomic>

namespace qlk {
namespace {

std::atomic<long> g_left{-1};  // calls before the failing one; -1 none
std::atomic<int> g_error{0};
std::atomic<bool> g_met{false};

}  // namespace

int platform_fault() {
  long left = g_left.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (!g_left.compare_exchange_weak(left, left - 1)) continue;
    // Armed with 2, calls find 2, 1, 0; the third fails, leaving -1.
    if (left != 0) return 0;
    g_met = true;
    return g_error.load();
  }
  return 0;
}

void arm_platform_fault(long n, int error) {
  g_left = -1;
  g_met = false;
  g_error = error;
  // Stored last, so a call that sees the new count finds its error set.
  g_left = n < 0 || error == 0 ? -1 : n;
}

bool disarm_platform_fault() {
  g_left = -1;
  return g_met.exchange(false);
}

}  // namespace qlk
