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
  explicit Driver(std::function<bool(int)> step) : step_(std::move(step)) {}
  void Start() { Queue(); }

 private:
  void Queue() {
    QTimer::singleShot(0, [this] {
      const int n = count_++;
      if (done_) return;
      Queue();
      if (!step_(n)) done_ = true;
    });
  }
  std::function<bool(int)> step_;
  int count_ = 0;
  bool done_ = false;
};

}  // namespace rectest
