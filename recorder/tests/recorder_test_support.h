// Shared by the recorder's tests: a stereo source of known content, and a
// driver that moves a manual clock and pumps the null source from inside
// the capture loop, one step per pass of the event loop.
#pragma once
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/sound/capture/capture.h"

namespace rectest {

// 16-bit stereo frames: the left channel counts frames, the right counts
// down, so that any lost, repeated or reordered byte shows.
inline std::vector<uint8_t> CountingSource(int seconds) {
  std::vector<uint8_t> pcm(static_cast<size_t>(seconds) * 88200);
  for (size_t f = 0; f < pcm.size() / 4; ++f) {
    const uint16_t l = static_cast<uint16_t>(f * 3), r = static_cast<uint16_t>(~(f * 5));
    pcm[f * 4] = l & 0xFF;
    pcm[f * 4 + 1] = l >> 8;
    pcm[f * 4 + 2] = r & 0xFF;
    pcm[f * 4 + 3] = r >> 8;
  }
  return pcm;
}

// Runs `step(n)` for n = 0, 1, ... each time the event loop passes, until
// it returns false. The next step is queued before the current one runs,
// so a step may enter a nested loop (a resumed recording) and the steps go
// on inside it.
class Driver {
 public:
  explicit Driver(std::function<bool(int)> step) : state_(std::make_shared<State>()) { state_->step = std::move(step); }
  // Steps still queued when the driver goes do nothing.
  ~Driver() { state_->done = true; }
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  void Start() { Queue(state_); }

 private:
  struct State {
    std::function<bool(int)> step;
    int count = 0;
    bool done = false;
  };
  static void Queue(std::shared_ptr<State> state) {
    QTimer::singleShot(0, [state] {
      if (state->done) return;
      const int n = state->count++;
      Queue(state);
      if (!state->step(n)) state->done = true;
    });
  }
  std::shared_ptr<State> state_;
};

}  // namespace rectest
