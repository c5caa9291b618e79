/*
 * Holds the process-wide clock in an atomic pointer that starts at the steady system clock.
 */
#include "platform/clock/clock.h"

#include <chrono>
#include <thread>

namespace orv {
namespace {

class SystemClock : public IClock {
 public:
  int64_t NowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  void SleepMs(int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

SystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

}  // namespace

IClock& Clock() { return *g_clock.load(); }

// Returns null when the system clock was installed, so passing the result back in restores
// whichever clock was there before.
IClock* SetClock(IClock* clock) {
  IClock* previous = g_clock.exchange(clock ? clock : &g_systemClock);
  return previous == &g_systemClock ? nullptr : previous;
}

}  // namespace orv
