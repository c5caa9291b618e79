/*
 * Counts write steps in process-wide atomics and compares each step's number with an armed failure
 * step and an armed kill step, both measured on one shared counter that either injection restarts.
 */
#include "platform/files/write_faults.h"

#include <unistd.h>

#include <atomic>

namespace orv {
namespace {
std::atomic<int> g_faultAt{0}, g_steps{0}, g_error{EIO}, g_killAt{0};
std::atomic<bool> g_faultAfter{false};
}  // namespace

void InjectWriteFault(int n, bool andAfter, int error) {
  // Disarmed first and armed last, so a step counted in between finds no fault armed.
  g_faultAt = 0;
  g_steps = 0;
  g_faultAfter = andAfter;
  g_error = error;
  g_faultAt = n;
}

int WriteStepsSinceInjection() { return g_steps.load(); }

bool WriteStepFails() {
  const int step = ++g_steps;
  const int killAt = g_killAt.load();
  if (killAt != 0 && step == killAt) ::_exit(kKilledExit);
  const int at = g_faultAt.load();
  if (at == 0 || step < at || (step > at && !g_faultAfter.load())) return false;
  errno = g_error.load();
  return true;
}

void InjectKill(int n) {
  g_steps = 0;
  g_killAt = n;
}

void KillPoint() {
  if (g_killAt.load() != 0) WriteStepFails();
}

}  // namespace orv
