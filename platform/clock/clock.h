// Millisecond clock and sleeps, injectable so that tests of polling and
// playback never really wait.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace orv {

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary start; never goes backwards.
  virtual int64_t NowMs() = 0;
  virtual void SleepMs(int64_t ms) = 0;
};

// The process-wide clock: the system's steady clock unless a test installed one.
IClock& Clock();
// Installs a clock (null restores the system clock). Returns the one before.
IClock* SetClock(IClock* clock);

// A clock that only moves when told to; SleepMs moves it at once.
class ManualClock : public IClock {
 public:
  explicit ManualClock(int64_t startMs = 0) : now_(startMs) {}
  int64_t NowMs() override { return now_.load(); }
  void SleepMs(int64_t ms) override {
    if (ms > 0) now_ += ms;
    std::lock_guard<std::mutex> hold(lock_);
    if (slept_.size() >= kKeptSleeps) slept_.erase(slept_.begin(), slept_.begin() + kKeptSleeps / 2);
    slept_.push_back(ms);
    sleeps_++;
  }
  void Advance(int64_t ms) { now_ += ms; }
  int SleepCount() const { return sleeps_.load(); }
  // How long each sleep was asked to be, in order (the latest ones).
  std::vector<int64_t> Sleeps() const {
    std::lock_guard<std::mutex> hold(lock_);
    return slept_;
  }

 private:
  std::atomic<int64_t> now_;
  std::atomic<int> sleeps_{0};
  static constexpr size_t kKeptSleeps = 4096;
  mutable std::mutex lock_;
  std::vector<int64_t> slept_;
};

// Installs a clock for the lifetime of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(IClock* clock) : previous_(SetClock(clock)) {}
  ~ScopedClock() { SetClock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  IClock* previous_;
};

}  // namespace orv
