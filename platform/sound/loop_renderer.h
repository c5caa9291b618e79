// Turns a looping buffer's PCM into the float frames an output device
// takes: its own rate (linear interpolation where the rates differ) and its
// own channel count (mono doubled, stereo mixed down for one channel).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sound/sound.h"

namespace orv {

class LoopRenderer {
 public:
  LoopRenderer(const PcmFormat& source, int deviceRate, int deviceChannels);

  // Writes `frames` device frames read from the loop from byte `cursor` on;
  // returns the bytes the play cursor moves (whole source frames). The
  // fraction of a source frame left over carries into the next call.
  uint32_t Render(const uint8_t* loop, uint32_t loopBytes, uint32_t cursor, float* out, size_t frames);

  // Source frames per device frame.
  double Step() const { return step_; }

 private:
  float Sample(const uint8_t* loop, uint32_t frame, int channel) const;

  PcmFormat source_;
  int deviceChannels_;
  double step_;
  double phase_ = 0;
};

}  // namespace orv
