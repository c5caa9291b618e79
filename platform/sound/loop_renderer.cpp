/*
 * Resamples a PCM loop by stepping a position of a whole frame plus a fraction, blending the two
 * nearest frames and then mapping the channels. The whole frame comes from the caller's cursor,
 * and the fraction stays in phase_ between calls. The caller must therefore move its cursor by
 * exactly the returned bytes, and keep one renderer for each stream.
 */
#include "platform/sound/loop_renderer.h"

namespace orv {

LoopRenderer::LoopRenderer(const PcmFormat& source, int deviceRate, int deviceChannels)
    : source_(source),
      deviceChannels_(deviceChannels),
      step_(deviceRate > 0 ? double(source.sampleRate) / deviceRate : 1.0) {}

float LoopRenderer::Sample(const uint8_t* loop, uint32_t frame, int channel) const {
  const uint8_t* p = loop + size_t(frame) * source_.BlockAlign();
  // Eight-bit samples are unsigned around 128: 0 gives -1 and 128 gives 0. Sixteen-bit ones are
  // signed, low byte first.
  if (source_.bitsPerSample == 8) return (int(p[channel]) - 128) / 128.0f;
  int16_t v = static_cast<int16_t>(p[2 * channel] | (p[2 * channel + 1] << 8));
  return v / 32768.0f;
}

uint32_t LoopRenderer::Render(const uint8_t* loop, uint32_t loopBytes, uint32_t cursor, float* out, size_t frames) {
  const uint32_t align = static_cast<uint32_t>(source_.BlockAlign());
  const uint32_t loopFrames = loopBytes / align;
  // A loop shorter than one frame leaves the output unwritten.
  if (loopFrames == 0) return 0;
  uint32_t frame = (cursor / align) % loopFrames;
  uint32_t moved = 0;
  for (size_t i = 0; i < frames; ++i) {
    uint32_t next = frame + 1 == loopFrames ? 0 : frame + 1;
    // Two slots, so the source may have at most two channels.
    float value[2] = {0, 0};
    for (int c = 0; c < source_.channels; ++c) {
      float a = Sample(loop, frame, c);
      value[c] = phase_ == 0 ? a : a + float(phase_) * (Sample(loop, next, c) - a);
    }
    float* o = out + i * deviceChannels_;
    if (deviceChannels_ == 1) {
      o[0] = source_.channels == 2 ? 0.5f * (value[0] + value[1]) : value[0];
    } else {
      o[0] = value[0];
      o[1] = source_.channels == 2 ? value[1] : value[0];
      for (int c = 2; c < deviceChannels_; ++c) o[c] = 0;
    }
    phase_ += step_;
    // From 22050 to 48000 Hz the step is about 0.459: the third output frame brings the phase to
    // 1.378, which moves one source frame and leaves 0.378.
    while (phase_ >= 1.0) {
      phase_ -= 1.0;
      frame = frame + 1 == loopFrames ? 0 : frame + 1;
      ++moved;
    }
  }
  return moved * align;
}

}  // namespace orv
